/*
 * Hosts an add-in's page windows behind tabs, in a popup with OK and Cancel. The constructor
 * builds the frame and ties the object to its window; AddPage then adds a tab and places the page,
 * and Show brings one page up. Tab clicks come back through WindowProc into Show, so a person and
 * the code switch pages the same way. A page's place in mPages is also the index of its tab, and
 * every step from a selected tab to a page rests on that.
 */
#include "TaskPagesWindow.h"
#include <commctrl.h>

namespace {
const wchar_t kClassName[] = L"VaultClientTaskPages";
constexpr int kWidth = 700, kHeight = 640, kMargin = 8, kTabsHeight = 28, kButtonHeight = 26, kButtonWidth = 90;

void RegisterClassOnce(WNDPROC proc)
{
    // The class stays registered after a window goes, so later windows find it here and skip a
    // registration that would fail.
    WNDCLASSEXW windowClass = {sizeof windowClass};
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &windowClass))
        return;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    windowClass.cbWndExtra = sizeof(void *);
    RegisterClassExW(&windowClass);
}
} // namespace

TaskPagesWindow::TaskPagesWindow(const std::wstring &title)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterClassOnce(&TaskPagesWindow::WindowProc);
    mWindow = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
                              kWidth, kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Messages sent while CreateWindowExW runs arrive before this line. WindowProc then reads the
    // zeroed extra bytes as a null object, hence its test of self.
    SetWindowLongPtrW(mWindow, 0, reinterpret_cast<LONG_PTR>(this));
    RECT client = {};
    // kWidth and kHeight include caption and frame, so the children are laid out from the client
    // area. OK starts 196 pixels from the right edge and Cancel 98, which leaves 8 between them.
    GetClientRect(mWindow, &client);
    mTabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, kMargin, kMargin,
                            client.right - 2 * kMargin, kTabsHeight, mWindow,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTabsId)), nullptr, nullptr);
    int top = client.bottom - kMargin - kButtonHeight;
    CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
                    client.right - 2 * (kButtonWidth + kMargin), top, kButtonWidth, kButtonHeight, mWindow,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), nullptr, nullptr);
    CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, client.right - kButtonWidth - kMargin,
                    top, kButtonWidth, kButtonHeight, mWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)),
                    nullptr, nullptr);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Pages are added later, so they keep the font the add-in gave them.
    for (HWND child = GetWindow(mWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

TaskPagesWindow::~TaskPagesWindow()
{
    if (IsWindow(mWindow))
        DestroyWindow(mWindow);
}

void TaskPagesWindow::AddPage(const std::wstring &caption, HWND page)
{
    TCITEMW item = {TCIF_TEXT};
    item.pszText = const_cast<wchar_t *>(caption.c_str());
    // Inserted before the push_back, while the size is still the new page's index.
    SendMessageW(mTabs, TCM_INSERTITEMW, mPages.size(), reinterpret_cast<LPARAM>(&item));
    mPages.push_back({caption, page});
    RECT client = {};
    GetClientRect(mWindow, &client);
    // Pages start at 2 * 8 + 28 = 44 and end 42 pixels above the client's bottom, 8 above the
    // buttons. The coordinates hold for a page that is a child of this window.
    int top = 2 * kMargin + kTabsHeight;
    SetWindowPos(page, HWND_TOP, kMargin, top, client.right - 2 * kMargin,
                 client.bottom - top - 2 * kMargin - kButtonHeight, SWP_HIDEWINDOW);
    if (mPages.size() == 1)
        Show(0);
}

void TaskPagesWindow::Show(size_t index)
{
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not come back through WindowProc.
    SendMessageW(mTabs, TCM_SETCURSEL, index, 0);
    for (size_t i = 0; i < mPages.size(); ++i)
        ShowWindow(mPages[i].window, i == index ? SW_SHOW : SW_HIDE);
}

bool TaskPagesWindow::ShowPage(const std::wstring &caption)
{
    // The match is exact, case included; of pages with equal captions the first one wins, here and
    // in Page.
    for (size_t i = 0; i < mPages.size(); ++i)
        if (mPages[i].caption == caption) {
            Show(i);
            return true;
        }
    return false;
}

HWND TaskPagesWindow::Page(const std::wstring &caption) const
{
    for (const HostedPage &page : mPages)
        if (page.caption == caption)
            return page.window;
    return nullptr;
}

std::vector<std::wstring> TaskPagesWindow::Captions() const
{
    std::vector<std::wstring> captions;
    for (const HostedPage &page : mPages)
        captions.push_back(page.caption);
    return captions;
}

std::wstring TaskPagesWindow::Shown() const
{
    LRESULT index = SendMessageW(mTabs, TCM_GETCURSEL, 0, 0);
    // The control answers -1 while it has no tab selected, which gives an empty caption.
    return index >= 0 && static_cast<size_t>(index) < mPages.size() ? mPages[index].caption : std::wstring();
}

// A person switches pages with the tabs.
LRESULT CALLBACK TaskPagesWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<TaskPagesWindow *>(GetWindowLongPtrW(window, 0));
    if (message == WM_NOTIFY && self) {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        if (header->idFrom == static_cast<UINT_PTR>(kTabsId) && header->code == TCN_SELCHANGE)
            self->Show(static_cast<size_t>(SendMessageW(self->mTabs, TCM_GETCURSEL, 0, 0)));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
