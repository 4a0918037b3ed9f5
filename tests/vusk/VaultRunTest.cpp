// Runs and expansions that ask the stand-in vault: the current file's standard variables, serial
// numbers, the configurations loop and the jump on a vault path.
#include "RunFixture.h"
#include "VarHandler.h"
#include "VaultFixture.h"

namespace
{
// Gives each test a vault with Proj\a.txt in it and a run in which that file is the one selected.
// The id, name, flag and folder go into parallel lists and must keep the same position.
class VaultRunTest : public VaultTest
{
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        mFile = AddFile(L"Proj\\a.txt", "a").p;
        // A fatal failure in SetUp keeps the test's body from running, so the tests may use mFile
        // unchecked.
        ASSERT_TRUE(mFile);
        long fileId = 0, folderId = 0;
        mFile->FileId(&fileId);
        Folder(L"Proj")->FolderId(&folderId);
        f.mNames.AddTail(L"a.txt");
        f.mFileIds.AddTail(fileId);
        f.mFlags.AddTail(true);
        f.mFolderIds.AddTail(folderId);
        f.mRun.mlFolderId = folderId;
        f.mRun.mpVault = mVault;
        // After the lists are filled, as the current file is taken from them.
        f.mRun.mvRewindFiles();
    }
    std::wstring Expand(const wchar_t *text)
    {
        // Each call makes a new handler, so nothing that a handler holds passes from one expansion
        // to the next.
        return VarHandler(f.mRun).moExpandVariables(text, false).GetString();
    }

    CComPtr<IZemFile> mFile;
    RunFixture f;
};
} // namespace

TEST_F(VaultRunTest, StandardVariablesOfTheCurrentFile)
{
    CComBSTR name, root;
    // The vault's name and root are asked of the vault, so the expectations do not depend on how
    // the fixture names them.
    mVault->QueryVaultName(&name);
    mVault->QueryRootPath(&root);
    std::wstring folder = mRoot + L"\\Proj";
    const struct
    {
        const wchar_t *text;
        std::wstring expected;
    } cases[] = {
        {L"%NameOfSelectedFile%", L"a.txt"},
        {L"%CurrentVersionOfFile%", L"1"},
        {L"%NameOfCurrentVault%", std::wstring(name)},
        {L"%RootFolderPath%", std::wstring(root)},
        {L"%NameOfCurrentFolder%", L"Proj"},
        {L"%DirOfSelectedFile%", folder},
        {L"%PathToSelectedFile%", folder + L"\\a.txt"},
    };
    // Compared without regard to case, as Windows treats paths.
    for (const auto &c : cases)
        EXPECT_EQ(0, lstrcmpiW(c.expected.c_str(), Expand(c.text).c_str())) << c.text << " -> " << Expand(c.text);
    // The first space is at index 8: the date before the time has eight characters.
    EXPECT_EQ(8u, Expand(L"%TimeFileModified%").find(L' '));
}

TEST_F(VaultRunTest, SerialNumbersAreTakenAndReused)
{
    ASSERT_EQ(S_OK, mAdmin->CreateSerialNumber(CComBSTR(L"Gen"), CComBSTR(L"S-"), 3, 1));
    VarHandler handler(f.mRun);
    std::wstring first = handler.moExpandVariables(L"%SerialNumber(Gen)%", false).GetString();
    std::wstring second = handler.moExpandVariables(L"%SerialNumber(Gen)%", false).GetString();
    // Each plain reference takes a new number, while the reuse below must return the one taken
    // last.
    EXPECT_NE(first, second);
    EXPECT_EQ(second, std::wstring(handler.moExpandVariables(L"%ReuseSerialNumber(Gen)%", false).GetString()));
    // In a new run the first reuse takes a new number.
    RunFixture other;
    // The same vault and generator, so the run's own memory of the last number is what differs.
    other.mRun.mpVault = mVault;
    std::wstring third = VarHandler(other.mRun).moExpandVariables(L"%ReuseSerialNumber(Gen)%", false).GetString();
    EXPECT_NE(second, third);
    // N/A would also differ from the second number, so it has to be excluded separately.
    EXPECT_NE(L"N/A", third);
}

TEST_F(VaultRunTest, ConfigurationsLoopRunsForEachAndRestoresTheConfiguration)
{
    SAFEARRAY *names = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG i = 0;
    SafeArrayPutElement(names, &i, CComBSTR(L"A"));
    i = 1;
    // SafeArrayPutElement stores a copy of the string, so the temporary may go at once; the array
    // stays the test's own and is destroyed after the call.
    SafeArrayPutElement(names, &i, CComBSTR(L"B"));
    long fileId = 0;
    mFile->FileId(&fileId);
    ASSERT_EQ(S_OK, mAdmin->SetFileConfigurations(fileId, names));
    SafeArrayDestroy(names);
    // A value that no configuration of the file has, so the trace after the loop shows whether it
    // was put back.
    f.mRun.msCurrentConfig = L"before";
    // Record 20 opens the loop and 21 closes it. A trace entry reads text:file:configuration, so
    // the body appears once with A and once with B.
    f.mvAdd(CmdRec(20, L""));
    f.mvTrace(L"body");
    f.mvAdd(CmdRec(21, L""));
    f.mvTrace(L"after");
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ((std::vector<std::wstring>{L"body:a.txt:A", L"body:a.txt:B", L"after:a.txt:before"}), f.mTrace);
}

TEST_F(VaultRunTest, JumpWhenThePathIsInTheVault)
{
    const struct
    {
        std::wstring path;
        bool jumps;
    } cases[] = {{mRoot + L"\\Proj\\a.txt", true}, {mRoot + L"\\Proj", true}, {L"C:\\elsewhere\\a.txt", false}};
    for (const auto &c : cases) {
        RunFixture g;
        g.mRun.mpVault = mVault;
        // Jumps to the label T, which is record 2 below, when the path is in the vault. The trace
        // between the two is skipped by a jump, so an empty trace means that it jumped; a folder's
        // path counts as well as a file's.
        g.mvAdd(CmdRec(8, L"", I32(6) + Str(L"T") + Str(c.path) + Str(L"") + I32(0)));
        g.mvTrace(L"no");
        g.mvAdd(CmdRec(2, L"T"));
        g.mbRun();
        EXPECT_EQ(c.jumps, g.mTrace.empty()) << c.path;
    }
}

TEST(CardValueText, ByTypeWithTwoDigitExponents)
{
    // Doubles get six significant digits and an exponent of at least two: 1234567 becomes
    // 1.23457e+06, while 1e+100 keeps its three. An empty variant gives an empty text, and a short
    // falls outside the known types although a long is accepted.
    const struct
    {
        CComVariant value;
        const wchar_t *expected;
    } cases[] = {
        {CComVariant(1234567.0), L"1.23457e+06"},
        {CComVariant(0.000012345), L"1.2345e-05"},
        {CComVariant(1e100), L"1e+100"},
        {CComVariant(2.5), L"2.5"},
        {CComVariant(42L), L"42"},
        {CComVariant(L"x y"), L"x y"},
        {CComVariant(), L""},
        {CComVariant(short(3)), L"Unknown format"},
    };
    for (const auto &c : cases) {
        CComVariant v = c.value;
        EXPECT_STREQ(c.expected, goCardValueText(v).GetString());
    }
}
