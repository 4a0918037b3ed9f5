// Saves a picture of a dialog that uses the maker's libraries: Trellicon icons on its buttons, in
// its list and in its title bar, a Blob pattern field with registered tokens, and a StrWnd layout.
// Run under a real display (Xvfb with Wine's X11 driver): makerlibs_picture <path of the PNG>.
#include <windows.h>
#include <commctrl.h>
#include <string>
#include "Blob.h"
#include "ClientLibraries.h"
#include "DialogTemplate.h"
#include "Lexmund.h"
#include "Trellicon.h"
#include "window_picture.h"

using namespace makerlibs_test;

namespace {

enum
{
    IDC_PATTERN = 234,
    IDC_MENU = 235,
    IDC_EXAMPLE = 387,
    IDC_LATEST = 345,
    IDC_AS_BUILT = 346,
    IDC_ICONS = 349,
    IDC_STATE = 350,
};

// Each name is both the resource to load and, without its first four characters, the label in the
// list, so a new entry must keep the PNG_ prefix.
const wchar_t *const kIcons[] = {
    L"PNG_FILE", L"PNG_UNKNOWN", L"PNG_FILE_MODIFIED", L"PNG_VERSION_NUMBER", L"PNG_LATEST_REVISION",
    L"PNG_ALL_CARD", L"PNG_DATE_TIME", L"PNG_FOLDER_VAULT", L"PNG_FOLDER_GRAY", L"PNG_OPEN_FOLDER_GRAY",
    L"PNG_FOLDER_OFFLINE", L"PNG_OPEN_OFFLINE", L"PNG_CHECK_MARK", L"PNG_CONFIG_SELECTED", L"PNG_TREE_COLLAPSED",
    L"PNG_TREE_EXPANDED", L"PNG_COMPUTER", L"PNG_LINK", L"PNG_OVERLAY_LNK_ARROW", L"PNG_OVERLAY_SHARED",
    L"PNG_WORKFLOW", L"PNG_IGNORE_PREV_STATE_PARAM", L"PNG_PRINT", L"PNG_WIN_ERROR", L"PNG_REF_LATEST",
    L"PNG_REF_AS_BUILT", L"PNG_PART", L"PNG_ASSEMBLY", L"PNG_SHEET", L"PNG_VIEW_TOP", L"PNG_VIEW_FRONT",
    L"PNG_VIEW_RIGHT", L"PNG_VIEW_BOTTOM", L"PNG_VIEW_BACK", L"PNG_VIEW_LEFT", L"PNG_VIEW_ISOMETRIC",
    L"PNG_VIEW_DIMETRIC", L"PNG_VIEW_TRIMETRIC", L"PNG_VIEW_ORIENT_TOP", L"PNG_VIEW_ORIENT_FRONT",
    L"PNG_VIEW_ORIENT_RIGHT", L"PNG_VIEW_ORIENT_BOTTOM", L"PNG_VIEW_ORIENT_BACK", L"PNG_VIEW_ORIENT_LEFT",
    L"PNG_VIEW_ORIENT_ISOMETRIC", L"PNG_VIEW_ORIENT_DIMETRIC", L"PNG_VIEW_ORIENT_TRIMETRIC",
};

// The dialog's object is its own layout helper and the pattern field's callback. wmain sets
// pngPath, loadIcon and hWnd, then calls fill(); Proc finds the object again through DWLP_USER and
// finishes the run when the timer fires.
struct PictureDialog : StrWnd, BlobCallback
{
    HWND hWnd = nullptr;
    Blob blob;
    // Looked up in wmain, which stops if it is null, because fill() calls it without a check.
    PfnLoadWfPngImageIconAsPerDpi loadIcon = nullptr;
    std::wstring pngPath;
    // Stays false until the timer has taken the picture; wmain turns it into the exit code.
    bool bSaved = false;

    // The example is a fixed text; the pattern only decides whether the path is shown or just the
    // bare prefix.
    void mvOnBlobTextChanged(Blob *pBlob) override
    {
        std::wstring example = L"Example: C:\\Vault\\Part_kdxprt_Default.pdf";
        if (pBlob->moGetText().empty())
            example = L"Example: ";
        SetDlgItemTextW(hWnd, IDC_EXAMPLE, example.c_str());
    }

    void setButtonIcon(int id, const wchar_t *name)
    {
        // The button draws from this handle, so the icon is not destroyed here, unlike the list's
        // icons in fill().
        SendDlgItemMessageW(hWnd, id, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(loadIcon(name, 3)));
    }

    // Runs after mhCreate has returned, since it needs hWnd and the finished controls.
    // mbInitStrWnd comes first because the tooltips and anchors below build on it.
    void fill()
    {
        mbInitStrWnd(hWnd, L"OutputFileDetailsPageDlg", 1, L"", L"", L"");
        SendMessageW(hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(loadIcon(L"PNG_PRINT", 3)));
        setButtonIcon(IDC_LATEST, L"PNG_REF_LATEST");
        setButtonIcon(IDC_AS_BUILT, L"PNG_REF_AS_BUILT");
        SendDlgItemMessageW(hWnd, IDC_STATE, STM_SETICON, reinterpret_cast<WPARAM>(loadIcon(L"PNG_WORKFLOW", 4)), 0);
        mbAddToolTip(IDC_LATEST, L"Latest version");
        mbAddToolTip(IDC_AS_BUILT, L"Referenced version");

        blob.mvDDX_Control(hWnd, IDC_PATTERN);
        blob.mvAddPattern(L"<Path>", FALSE, L"Source Folder Path", nullptr, L"Source Folder Path");
        blob.mvAddPattern(L"<Filename>", FALSE, L"Source File Name", nullptr, L"Source File Name");
        blob.mvAddPattern(L"<Configuration>", FALSE, L"Configuration Name", nullptr, L"Configuration Name");
        blob.mvAddPattern(L"%Revision%", TRUE, L"Revision", L"Revision", L"Variables\\Revision");
        // Registered before the text is set, so that this first change can already reach
        // mvOnBlobTextChanged; nothing else fills the example line.
        blob.mvRegisterCallback(this);
        blob.mvSetText(L"<Path>\\<Filename>_%Revision%_<Configuration>.pdf");

        HWND list = GetDlgItem(hWnd, IDC_ICONS);
        HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
        for (const wchar_t *name : kIcons) {
            HICON icon = loadIcon(name, 3);
            int image = ImageList_ReplaceIcon(images, -1, icon);
            // The image list has its own copy by now, so the loaded icon can go at once.
            DestroyIcon(icon);
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            // The list starts empty and each icon is appended, so the image index 0, 1, 2 is also
            // the next free row.
            item.iItem = image;
            item.iImage = image;
            // "PNG_FILE" is shown as "FILE". The cast is needed because LVITEMW also serves for
            // reading text; an insert only reads it.
            item.pszText = const_cast<LPWSTR>(name + 4);
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        // Without LVS_SHAREIMAGELISTS the list view owns the image list and destroys it with
        // itself, so it is not freed here.
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));

        // The flags add up the sides a control keeps its distance to: 1 left, 2 top, 4 right, 8
        // bottom. The pattern field with 7 widens, the arrow button with 6 moves right, and the
        // buttons with 12 follow the lower right corner.
        mvFixCtrl(IDC_PATTERN, 7);
        mvFixCtrl(IDC_MENU, 6);
        mvFixCtrl(IDC_ICONS, 15);
        mvFixCtrl(IDOK, 12);
        mvFixCtrl(IDCANCEL, 12);
    }

    static INT_PTR CALLBACK Proc(HWND hWnd, UINT msg, WPARAM, LPARAM lParam)
    {
        if (msg == WM_INITDIALOG) {
            SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
            return TRUE;
        }
        auto self = reinterpret_cast<PictureDialog *>(GetWindowLongPtrW(hWnd, DWLP_USER));
        // Messages sent before WM_INITDIALOG find no object yet and are left to the default
        // handling.
        if (!self)
            return FALSE;
        // Sizes that arrive before fill() has set up the layout are skipped.
        if (msg == WM_SIZE && self->mbIsStrWndInitialized())
            self->mvUpdateFixedCtrls(LOWORD(lParam), HIWORD(lParam));
        if (msg == WM_TIMER) {
            // WM_TIMER would come again every 1.5 seconds, so the timer is stopped first. The
            // picture needs the window alive, hence the save before DestroyWindow; PostQuitMessage
            // then ends the loop in wmain.
            KillTimer(hWnd, 1);
            self->bSaved = SaveWindowPicture(hWnd, self->pngPath);
            DestroyWindow(hWnd);
            PostQuitMessage(0);
        }
        return FALSE;
    }
};

} // namespace

// Exit codes: 0 picture saved, 1 not saved, 2 no path given, 3 icon function not found, 4 dialog
// not created.
int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 2;
    InitCommonControls();
    // Loading the library registers the RichEdit20W class. Without it the pattern control, and
    // with it the whole dialog, could not be created.
    LoadLibraryW(L"riched20.dll");
    HMODULE trellicon = LoadLibraryW((gsClientFolder() + L"Trellicon.dll").c_str());
    PictureDialog dlg;
    dlg.pngPath = argv[1];
    dlg.loadIcon = reinterpret_cast<PfnLoadWfPngImageIconAsPerDpi>(
        GetProcAddress(trellicon, "ghLoadWFPngImageIconAsPerDPI"));
    if (!dlg.loadIcon)
        return 3;

    // WS_VISIBLE is left out, so the dialog stays hidden until fill() has finished and ShowWindow
    // is called.
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_CENTER, 320, 230, L"Output File Details");
    t.mvAdd(L"STATIC", -1, L"Output file path:", 0, 10, 10, 200, 8);
    t.mvAdd(L"RichEdit20W", IDC_PATTERN, L"", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 10, 21, 270, 14);
    t.mvAdd(L"BUTTON", IDC_MENU, L"->", BS_PUSHBUTTON, 285, 21, 25, 14);
    t.mvAdd(L"STATIC", IDC_EXAMPLE, L"", 0, 10, 39, 300, 8);
    t.mvAdd(L"STATIC", IDC_STATE, L"", SS_ICON, 10, 54, 20, 20);
    t.mvAdd(L"STATIC", -1, L"References:", 0, 40, 58, 50, 8);
    // WS_GROUP opens the radio group that the next button joins; BS_PUSHLIKE makes the two look
    // like buttons of which one stays down.
    t.mvAdd(L"BUTTON", IDC_LATEST, L"", BS_ICON | BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_GROUP, 95, 54, 20, 16);
    t.mvAdd(L"BUTTON", IDC_AS_BUILT, L"", BS_ICON | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 117, 54, 20, 16);
    t.mvAdd(L"SysListView32", IDC_ICONS, L"", WS_BORDER | LVS_LIST, 10, 78, 300, 125);
    t.mvAdd(L"BUTTON", IDOK, L"OK", BS_DEFPUSHBUTTON, 205, 209, 50, 14);
    t.mvAdd(L"BUTTON", IDCANCEL, L"Cancel", BS_PUSHBUTTON, 260, 209, 50, 14);
    dlg.hWnd = t.mhCreate(nullptr, PictureDialog::Proc, reinterpret_cast<LPARAM>(&dlg));
    if (!dlg.hWnd)
        return 4;
    dlg.fill();
    CheckRadioButton(dlg.hWnd, IDC_LATEST, IDC_AS_BUILT, IDC_LATEST);
    ShowWindow(dlg.hWnd, SW_SHOW);
    UpdateWindow(dlg.hWnd);
    // The wait lets the loop below paint all controls before the picture is taken.
    SetTimer(dlg.hWnd, 1, 1500, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // IsDialogMessageW has already dispatched what it accepts, so only the rest is dispatched
        // here; otherwise a message would arrive twice.
        if (!IsDialogMessageW(dlg.hWnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return dlg.bSaved ? 0 : 1;
}
