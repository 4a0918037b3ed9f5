// Get, check-out and check-in commands on the stand-in vault, with the rule that keeps a user's
// own check-out through a run before a state change.
#include <gtest/gtest.h>

#include <algorithm>

#include "VaultCommandFixture.h"
#include "ui_driver.h"

namespace
{
// Holder, Version and Called look at the vault itself, so the tests judge the commands by their
// effect and not only by their messages.
class CheckOutCommandsTest : public VaultCommandTest
{
protected:
    // Returns the id of the user who has the file checked out, 0 when nobody has, and -1 when the
    // file is not found.
    long Holder(const std::wstring &relative)
    {
        CComPtr<IZemFile> file;
        long user = -1;
        if (mVault->LookUpFileByPath(CComBSTR(Path(relative).c_str()), nullptr, &file) == S_OK)
            file->CheckedOutByUser(&user);
        return user;
    }
    // The result stays -1 when the file is not found, so a failed lookup cannot pass for a
    // version.
    long Version(const std::wstring &relative)
    {
        CComPtr<IZemFile> file;
        long version = -1;
        if (mVault->LookUpFileByPath(CComBSTR(Path(relative).c_str()), nullptr, &file) == S_OK)
            file->CurrentVersion(&version);
        return version;
    }
    bool Called(const wchar_t *operation)
    {
        auto calls = Calls();
        return std::find(calls.begin(), calls.end(), operation) != calls.end();
    }
};
} // namespace

// Three cases in a row: with a local copy present nothing is fetched or refreshed, with the copy
// deleted it is fetched, and with the last argument true it is fetched although it is present.
TEST_F(CheckOutCommandsTest, GetFetchesOnlyWhatIsMissingUnlessAskedToRefresh)
{
    AddFile(L"Proj\\a.txt", "a");
    UiDriver ui;
    // Adding the file may have made calls of its own, so the log is emptied to hold only those of
    // the run.
    mTesting->ClearCallLog();
    Run({GetRec(Path(L"Proj\\a.txt"), false)});
    EXPECT_FALSE(Called(L"FetchLocalCopy"));
    EXPECT_FALSE(f.mAction.mbRefreshNeeded);

    // DeleteFileW refuses read-only files, so that attribute is cleared first.
    SetFileAttributesW(Path(L"Proj\\a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Path(L"Proj\\a.txt").c_str());
    Run({GetRec(Path(L"Proj\\a.txt"), false)});
    EXPECT_EQ("a", ReadLocal(Path(L"Proj\\a.txt")));
    EXPECT_TRUE(f.mAction.mbRefreshNeeded);

    mTesting->ClearCallLog();
    Run({GetRec(Path(L"Proj\\a.txt"), true)});
    EXPECT_TRUE(Called(L"FetchLocalCopy"));
}

// The vault's lookup answers 1 for them; its text of 1 ("successfully executed but returned
// 'false'") would hide the cause.
TEST_F(CheckOutCommandsTest, PathsOutsideTheVaultSayTheFileIsNotInTheVault)
{
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDOK);
    // The path lies under the vault's root but names no file in it. All three commands must give
    // the same reason, each after its own opening line.
    std::wstring outside = Path(L"nothing.txt");
    Run({GetRec(outside, true), LockRec(outside), UnlockRec(outside, L"", false)});
    const wchar_t *lead[] = {L"Error getting file", L"Error checking out file", L"Error checking in file"};
    ASSERT_EQ(3u, ui.MessageBoxes().size());
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(std::wstring(lead[i]) + L"\nThe file '" + outside + L"' was not found in the vault.",
                  ui.MessageBoxes()[i].text);
        EXPECT_EQ(UINT(MB_ICONWARNING), ui.MessageBoxes()[i].icon);
        EXPECT_EQ(L"Dispatch", ui.MessageBoxes()[i].caption);
    }
}

TEST_F(CheckOutCommandsTest, CheckOutThenCheckInMakesANewVersion)
{
    AddFile(L"Proj\\a.txt", "a");
    UiDriver ui;
    Run({LockRec(Path(L"Proj\\a.txt"))});
    long me = 0;
    mVault->QueryLoggedInUserId(&me);
    EXPECT_EQ(me, Holder(L"Proj\\a.txt"));
    EXPECT_TRUE(f.mAction.mbRefreshNeeded);
    // The local copy is changed between the two runs, so that the check-in has new content to
    // store as version 2.
    WriteLocal(L"Proj\\a.txt", "b");
    Run({UnlockRec(Path(L"Proj\\a.txt"), L"%NameOfCurrentVault%", true)});
    EXPECT_EQ(0, Holder(L"Proj\\a.txt"));
    EXPECT_EQ(2, Version(L"Proj\\a.txt"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(CheckOutCommandsTest, BeforeAStateChangeTheUsersOwnCheckOutsSurviveOverSeveralFiles)
{
    AddFile(L"Proj\\a.txt", "a");
    AddFile(L"Proj\\b.txt", "b");
    CComPtr<IZemFile> a;
    mVault->LookUpFileByPath(CComBSTR(Path(L"Proj\\a.txt").c_str()), nullptr, &a);
    // a.txt is held by the user before the run, while b.txt is left for the run to check out. This
    // difference decides what the check-in may do.
    ASSERT_EQ(S_OK, a->CheckOutFile(0, 0, 0));
    // b first: the check-in of b must not be skipped for a, nor a's check-out undone.
    Select(L"Proj\\b.txt");
    Select(L"Proj\\a.txt");
    f.mRun.mbBeforeEvent = true;
    UiDriver ui;
    const std::wstring selected = L"%PathToSelectedFile%";
    // The first loop checks out b and meets a, already held, and the second checks both in. Only b
    // is really checked in, so a is still the user's and still at version 1, and the marks are
    // gone when the run ends.
    Run({CmdRec(4, L""), LockRec(selected), CmdRec(5, L""), CmdRec(4, L""), UnlockRec(selected, L"c", false),
         CmdRec(5, L"")});
    long me = 0;
    mVault->QueryLoggedInUserId(&me);
    EXPECT_EQ(me, Holder(L"Proj\\a.txt"));
    EXPECT_EQ(0, Holder(L"Proj\\b.txt"));
    EXPECT_EQ(1, Version(L"Proj\\a.txt"));
    EXPECT_TRUE(f.mRun.mKeptCheckedOut.empty());
    EXPECT_TRUE(ui.MessageBoxes().empty());

    // A new run starts without the marks of the last one.
    f.mRun.mKeptCheckedOut.insert(12345);
    Run({});
    EXPECT_TRUE(f.mRun.mKeptCheckedOut.empty());
}

// Only the user's own check-out is tolerated before a state change. One held by somebody else is
// still an error, and the holder stays the same.
TEST_F(CheckOutCommandsTest, BeforeAStateChangeAFileHeldElsewhereIsLocked)
{
    AddFile(L"Proj\\a.txt", "a");
    long other = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Other"), &other));
    // A second login is used so that Other can take the file while the fixture's own session keeps
    // its user.
    CComPtr<IZemVaultEx> second = Login();
    CComPtr<IZemVaultTesting> testing;
    second->QueryInterface(&testing);
    ASSERT_EQ(S_OK, testing->SetLoggedInUser(CComBSTR(L"Other")));
    CComPtr<IZemFile> seen;
    ASSERT_EQ(S_OK, second->LookUpFileByPath(CComBSTR(Path(L"Proj\\a.txt").c_str()), nullptr, &seen));
    ASSERT_EQ(S_OK, seen->CheckOutFile(0, 0, 0));

    f.mRun.mbBeforeEvent = true;
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    Run({LockRec(Path(L"Proj\\a.txt"))});
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error checking out file\nFile is locked.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(other, Holder(L"Proj\\a.txt"));
}
