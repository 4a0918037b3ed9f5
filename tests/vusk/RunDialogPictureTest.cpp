// Pictures of the run-time dialogs as the user sees them. Only under a real display (ctest
// vusk_picture runs this through tests/mfcwin/picture.sh, which names the first picture in
// MFCWIN_PICTURE; the others go beside it).
#include <gtest/gtest.h>

#include "CDisplayErrorsDlg.h"
#include "CRunComboBoxDlg.h"
#include "CRunEditBoxDlg.h"
#include "CRunWaitDlg.h"
#include "res/RunDialogs.h"
#include "ui_driver.h"
#include "window_picture.h"

namespace
{
// Lets a window paint itself before the screen is copied.
void settle()
{
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(25);
    }
}

// Saves the dialog the driver meets next, then cancels it (OK for a dialog without Cancel).
void pictureOfNextDialog(UiDriver &ui, const std::wstring &path, bool &saved)
{
    ui.OnDialog([&saved, path](DialogScript &d) {
        settle();
        saved = SaveWindowPicture(d.Window(), path);
        d.Click(d.Item(IDCANCEL) ? IDCANCEL : IDOK);
    });
}
} // namespace

TEST(RunDialogPicture, ShowsEachRunTimeDialog)
{
    const wchar_t *first = _wgetenv(L"MFCWIN_PICTURE");
    if (!first)
        GTEST_SKIP() << "no display: run through ctest vusk_picture";
    std::wstring folder(first);
    folder = folder.substr(0, folder.rfind(L'\\') + 1);

    bool saved[4] = {};
    {
        UiDriver ui;
        pictureOfNextDialog(ui, first, saved[0]);
        CRunEditBoxDlg(L"Drawing number for bracket.kdxprt:", nullptr).DoModal();

        CStringList choices;
        choices.AddTail(L"Release to production");
        choices.AddTail(L"Send for review");
        pictureOfNextDialog(ui, folder + L"run_combo.png", saved[1]);
        CRunComboBoxDlg(L"What happens to the drawing?", choices, nullptr).DoModal();

        CStringList errors;
        errors.AddTail(L"Cannot set card variables for file a.kdxprt, you must check out the file before this command will run.");
        errors.AddTail(L"Error setting variable for file b.kdxprt. The file is locked.");
        pictureOfNextDialog(ui, folder + L"display_errors.png", saved[2]);
        CDisplayErrorsDlg(nullptr, errors, L"Stamp the drawings", L"Approved").DoModal();
    }

    // The modeless wait box, outside the driver, which answers modal windows only.
    CRunWaitDlg wait(nullptr);
    ASSERT_TRUE(wait.Create(IDD_RUN_WAIT));
    SetDlgItemTextW(wait.GetSafeHwnd(), IDC_RUN_WAIT_MESSAGE, L"Waiting for C:\\Export\\done.txt to be created");
    wait.ShowWindow(SW_SHOW);
    settle();
    saved[3] = SaveWindowPicture(wait.GetSafeHwnd(), folder + L"run_wait.png");
    wait.DestroyWindow();

    for (bool s : saved)
        EXPECT_TRUE(s);
}
