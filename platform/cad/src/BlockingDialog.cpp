#include "BlockingDialog.h"

#include <windows.h>

namespace krdx {

namespace {

const wchar_t kDialogClass[] = L"KrdxBlockingDialog";
const wchar_t kOwnerClass[] = L"KrdxDialogOwner";

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto answer = reinterpret_cast<DialogAnswer *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_KEYDOWN:
        if (answer != nullptr && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            *answer = wParam == VK_RETURN ? DialogAnswer::Enter : DialogAnswer::Escape;
            return 0;
        }
        break;
    case WM_CLOSE:
        if (answer != nullptr)
            *answer = DialogAnswer::Close;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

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
    DialogAnswer answer = DialogAnswer::Close;
    bool answered = false;
    struct Slot {
        DialogAnswer value = DialogAnswer(0);
    } slot;
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&slot.value));
    if (owner != nullptr)
        EnableWindow(owner, FALSE);
    MSG message;
    while (!answered && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (slot.value != DialogAnswer(0)) {
            answer = slot.value;
            answered = true;
        }
    }
    if (!answered)
        PostQuitMessage(0);  // WM_QUIT arrived: hand it back to the main loop
    DestroyWindow(dialog);
    if (owner != nullptr)
        DestroyWindow(owner);
    return answer;
}

} // namespace krdx
