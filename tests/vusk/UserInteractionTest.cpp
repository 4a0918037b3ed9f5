// The commands that talk to the user while an action runs, driven by control id: the edit and
// choice prompts, the OK and yes/no boxes, and the wait with its Cancel button.
#include <gtest/gtest.h>

#include <thread>

#include <Lexmund.h>

#include "CDisplayErrorsDlg.h"
#include "CRunComboBoxDlg.h"
#include "Cmd.h"
#include "RunFixture.h"
#include "VarHandler.h"
#include "Variable.h"
#include "res/RunDialogs.h"
#include "ui_driver.h"

namespace
{
// The payload is positional: the prompt first, then the name of the variable that takes the
// answer.
Bytes EditRec(const std::wstring &prompt, const std::wstring &variable)
{
    return CmdRec(1, L"", Str(prompt) + Str(variable));
}

// The tests below pass condition 0 for a file to be created, 1 for one to be deleted and 2 for a
// registry value to be set.
Bytes WaitRec(const std::wstring &path, int condition)
{
    return CmdRec(10, L"", Str(path) + I32(condition));
}

class UserInteractionTest : public testing::Test
{
protected:
    // X has to be added first, because X() reads the head of the variable list.
    void SetUp() override
    {
        f.mvAddVariable(L"X", 116, L"before");
        f.mvAddVariable(L"Amp", 100, L"R&D");
    }
    // Gives the stored text without expanding it, so a value of "%Amp%" comes back as those five
    // characters.
    std::wstring X() { return f.mAction.mVariables.GetHead()->moGetValue().GetString(); }
    RunFixture f;
};

// Clicks Cancel in the wait box once it is shown, from another thread, as a user would; reads its
// message first when asked.
std::thread cancelWaitLater(std::wstring *message = nullptr)
{
    // The pointer is captured by value, so the string it names must outlive the thread; callers
    // join before they read it. The loop polls 200 times with 10 ms sleeps, about two seconds,
    // then gives up without clicking.
    return std::thread([message] {
        for (int i = 0; i < 200; i++) {
            HWND box = FindWindowW(L"#32770", L"Waiting...");
            if (box && IsWindowVisible(box)) {
                wchar_t text[512] = L"";
                GetDlgItemTextW(box, 313, text, 512);
                if (message)
                    *message = text;
                // Posted rather than sent, so this thread need not wait for the box to handle the
                // click. The text is read before this, while the box is sure to be there still.
                PostMessageW(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
                return;
            }
            Sleep(10);
        }
    });
}
} // namespace

TEST_F(UserInteractionTest, EditBoxShowsThePromptAndSetsTheAnswer)
{
    UiDriver ui;
    std::wstring prompt;
    ui.OnDialog([&](DialogScript &d) {
        prompt = d.Text(IDC_RUN_PROMPT);
        // X holds "before" at this point, yet the box opens empty: the old value is not offered as
        // an answer.
        EXPECT_EQ(L"", d.Text(IDC_RUN_ANSWER));
        d.SetText(IDC_RUN_ANSWER, L"typed");
        d.Click(IDOK);
    });
    ui.OnDialog([&](DialogScript &d) { d.Click(IDCANCEL); });
    f.mvAdd(EditRec(L"%Amp% number", L"X"));
    f.mvAdd(EditRec(L"again", L"X"));
    EXPECT_TRUE(f.mbRun());
    // The value's ampersand is doubled so that the static shows it instead of a mnemonic.
    EXPECT_EQ(L"R&&D number", prompt);
    // Cancel in the second box empties the variable; the run went on.
    EXPECT_EQ(L"", X());
    // Fails if either box never came up, which the value of X alone would not show.
    EXPECT_TRUE(ui.AllAnswered());
}

TEST_F(UserInteractionTest, ComboBoxPreselectsTheFirstChoice)
{
    // OK without a selection takes index 0, "A"; OK on index 1 gives "B x"; Cancel on index 1
    // drops the selection and leaves X empty.
    const struct
    {
        int button;
        int select; // -1: leave the preselection
        const wchar_t *expected;
    } cases[] = {{IDOK, -1, L"A"}, {IDOK, 1, L"B x"}, {IDCANCEL, 1, L""}};
    for (const auto &c : cases) {
        // A fixture for each case starts X at "before" again and keeps the commands of earlier
        // cases out of the run.
        RunFixture run;
        run.mvAddVariable(L"X", 116, L"before");
        run.mvAddVariable(L"Amp", 100, L"x");
        run.mvAdd(ComboRec(L"Pick", L"X", {L"A", L"B %Amp%"}));
        UiDriver ui;
        ui.OnDialog([&](DialogScript &d) {
            EXPECT_EQ(L"Pick", d.Text(IDC_RUN_PROMPT));
            EXPECT_EQ(0, d.ComboSelection(IDC_RUN_CHOICES));
            EXPECT_EQ(L"B x", d.ComboText(IDC_RUN_CHOICES, 1));
            if (c.select >= 0)
                d.SelectCombo(IDC_RUN_CHOICES, c.select);
            d.Click(c.button);
        });
        run.mbRun();
        // The choice is the administrator's text, expanded where it is used.
        EXPECT_EQ(c.expected, std::wstring(VarHandler(run.mRun).moExpandVariables(L"%X%", false).GetString()));
    }
}

// The answers are used up in the order they are queued. The No answer first puts "%Amp%" into X,
// then the Yes answer replaces it, so the last check speaks only for the third box.
TEST_F(UserInteractionTest, MessageBoxes)
{
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDNO);
    ui.OnMessageBox(IDYES);
    f.mvAdd(CmdRec(3, L"", Str(L"Done: %Amp%")));
    f.mvAdd(YesNoRec(L"Go %Amp%?", L"X", L"", L"%Amp%"));
    f.mvAdd(YesNoRec(L"Sure?", L"X", L"yes", L"no"));
    f.mbRun();
    // An assertion that stops the test, since the lines after it index into the list.
    ASSERT_EQ(3u, ui.MessageBoxes().size());
    // A message box draws "&" as it is, so the ampersand is not doubled here as it is in the edit
    // prompt.
    EXPECT_EQ(L"Done: R&D", ui.MessageBoxes()[0].text);
    EXPECT_EQ(UINT(MB_OK), ui.MessageBoxes()[0].buttons);
    EXPECT_EQ(0u, ui.MessageBoxes()[0].icon);
    EXPECT_EQ(L"Go R&D?", ui.MessageBoxes()[1].text);
    EXPECT_EQ(UINT(MB_YESNO), ui.MessageBoxes()[1].buttons);
    for (const auto &box : ui.MessageBoxes())
        EXPECT_EQ(L"Dispatch", box.caption);
    EXPECT_EQ(L"yes", X());
}

TEST_F(UserInteractionTest, NoAnswersTheNoTextAsStoredEvenWhenYesIsEmpty)
{
    UiDriver ui;
    ui.OnMessageBox(IDNO);
    f.mvAdd(YesNoRec(L"Go?", L"X", L"", L"%Amp%"));
    f.mbRun();
    EXPECT_EQ(L"%Amp%", X());
}

TEST_F(UserInteractionTest, WaitsEndOnTheirCondition)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test processes running side by side from sharing the file.
    std::wstring existing = std::wstring(temp) + L"vusk_wait_" + std::to_wstring(GetCurrentProcessId());
    // Closing the handle at once leaves an empty file that this test no longer holds open.
    CloseHandle(CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const struct
    {
        // Each condition already holds when its wait starts, so no Cancel is needed.
        std::wstring path;
        int condition;
    } cases[] = {{existing, 0}, {existing + L".none", 1}, {existing, 3}};
    for (const auto &c : cases) {
        f.mvAdd(WaitRec(c.path, c.condition));
        // Runs just the command added last; those of earlier cases stay in the list but are not
        // run again.
        EXPECT_TRUE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun)) << c.path << " " << c.condition;
        EXPECT_FALSE(FindWindowW(L"#32770", L"Waiting..."));
    }
    DeleteFileW(existing.c_str());
}

TEST_F(UserInteractionTest, WaitForARegistryValueAndCancel)
{
    const wchar_t key[] = L"Software\\VuskTests\\Wait";
    // Clears what an aborted run may have left, or the wait could end before the setter has
    // written anything.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VuskTests");
    std::thread setter([&] {
        // Gives the wait time to start while the value is still absent.
        Sleep(200);
        HKEY h = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
        // The size is in bytes and includes the terminator: two wide characters of two bytes make
        // 4.
        RegSetValueExW(h, L"Flag", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"1"), 4);
        RegCloseKey(h);
    });
    // Key and value name travel as one path, the last step being the value.
    f.mvAdd(WaitRec(L"HKEY_CURRENT_USER\\Software\\VuskTests\\Wait\\Flag", 2));
    EXPECT_TRUE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun));
    setter.join();
    // The second wait needs Flag to be absent again, so this comes after the setter has been
    // joined.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VuskTests");

    // A wait that never ends is cancelled by the user; the action goes on.
    RunFixture cancelled;
    cancelled.mvAddVariable(L"X", 116, L"before");
    cancelled.mvAdd(WaitRec(L"HKEY_CURRENT_USER\\Software\\VuskTests\\Wait\\Flag", 2));
    cancelled.mvSetXDone();
    // Started before the run, because mbRun does not return until the wait box is gone.
    std::thread user = cancelWaitLater();
    EXPECT_TRUE(cancelled.mbRun());
    user.join();
    EXPECT_EQ(L"done", std::wstring(cancelled.mAction.mVariables.GetHead()->moGetValue().GetString()));
}

TEST_F(UserInteractionTest, TheWaitBoxSaysWhatItWaitsFor)
{
    // The running test program cannot be deleted while it runs, so the wait for its deletion lasts
    // until Cancel.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const struct
    {
        int condition;
        std::wstring path, message;
    } cases[] = {
        {0, L"C:\\nowhere\\%Amp%.txt", L"Waiting for C:\\nowhere\\R&D.txt to be created"},
        {1, self, L"Waiting for " + std::wstring(self) + L" to be deleted"},
        {2, L"HKEY_CURRENT_USER\\Software\\VuskTests\\None\\Flag",
         L"Waiting for HKEY_CURRENT_USER\\Software\\VuskTests\\None\\Flag to be set"},
    };
    for (const auto &c : cases) {
        f.mvAdd(WaitRec(c.path, c.condition));
        std::wstring message;
        std::thread user = cancelWaitLater(&message);
        // A cancelled wait returns false from its own command, although mbRun in the test above
        // still returns true.
        EXPECT_FALSE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun));
        // The join makes the message complete before it is compared.
        user.join();
        EXPECT_EQ(c.message, message);
    }
}

// The choice dialog and the errors dialog take their texts from the add-in's string file, under
// their own names, as the other dialogs do; what the run puts in stays.
TEST(RunDialogTexts, ComeFromTheStringFile)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"VuskRunDialogTexts\\", gb = folder + L"GB\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(gb.c_str(), nullptr);
    // Sections carry the class names; key 0 is the caption and 465 the id of the control that
    // shows the text.
    const char texts[] = "[CRunComboBoxDlg]\n0=Wahl\n238=nicht\n[CDisplayErrorsDlg]\n0=Fehler\n465=Fehlerliste:\n";
    HANDLE file = CreateFileW((gb + L"VuskRunTexts.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, texts, sizeof texts - 1, &written, nullptr);
    CloseHandle(file);
    gvInitStrDll(L"KADRIX", L"KADRIX VORN", L"GB", folder.c_str(), nullptr);
    gvPushDefaultFile(L"VuskRunTexts");

    CStringList choices, errors;
    choices.AddTail(L"A");
    errors.AddTail(L"first");
    UiDriver ui;
    ui.OnDialog([](DialogScript &d) {
        EXPECT_EQ(L"Wahl", d.Caption());
        EXPECT_EQ(L"Pick", d.Text(IDC_RUN_PROMPT));
        d.Click(IDOK);
    });
    ui.OnDialog([](DialogScript &d) {
        EXPECT_EQ(L"Fehler", d.Caption());
        EXPECT_EQ(L"Fehlerliste:", d.Text(465));
        // An entry is followed by a line break and an empty line.
        EXPECT_EQ(L"first\r\n\r\n", d.Text(IDC_ERRORS_TEXT));
        d.Click(IDOK);
    });
    EXPECT_EQ(IDOK, CRunComboBoxDlg(L"Pick", choices, nullptr).DoModal());
    EXPECT_EQ(IDOK, CDisplayErrorsDlg(nullptr, errors, L"Stamp", L"Weight").DoModal());

    gvPopDefaultFile();
    // Points the string lookup away from the temporary folder before it is deleted, so later tests
    // do not depend on it.
    gvInitStrDll(L"KADRIX", L"KADRIX VORN", L"GB", L"", nullptr);
    DeleteFileW((gb + L"VuskRunTexts.txt").c_str());
    // RemoveDirectoryW takes only empty folders, hence the file first, then GB, then its parent.
    RemoveDirectoryW(gb.c_str());
    RemoveDirectoryW(folder.c_str());
}
