// The convert template, built by the macro builder for a task of the stand-in vault and run in the
// stand-in application, judged by what it leaves: the outputs, the log, the application's export
// options and its open documents.
#include "OwnProcess.h"
#include "ScriptTemplate.h"
#include "VaultFixture.h"
#include <KXManager.h>
#include <KrdxPtr.h>
#include <MacroBuilder.h>
#include <VbaString.h>
#include <comdef.h>

namespace
{
// Caps each wait at 20 ms: the driver's 1000 ms poll takes 20, a wait of 5 stays 5. A wait that
// times out reports false, as an uncapped one would.
class ShortSleeper : public Sleeper
{
public:
    void mvSleep(DWORD milliseconds) override { Sleep(milliseconds > 20 ? 20 : milliseconds); }
    bool mbWaitForEvent(HANDLE event, DWORD milliseconds) override
    {
        return WaitForSingleObject(event, milliseconds > 20 ? 20 : milliseconds) == WAIT_OBJECT_0;
    }
};

constexpr char kWheel[] = "KRDX document 1\ntype part\nconfiguration \"Default\"\n";
constexpr char kCar[] = "KRDX document 1\ntype assembly\nconfiguration \"Default\"\ncomponent wheel\ncomponent axle\n";
// The version differs from the 5 that a test asks for, so an option left behind by the macro shows
// up. The whole text is compared, so a lost second line shows up as well.
constexpr wchar_t kOptionsBefore[] = L"Dxf_Version=3\nKept=yes\n";

class ConvertTemplateTest : public VaultTest
{
protected:
    // The application is stopped before the vault fixture is torn down. Tests that stop it
    // themselves leave no application attached, and the check skips them.
    void TearDown() override
    {
        if (mManager.mpGetApp())
            mManager.mlStop(true, S_OK);
        VaultTest::TearDown();
    }

    // Builds the convert macro of each file with these task values and runs it in one application.
    void convert(std::vector<std::pair<const wchar_t *, _variant_t>> values, std::vector<std::wstring> files,
                 const wchar_t *failingCall = nullptr)
    {
        CComPtr<IZemTaskSetup> setup;
        ASSERT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(L"Convert"), VARIANT_TRUE, &setup));
        // The defaults go in front, so a caller's own OutputPath is written after the default one.
        // With [2025] as the folder, the setup is first given Out and then [2025].
        values.insert(values.begin(), {{L"ErrorLogPath", L"Logs"}, {L"OutputPath", L"<VaultPath>\\Out\\<Filename>"}});
        for (auto &value : values)
            ASSERT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(value.first), value.second));
        CComPtr<IZemTaskInstance> instance;
        ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert"), &instance));
        CComBSTR id;
        instance->ReadInstanceId(&id);
        // The log is named after the task instance, so each convert() call has a log path of its
        // own and log() reads that of the latest call.
        mLog = mRoot + L"\\Logs\\" + id.m_str + L".log";
        mBuilder.mvPrepareRun(CComQIPtr<IZemVault5>(mVault), instance, _bstr_t(scriptTemplate(209).c_str()));

        ASSERT_EQ(S_OK, mManager.mlStart());
        IKrdx *app = mManager.mpGetApp();
        // Set before any macro runs, as the baseline that exportOptions() is compared with
        // afterwards.
        ASSERT_EQ(S_OK, app->put_ExportOptions(_bstr_t(kOptionsBefore)));
        if (failingCall)
        {
            IKrdxTestingPtr testing;
            ASSERT_EQ(S_OK, app->QueryInterface(__uuidof(IKrdxTesting), reinterpret_cast<void **>(&testing)));
            // The fault is set in this running application, after its start, so the start itself
            // is not affected.
            testing->FailCall(_bstr_t(failingCall), E_ACCESSDENIED);
        }
        // Only the base version goes into the macro; the other two texts are there because the
        // call returns all three.
        _bstr_t base, current, hotFixes;
        ASSERT_EQ(S_OK, app->AppVersionTexts(base.GetAddress(), current.GetAddress(), hotFixes.GetAddress()));
        for (const std::wstring &file : files)
        {
            // The builder keeps the file set here, so a later msBuildMacro call builds the macro
            // for the last file again.
            mBuilder.mvSetFile(_bstr_t((mRoot + L"\\" + file).c_str()), L"", 0, 0, 1);
            mManager.mvExecuteMacro(mBuilder.msBuildMacro(base));
        }
    }

    std::wstring exportOptions()
    {
        // An empty _bstr_t can convert to a null pointer, from which a std::wstring must not be
        // built; hence the length check.
        _bstr_t options;
        mManager.mpGetApp()->get_ExportOptions(options.GetAddress());
        return options.length() ? static_cast<const wchar_t *>(options) : L"";
    }

    bool anyDocumentOpen()
    {
        IKrdxDocumentPtr first;
        mManager.mpGetApp()->AppFirstDocument(&first);
        return first != nullptr;
    }

    // A missing log reads as empty, so comparing with "" accepts a run that wrote no log at all.
    std::string log() { return GetFileAttributesW(mLog.c_str()) == INVALID_FILE_ATTRIBUTES ? "" : ReadLocal(mLog); }

    bool exists(const std::wstring &relative)
    {
        return GetFileAttributesW((mRoot + L"\\" + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // Declared before the manager, which is built with it: members are destroyed in reverse order,
    // so the sleeper outlives the manager.
    ShortSleeper mSleeper;
    KXManager mManager{mSleeper};
    MacroBuilder mBuilder;
    std::wstring mLog;
};
} // namespace

TEST_F(ConvertTemplateTest, AnAssemblyAndItsVirtualComponentsAreConvertedClosedAndTheirOptionsRestored)
{
    WriteLocal(L"Asm\\car.kdxasm", kCar);
    WriteLocal(L"Asm\\wheel.kdxprt", kWheel);
    WriteLocal(L"Asm\\axle.kdxprt", kWheel);
    convert({{L"FileFormat", 8L}, {L"Dxf_Version", L"5"}}, {L"Asm\\car.kdxasm"});
    for (const wchar_t *output : {L"Out\\car.dxf", L"Out\\wheel.dxf", L"Out\\axle.dxf"})
        EXPECT_TRUE(exists(output)) << output;
    // Looks into a component's output rather than the assembly's, to show that the task's option
    // also reaches the components.
    EXPECT_NE(std::string::npos, ReadLocal(mRoot + L"\\Out\\axle.dxf").find("Option: Dxf_Version=5"));
    EXPECT_EQ(kOptionsBefore, exportOptions());
    EXPECT_FALSE(anyDocumentOpen());
    EXPECT_EQ("", log());
}

TEST_F(ConvertTemplateTest, AnErrorInsideTheConversionStillRestoresTheOptionsAndClosesTheDocument)
{
    WriteLocal(L"Asm\\car.kdxasm", kCar);
    WriteLocal(L"Asm\\wheel.kdxprt", kWheel);
    WriteLocal(L"Asm\\axle.kdxprt", kWheel);
    // SaveAs is made to fail, so the error comes up in the middle of the conversion, with the
    // document open and the options possibly changed.
    convert({{L"FileFormat", 8L}}, {L"Asm\\car.kdxasm"}, L"SaveAs");
    EXPECT_EQ(kOptionsBefore, exportOptions());
    EXPECT_FALSE(anyDocumentOpen());
    EXPECT_NE(std::string::npos, log().find("Error while converting file '")) << log();
}

TEST_F(ConvertTemplateTest, ASecondOutputPathWritesASecondCopy)
{
    WriteLocal(L"Parts\\wheel.kdxprt", kWheel);
    // The second pattern gives wheel-kdxprt: <Extension> is the source file's extension without
    // its dot, and the output's .pdf is added after it.
    convert({{L"FileFormat", 5L}, {L"OutputPath2", L"<VaultPath>\\Copies\\<Filename>-<Extension>"}},
            {L"Parts\\wheel.kdxprt"});
    EXPECT_TRUE(exists(L"Out\\wheel.pdf"));
    EXPECT_TRUE(exists(L"Copies\\wheel-kdxprt.pdf"));
    EXPECT_EQ("", log());
}

// The template names its output folder twice, for the PDF and for the 3D PDF: brackets in the
// folder reach both.
TEST_F(ConvertTemplateTest, AnOutputFolderWithBracketsReachesThePdfAndThe3DPdf)
{
    // Format 5 writes the PDF and 1 the 3D PDF, both as wheel.pdf. "[x" tries a bracket that is
    // never closed.
    struct Case
    {
        long format;
        const wchar_t *folder;
    } cases[] = {{5L, L"[2025]"}, {1L, L"[2025]"}, {1L, L"[x"}};
    WriteLocal(L"Parts\\wheel.kdxprt", kWheel);
    for (const Case &c : cases)
    {
        std::wstring pattern = L"<VaultPath>\\" + std::wstring(c.folder) + L"\\<Filename>";
        EXPECT_NO_THROW(convert({{L"FileFormat", c.format}, {L"OutputPath", pattern.c_str()}}, {L"Parts\\wheel.kdxprt"}))
            << c.format << " " << c.folder;
        EXPECT_TRUE(exists(std::wstring(c.folder) + L"\\wheel.pdf")) << c.format << " " << c.folder;
        EXPECT_EQ("", log()) << c.format << " " << c.folder;
        // Both formats use [2025], so without this removal the first case's wheel.pdf would
        // satisfy the second case's check.
        RemoveTree(mRoot + L"\\" + c.folder);
        mManager.mlStop(true, S_OK);
        DeleteFileW(mLog.c_str());
    }
}

TEST_F(ConvertTemplateTest, AnOutputOutsideTheVaultRootIsRefusedAndLogged)
{
    WriteLocal(L"Parts\\wheel.kdxprt", kWheel);
    // With a root of C:\T\v1 the name is v1-outside and the pattern resolves to C:\T\v1-outside:
    // one ".." undoes Out, the next leaves the root. The folder's path begins with the root's own
    // text, so a bare prefix comparison would take it for inside.
    const std::wstring outsideName = mRoot.substr(mRoot.rfind(L'\\') + 1) + L"-outside";
    const std::wstring outside = mRoot.substr(0, mRoot.rfind(L'\\') + 1) + outsideName;
    const std::wstring pattern = L"<VaultPath>\\Out\\..\\..\\" + outsideName + L"\\<Filename>";
    convert({{L"FileFormat", 5L}, {L"OutputPath", pattern.c_str()}}, {L"Parts\\wheel.kdxprt"});
    // Checked before the clean-up below, which would remove the evidence.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(outside.c_str()));
    RemoveTree(outside);
    std::string expected = "\\" + std::string(outsideName.begin(), outsideName.end()) +
                           "\\wheel.pdf' lies outside the vault's root folder";
    EXPECT_NE(std::string::npos, log().find(expected)) << log();
}

TEST_F(ConvertTemplateTest, EachKindOf3DPdfFailureIsLoggedWithItsOwnText)
{
    struct Case
    {
        const wchar_t *theme;
        const wchar_t *blockedOutput;  // a folder in the output's place makes its writing fail
        const char *logged;
    } cases[] = {
        {L"<VaultPath>\\Themes\\none.kdxtheme", nullptr, "The 3D PDF theme '"},
        {L"", L"Out\\wheel.pdf", "Failed to publish the 3D PDF '"},
        {L"", L"Copies\\wheel.pdf", "Failed to publish the second 3D PDF '"},
    };
    WriteLocal(L"Parts\\wheel.kdxprt", kWheel);
    for (const Case &c : cases)
    {
        // Writing a file named "inside" creates a folder called wheel.pdf, and no file can be
        // written under that name.
        if (c.blockedOutput)
            WriteLocal(std::wstring(c.blockedOutput) + L"\\inside", "");
        convert({{L"FileFormat", 1L},
                 {L"OutputPath2", L"<VaultPath>\\Copies\\<Filename>"},
                 {L"Part3DPDFThemePath", c.theme}},
                {L"Parts\\wheel.kdxprt"});
        std::string text = log();
        EXPECT_NE(std::string::npos, text.find(c.logged)) << c.logged << " in: " << text;
        // The folder must go before the next case: left at Out\wheel.pdf, it would make the first
        // output fail where only the second should.
        if (c.blockedOutput)
            RemoveTree(mRoot + L"\\" + c.blockedOutput);
        mManager.mlStop(true, S_OK);
        DeleteFileW(mLog.c_str());
    }
}

TEST_F(ConvertTemplateTest, ADrawingGivesOneFileOfAllChosenSheetsOrOneFilePerSheet)
{
    WriteLocal(L"Drawings\\c.kdxdrw", "KRDX document 1\ntype drawing\nsheet \"Sheet1\" A3\nsheet \"Sheet2\" A4\n");
    struct Case
    {
        long fileSheets;
        // <Configuration> becomes "All" for the joint file and the sheet's name for single ones.
        // In a PDF, /Count in the page tree gives the number of pages.
        std::vector<std::pair<const wchar_t *, const char *>> pages;  // each output and its pages
    } cases[] = {
        {2, {{L"Out\\c-All.pdf", "/Count 2"}}},
        {4, {{L"Out\\c-Sheet1.pdf", "/Count 1"}, {L"Out\\c-Sheet2.pdf", "/Count 1"}}},
    };
    for (const Case &c : cases)
    {
        convert({{L"FileFormat", 5L},
                 {L"OutputPath", L"<VaultPath>\\Out\\<Filename>-<Configuration>"},
                 {L"FileSheets", c.fileSheets},
                 {L"OutputSheets", 2L}},
                {L"Drawings\\c.kdxdrw"});
        for (const auto &output : c.pages)
            EXPECT_NE(std::string::npos, ReadLocal(mRoot + L"\\" + output.first).find(output.second)) << c.fileSheets;
        EXPECT_EQ(kOptionsBefore, exportOptions());
        mManager.mlStop(true, S_OK);
    }
    // The page counts are the same for both single files; the sheet's name shows that the second
    // file holds the second sheet.
    EXPECT_NE(std::string::npos, ReadLocal(mRoot + L"\\Out\\c-Sheet2.pdf").find("(Sheet: Sheet2)"));
}

// The switch is read once per process: this case runs in a process of its own.
TEST_F(ConvertTemplateTest, DISABLED_WithTheUnicodeSwitchOffAccentsAreWrittenLiterallyAndArriveUnchanged)
{
    const wchar_t key[] = L"Software\\Kadrix\\Applications\\Malvetta EnterpriseHarnock";
    HKEY switchKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &switchKey,
                                             nullptr));
    DWORD off = 0;
    RegSetValueExW(switchKey, L"NewUnicodeSupport", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&off), sizeof off);
    // This first call fixes the answer for the process, so the value can be deleted right away.
    // The assertion waits until after the deletion, so that a failure leaves no switch behind for
    // other tests.
    bool on = gbNewUnicodeSupport();
    RegDeleteValueW(switchKey, L"NewUnicodeSupport");
    RegCloseKey(switchKey);
    ASSERT_FALSE(on);

    WriteLocal(L"Parts\\wheel.kdxprt", kWheel);
    // é stays literal in the macro; the euro sign, above 255, still becomes a ChrW call.
    convert({{L"FileFormat", 5L}, {L"OutputPath", L"<VaultPath>\\Out\\\u00e9t\u00e9 \u20ac\\<Filename>"}},
            {L"Parts\\wheel.kdxprt"});
    EXPECT_TRUE(exists(L"Out\\\u00e9t\u00e9 \u20ac\\wheel.pdf"));
    EXPECT_EQ("", log());
    // Builds the macro again for the file set last and looks at its text: é (233) stands as
    // itself, while the euro sign closes the literal and follows as ChrW(8364).
    EXPECT_NE(std::wstring::npos, std::wstring(mBuilder.msBuildMacro(L"kx2025")).find(L"\\Out\\\u00e9t\u00e9 \" & ChrW(8364) & \""));
}

TEST(ConvertTemplateUnicodeTest, WithTheUnicodeSwitchOffAccentsAreWrittenLiterallyAndArriveUnchanged)
{
    // The filter must match the disabled test's full name, so rename both together.
    EXPECT_EQ(0u, glRunTestInOwnProcess(
                      L"ConvertTemplateTest.DISABLED_WithTheUnicodeSwitchOffAccentsAreWrittenLiterallyAndArriveUnchanged"));
}
