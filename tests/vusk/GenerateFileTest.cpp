// The parameter file command: counter positions, template expansion, append, and the vault steps
// around an output in a vault folder.
#include <gtest/gtest.h>

#include "CmdGenerateFile.h"
#include "Variable.h"
#include "VaultCommandFixture.h"
#include "ui_driver.h"

namespace
{
class GenerateFileTest : public VaultCommandTest
{
protected:
    void SetUp() override
    {
        VaultCommandTest::SetUp();
        mLocal = mRoot + L"_out";
        CreateDirectoryW(mLocal.c_str(), nullptr);
        mTemplate = mLocal + L"\\template.txt";
        HANDLE h = CreateFileW(mTemplate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const char text[] = "vault=%NameOfCurrentVault%\r\nfile=%NameOfSelectedFile%\r\n";
        DWORD n = 0;
        WriteFile(h, text, sizeof text - 1, &n, nullptr);
        CloseHandle(h);
        mExpected = "vault=" + std::string(mName.begin(), mName.end()) + "\r\nfile=N/A\r\n";
    }
    void TearDown() override
    {
        RemoveTree(mLocal);
        VaultCommandTest::TearDown();
    }
    std::wstring mLocal, mTemplate;
    std::string mExpected;
};
} // namespace

TEST(GenerateFileCounter, GoesIntoTheFileNameOnly)
{
    const struct
    {
        const wchar_t *path, *expected;
    } cases[] = {
        {L"C:\\dir\\out.txt", L"C:\\dir\\out0.txt"},
        {L"C:\\dir\\name", L"C:\\dir\\0name"},
        {L"C:\\d.x\\name", L"C:\\d.x\\0name"},
        {L"name", L"0name"},
        {L"a.b.c", L"a.b0.c"},
        {L"C:\\dir\\.cfg", L"C:\\dir\\0.cfg"},
    };
    for (const auto &c : cases) {
        ActionData run;
        CString path = c.path;
        CmdGenerateFile::mvInsertCounter(path, run);
        EXPECT_STREQ(c.expected, path.GetString()) << c.path;
        EXPECT_EQ(1, run.miRunCounter);
    }
}

TEST_F(GenerateFileTest, CountersOfOneRunAndTheAssignedVariable)
{
    f.mvAddVariable(L"Out", 116, L"");
    UiDriver ui;
    std::wstring out = mLocal + L"\\name.ext";
    Run({GenerateRec(out, mTemplate, L"Out", true, false), GenerateRec(out, mTemplate, L"Out", true, false)});
    EXPECT_EQ(mExpected, ReadLocal(mLocal + L"\\name0.ext"));
    EXPECT_EQ(mExpected, ReadLocal(mLocal + L"\\name1.ext"));
    EXPECT_STREQ((mLocal + L"\\name1.ext").c_str(), f.mAction.mVariables.GetHead()->moGetValue().GetString());
    EXPECT_TRUE(f.mAction.mbRefreshNeeded);
    // A new run counts from 0 again.
    ActionData fresh;
    EXPECT_EQ(0, fresh.miRunCounter);
}

TEST_F(GenerateFileTest, AppendKeepsTheContentAndReplaceDoesNot)
{
    std::wstring out = mLocal + L"\\out.txt";
    HANDLE h = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, "old\r\n", 5, &n, nullptr);
    CloseHandle(h);
    UiDriver ui;
    Run({GenerateRec(out, mTemplate, L"", false, true)});
    EXPECT_EQ("old\r\n" + mExpected, ReadLocal(out));
    Run({GenerateRec(out, mTemplate, L"", false, false)});
    EXPECT_EQ(mExpected, ReadLocal(out));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(GenerateFileTest, AMissingTemplateSaysSoAndWritesNothing)
{
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    Run({GenerateRec(mLocal + L"\\out.txt", mLocal + L"\\none.txt", L"", false, false)});
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error generating parameter file.\n\n"));
    EXPECT_GT(ui.MessageBoxes()[0].text.size(), wcslen(L"Error generating parameter file.\n\n"));
    EXPECT_FALSE(Exists(mLocal + L"\\out.txt"));
}

TEST_F(GenerateFileTest, ANewOutputInAVaultFolderIsAddedAndCheckedIn)
{
    Folder(L"Params");
    UiDriver ui;
    Run({GenerateRec(Path(L"Params\\p.txt"), mTemplate, L"", false, false)});
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(Path(L"Params\\p.txt").c_str()), nullptr, &file));
    long holder = -1;
    file->CheckedOutByUser(&holder);
    EXPECT_EQ(0, holder);
    EXPECT_EQ(mExpected, ReadLocal(Path(L"Params\\p.txt")));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(GenerateFileTest, AnOutputInTheVaultIsCheckedOutAndInAgain)
{
    AddFile(L"Params\\p.txt", "old");
    UiDriver ui;
    Run({GenerateRec(Path(L"Params\\p.txt"), mTemplate, L"", false, false)});
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(Path(L"Params\\p.txt").c_str()), nullptr, &file));
    long holder = -1, version = 0;
    file->CheckedOutByUser(&holder);
    file->CurrentVersion(&version);
    EXPECT_EQ(0, holder);
    EXPECT_EQ(2, version);
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(GenerateFileTest, AnOutputCheckedOutOnAnotherComputerStopsTheCommand)
{
    AddFile(L"Params\\p.txt", "old");
    CComPtr<IZemVaultEx> there = Login();
    CComPtr<IZemVaultTesting> testing;
    there->QueryInterface(&testing);
    ASSERT_EQ(S_OK, testing->SetComputerName(CComBSTR(L"ELSEWHERE")));
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, there->LookUpFileByPath(CComBSTR(Path(L"Params\\p.txt").c_str()), nullptr, &file));
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));

    UiDriver ui;
    ui.OnMessageBox(IDOK);
    Run({GenerateRec(Path(L"Params\\p.txt"), mTemplate, L"", false, false)});
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error generating parameter file.\n\n The file '" + Path(L"Params\\p.txt") +
                  L"' is checked out by someone else or in a different folder.",
              ui.MessageBoxes()[0].text);
    EXPECT_EQ("old", ReadLocal(Path(L"Params\\p.txt")));
}

// A template kept in the vault is brought up to date before it is read, unless the user has it
// checked out here: then the local copy is the one being worked on.
TEST_F(GenerateFileTest, ATemplateInTheVaultIsReadAtItsLatestVersion)
{
    const std::string vaultText = "from the vault %NameOfCurrentVault%\r\n";
    AddFile(L"Templates\\t.txt", vaultText);
    const std::wstring templ = Path(L"Templates\\t.txt"), out = mLocal + L"\\p.txt";
    auto writeLocal = [&](const std::string &text) {
        HANDLE h = CreateFileW(templ.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
        CloseHandle(h);
    };
    SetFileAttributesW(templ.c_str(), FILE_ATTRIBUTE_NORMAL);
    writeLocal("stale\r\n");
    UiDriver ui;
    Run({GenerateRec(out, templ, L"", false, false)});
    const std::string vault(mName.begin(), mName.end());
    EXPECT_EQ("from the vault " + vault + "\r\n", ReadLocal(out));

    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(templ.c_str()), nullptr, &file));
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    writeLocal("mine %NameOfCurrentVault%\r\n");
    Run({GenerateRec(out, templ, L"", false, false)});
    EXPECT_EQ("mine " + vault + "\r\n", ReadLocal(out));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}
