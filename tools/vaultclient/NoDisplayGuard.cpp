/*
 * Closes dialogs that open on the current thread when Wine has no graphics driver, after telling
 * the user what they said. The constructor installs the CBT hook only in that case, and the hook
 * reaches the output through thread-local pointers. On a machine with a display the object does
 * nothing.
 */
#include "NoDisplayGuard.h"

namespace {

thread_local const NoDisplayGuard *tGuard;
thread_local const ClientOutput *tOut;

std::wstring WindowText(HWND window)
{
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

} // namespace

NoDisplayGuard::NoDisplayGuard(const ClientOutput &out) : mOut(out)
{
    if (!NoDisplay())
        return;
    mHook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    tGuard = this;
    tOut = &mOut;
}

NoDisplayGuard::~NoDisplayGuard()
{
    if (mHook)
        UnhookWindowsHookEx(mHook);
    // Leaves the pointers alone if they belong to another guard, or if this one never set them.
    if (tGuard == this)
        tGuard = nullptr, tOut = nullptr;
}

bool NoDisplayGuard::NoDisplay()
{
    wchar_t driver[64] = L"";
    DWORD size = sizeof driver;
    // Where the key or value does not exist the read fails, and the answer is that there is a
    // display.
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", L"Graphics", RRF_RT_REG_SZ, nullptr, driver,
                        &size) == ERROR_SUCCESS &&
           !lstrcmpiW(driver, L"null");
}

LRESULT CALLBACK NoDisplayGuard::CbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    // Accepts the dialog class alone, so dialogs without a message text are closed too.
    if (code == HCBT_ACTIVATE && tOut && GetClassNameW(window, className, 16) && !wcscmp(className, L"#32770")) {
        HWND text = GetDlgItem(window, 0xFFFF);
        tOut->Line(L"A window \"" + WindowText(window) + L"\" would open here" +
                   (text ? L" (\"" + WindowText(text) + L"\")" : std::wstring()) +
                   L", but this Wine has no display (its graphics driver is null): it is closed unanswered. "
                   L"Run the client where a display is to see and answer it.");
        // Picks the most cautious button present: a Yes/No box has no Cancel and gets No, a box
        // with only OK gets OK.
        int button = GetDlgItem(window, IDCANCEL) ? IDCANCEL : GetDlgItem(window, IDNO) ? IDNO : IDOK;
        // Posted so that the window finishes activating before it is closed.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
