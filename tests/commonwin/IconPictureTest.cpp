// A picture of the list with file icons and of the banner collapsed and expanded. Only under a real
// display (picture.sh sets MFCWIN_PICTURE to the file to write).
#include "CommonWinFixture.h"

#include <IconStatic.h>
#include <VListCtrl.h>
#include <WorkflowIcons.h>
#include <window_picture.h>

#include <gtest/gtest.h>

namespace {

// A row of the picture: name, folder and a fixed text for the last column. It keeps the pointers
// it is given, so the strings must outlive it, as literals do.
class FileRow : public VListCtrlItem
{
public:
    FileRow(const wchar_t *name, const wchar_t *folder, int image) : m_name(name), m_folder(folder), m_image(image) {}
    void mvGetText(int column, wchar_t *buffer, int size) override
    {
        lstrcpynW(buffer, column == 0 ? m_name : column == 1 ? m_folder : L"Selected", size);
    }
    int miGetImage(int column) override { return column == 0 ? m_image : -1; }

private:
    const wchar_t *m_name, *m_folder;
    int m_image;
};

} // namespace

TEST(IconPicture, ListWithIconsAndBothBanners)
{
    const wchar_t *path = _wgetenv(L"MFCWIN_PICTURE");
    // Leaves before any window or registry entry is made.
    if (!path)
        GTEST_SKIP() << "no display: run through picture.sh (ctest commonwin_picture)";
    // The types must be registered before the loop below asks for the files' icons.
    ClassesKey red(L".cwred", L"CommonWin.Red"), redIcon(L"CommonWin.Red\\DefaultIcon", RED_ICON_FILE),
        blue(L".cwblue", L"CommonWin.Blue"), blueIcon(L"CommonWin.Blue\\DefaultIcon", BLUE_ICON_FILE);

    HostWnd host;
    host.SetWindowText(L""); // the host window would draw its text over the banners
    host.SetWindowPos(nullptr, 40, 40, 520, 340, SWP_NOZORDER);
    IconStatic collapsed, expanded;
    CRect client;
    // Read after the resize, since the widths of the banners and the list are taken from it.
    host.GetClientRect(&client);
    ASSERT_TRUE(collapsed.Create(L"", WS_CHILD | WS_VISIBLE, CRect(8, 8, client.right - 8, 32), &host, 201));
    ASSERT_TRUE(expanded.Create(L"", WS_CHILD | WS_VISIBLE, CRect(8, 40, client.right - 8, 64), &host, 202));
    HICON closedIcon = ghLoadWorkflowPngIcon(L"PNG_TREE_COLLAPSED", 3);
    HICON openIcon = ghLoadWorkflowPngIcon(L"PNG_TREE_EXPANDED", 3);
    CFont *font = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    collapsed.mvSetIcon(L"Layers (collapsed)", closedIcon, 16, 16, -1, 22, font);
    expanded.mvSetIcon(L"Layers (expanded)", openIcon, 16, 16, -1, 22, font);

    VListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA,
                            CRect(8, 72, client.right - 8, client.bottom - 8), &host, 100));
    list.InsertColumn(0, L"File", LVCFMT_LEFT, 180);
    list.InsertColumn(1, L"Folder", LVCFMT_LEFT, 180);
    list.InsertColumn(2, L"State", LVCFMT_LEFT, 100);
    CImageList small;
    small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 8);
    list.SetImageList(&small, LVSIL_SMALL);
    const wchar_t *files[][2] = {{L"bracket.cwred", L"\\Parts"},   {L"frame.cwblue", L"\\Assemblies"},
                                 {L"README", L"\\Documents"},      {L"cover.cwred", L"\\Drawings"},
                                 {L"notes.unknownext", L"\\Documents"}};
    for (const auto &f : files) {
        // The answer is the number of images after the file's icon was appended, so one less is
        // the index of the new image: 1 gives index 0. An answer of 0 gives -1, the value for no
        // image.
        int image = static_cast<int>(list.SendMessage(VLM_GETFILEICON, 0, reinterpret_cast<LPARAM>(f[0]))) - 1;
        FileRow *row = new FileRow(f[0], f[1], image);
        // The array is filled directly, without mlInsertItem, so the test takes the row's
        // reference itself.
        row->AddRef();
        list.maItems.Add(row);
    }
    // An LVS_OWNERDATA list stores no rows and must be told how many there are.
    list.SetItemCountEx(static_cast<int>(list.maItems.GetSize()));
    // Sort keys are the column plus one, so 1 sorts by file name, ascending.
    list.mvSort(1);
    host.ShowWindow(SW_SHOW);
    // The windows paint while messages are dispatched, so this comes before the picture.
    gvPumpMessages(500);
    EXPECT_TRUE(SaveWindowPicture(host.m_hWnd, path));
    // The image list is declared after the list control and is destroyed before it; detaching it
    // first keeps the control from holding a dead handle.
    list.SetImageList(nullptr, LVSIL_SMALL);
    DestroyIcon(closedIcon);
    DestroyIcon(openIcon);
}
