/*
 * Puts up a window and runs a message loop of its own on the calling thread until that window is
 * answered. The loop and the window procedure share one local variable: its address sits in the
 * window's user data, the procedure writes the answer there, and the loop ends once the value is
 * no longer zero. The classes have to be registered before the windows are created, and the
 * windows are destroyed before the variable goes out of scope.
 */
#include "BlockingDialog.h"

#include <windows.h>

namespace krdx {

namespace {

const wchar_t kDialogClass[] = L"KrdxBlockingDialog";
const wchar_t kOwnerClass[] = L"KrdxDialogOwner";

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until ShowBlockingDialog has stored the address, so messages sent while the window is
    // being created change nothing.
    auto answer = reinterpret_cast<DialogAnswer *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_KEYDOWN:
        if (answer != nullptr && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            *answer = wParam == VK_RETURN ? DialogAnswer::Enter : DialogAnswer::Escape;
            return 0;
        }
        break;
    case WM_COMMAND:
        // A click on the button arrives here under its id and counts as Enter, the same as the
        // Return key.
        if (answer != nullptr && LOWORD(wParam) == IDOK)
            *answer = DialogAnswer::Enter;
        return 0;
    case WM_CLOSE:
        // The default handling would destroy the window; returning 0 leaves that to
        // ShowBlockingDialog.
        if (answer != nullptr)
            *answer = DialogAnswer::Close;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Runs for each dialog. Registering a class name again fails without effect, so the first
// registration stays in force and the result is not checked.
void RegisterClasses()
{
    WNDCLASSW dialogClass = {};
    dialogClass.lpfnWndProc = DialogProc;
    dialogClass.hInstance = GetModuleHandleW(nullptr);
    dialogClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    dialogClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    dialogClass.lpszClassName = kDialogClass;
    RegisterClassW(&dialogClass);
    WNDCLASSW ownerClass = dialogClass;
    ownerClass.lpfnWndProc = DefWindowProcW;
    ownerClass.lpszClassName = kOwnerClass;
    RegisterClassW(&ownerClass);
}

} // namespace

DialogAnswer ShowBlockingDialog(const std::wstring &title, const std::wstring &parentTitle)
{
    RegisterClasses();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND owner = nullptr;
    if (!parentTitle.empty())
        owner = CreateWindowExW(0, kOwnerClass, parentTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 520,
                                360, nullptr, nullptr, instance, nullptr);
    HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, kDialogClass, title.c_str(),
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 120, 120, 360, 140, owner, nullptr,
                                  instance, nullptr);
    CreateWindowExW(0, L"STATIC", L"The operation could not be completed.", WS_CHILD | WS_VISIBLE, 16, 20, 320, 20,
                    dialog, nullptr, instance, nullptr);
    // For a child window the menu argument is its id, which DialogProc compares with IDOK.
    CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 260, 70, 75, 23, dialog,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
    // The enumerators start at 1, so 0 can stand for an unanswered dialog.
    DialogAnswer answer = DialogAnswer(0);  // none yet
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&answer));
    if (owner != nullptr)
        EnableWindow(owner, FALSE);
    MSG message;
    while (answer == DialogAnswer(0)) {
        // No window filter: messages for the thread's other windows are dispatched too while the
        // dialog is open.
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            PostQuitMessage(0);  // WM_QUIT arrived: hand it back to the main loop
            answer = DialogAnswer::Close;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyWindow(dialog);
    if (owner != nullptr)
        DestroyWindow(owner);
    return answer;
}

} // namespace krdx
