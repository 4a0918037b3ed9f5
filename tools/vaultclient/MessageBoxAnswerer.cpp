/*
 * Watches window activations on the current thread through a CBT hook and answers message boxes as
 * they appear. The constructor installs the hook and publishes the object in a thread-local
 * pointer, since a hook procedure gets no context of its own; the destructor undoes both.
 */
#include "MessageBoxAnswerer.h"
#include "WindowText.h"

namespace {

thread_local const MessageBoxAnswerer *tAnswerer;

bool IsMessageBox(HWND window)
{
    wchar_t className[16] = {};
    // Class #32770 is shared by ordinary dialogs; the control with id 0xFFFF, a message box's
    // text, tells the two apart.
    return GetClassNameW(window, className, 16) && !wcscmp(className, L"#32770") && GetDlgItem(window, 0xFFFF);
}

} // namespace

MessageBoxAnswerer::MessageBoxAnswerer(const ClientOutput &out)
    : mOut(out), mHook(SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId()))
{
    tAnswerer = this;
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    if (mHook)
        UnhookWindowsHookEx(mHook);
    tAnswerer = nullptr;
}

LRESULT CALLBACK MessageBoxAnswerer::CbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_ACTIVATE && tAnswerer && IsMessageBox(window))
        tAnswerer->Answer(window);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void MessageBoxAnswerer::Answer(HWND box) const
{
    LRESULT defaultId = SendMessageW(box, DM_GETDEFID, 0, 0);
    // Without a reported default button, Yes is taken if the box has one, otherwise OK.
    int button = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : GetDlgItem(box, IDYES) ? IDYES : IDOK;
    HWND control = GetDlgItem(box, button);
    mOut.Line(L"  Message box \"" + WindowText(box) + L"\": " + WindowText(GetDlgItem(box, 0xFFFF)) + L" -> answered "
              + (control ? WindowText(control) : std::to_wstring(button)));
    // Posted, not sent: the box is still being activated inside the hook and handles the click
    // later in its own message loop.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}
