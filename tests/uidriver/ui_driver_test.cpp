// The driver against the modal loops it meets, on a machine as loaded as a test run makes it.
#include "ui_driver.h"
#include <gtest/gtest.h>

namespace {

constexpr DWORD LoadedMessageMs = 15;  // longer than the shortest timer (10 ms)

// A hidden dialog with one button, Cancel, that takes the focus when the dialog is made.
#pragma pack(push, 2)
struct HiddenDialogTemplate
{
    DLGTEMPLATE dialog{WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 1, 0, 0, 120, 40};
    WORD menu = 0, windowClass = 0, title = 0;
    DLGITEMTEMPLATE button{WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 10, 10, 50, 14, IDCANCEL};
    WORD buttonClass[2] = {0xFFFF, 0x0080};
    WORD buttonTitle = 0, creationData = 0;
};
#pragma pack(pop)

INT_PTR CALLBACK EndOnCancel(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        *reinterpret_cast<bool *>(GetWindowLongPtrW(hwnd, DWLP_USER)) = true;
        DestroyWindow(hwnd);
        return TRUE;
    }
    return FALSE;
}

// A modal loop that shows its dialog only once no message waits, as MFC's does, where every
// message takes longer than the shortest timer. Whether it ever showed the dialog; it gives up
// after five seconds.
bool RunLoadedShowOnIdleLoop(HWND dialog, const bool &ended)
{
    bool shown = false;
    for (DWORD start = GetTickCount(); !ended && GetTickCount() - start < 5000;) {
        MSG msg;
        if (!shown && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            ShowWindow(dialog, SW_SHOWNORMAL);
            shown = true;
        }
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            continue;
        }
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(LoadedMessageMs);
    }
    return shown;
}

} // namespace

// The dialog is activated hidden and the loop is slow to go idle: the driver must wait for the
// dialog to show without keeping the loop busy, or it never shows.
TEST(UiDriver, AnswersADialogShownOnIdleOnALoadedMachine)
{
    alignas(4) static const HiddenDialogTemplate hidden;
    UiDriver ui;
    bool scripted = false, ended = false;
    ui.OnDialog([&](DialogScript &d) {
        scripted = true;
        d.Click(IDCANCEL);
    });
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &hidden.dialog, nullptr, EndOnCancel,
                                             reinterpret_cast<LPARAM>(&ended));
    ASSERT_TRUE(dialog);
    Sleep(LoadedMessageMs);
    EXPECT_TRUE(RunLoadedShowOnIdleLoop(dialog, ended));
    EXPECT_TRUE(scripted);
    EXPECT_TRUE(ended);
    if (IsWindow(dialog))
        DestroyWindow(dialog);
}
