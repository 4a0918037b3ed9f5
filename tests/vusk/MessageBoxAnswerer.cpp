/*
 * Hooks window activation on the constructing thread, records a message box's caption and text,
 * and answers it with a posted click. The static hook procedure reaches the live object's list
 * through the thread-local pointers.
 */
#include "MessageBoxAnswerer.h"

namespace
{
thread_local MessageBoxAnswerer *t_answerer;
thread_local std::vector<MessageBoxRecord> *t_seen;
// A box activated again (the focus came back to it before it closed) is one box.
thread_local HWND t_lastBox;

std::wstring windowText(HWND hwnd)
{
    wchar_t text[4096] = {};
    GetWindowTextW(hwnd, text, 4096);
    return text;
}
} // namespace

MessageBoxAnswerer::MessageBoxAnswerer()
{
    t_answerer = this;
    t_seen = &m_seen;
    m_hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    UnhookWindowsHookEx(m_hook);
    t_answerer = nullptr;
    t_seen = nullptr;
}

LRESULT CALLBACK MessageBoxAnswerer::CbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = reinterpret_cast<HWND>(wParam);
    wchar_t className[32] = {};
    // Windows may reuse a destroyed box's handle, and a later box with it would otherwise go
    // unanswered.
    if (code == HCBT_DESTROYWND && hwnd == t_lastBox)
        t_lastBox = nullptr;
    // Other dialogs share class #32770, so a control with id 0xFFFF, a message box's text, is
    // required too.
    if (code == HCBT_ACTIVATE && t_seen && GetClassNameW(hwnd, className, 32) && !wcscmp(className, L"#32770") &&
        GetDlgItem(hwnd, 0xFFFF) && hwnd != t_lastBox) {
        t_lastBox = hwnd;
        t_seen->push_back({windowText(hwnd), windowText(GetDlgItem(hwnd, 0xFFFF))});
        int answer = GetDlgItem(hwnd, IDYES) ? IDYES : IDOK;
        // Posted, so the click waits until activation is over.
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, answer)));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
