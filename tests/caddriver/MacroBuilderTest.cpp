// The macro builder against the stand-in vault: tokens, placeholders, the dictionary code, the
// wrapping and the task's log.
#include "VaultFixture.h"
#include <MacroBuilder.h>
#include <ZemErrorCodes.h>
#include <comdef.h>
#include <fstream>
#include <sstream>

namespace
{
// A fixed clock, so that <Today> has a known value. SYSTEMTIME lists the day of the week before
// the day: {2024, 3, 4, 7, 9, 5, 3, 0} is Thursday, 7 March 2024, 09:05:03.
DATE seventhOfMarch2024()
{
    SYSTEMTIME time = {2024, 3, 4, 7, 9, 5, 3, 0};
    DATE date = 0;
    SystemTimeToVariantTime(&time, &date);
    return date;
}

// Each test gets a launched instance of the "Convert" task and one builder. A test writes values
// to the instance, prepares a script with prepared(), and where the per-file placeholders matter
// goes on with mvSetFile and msBuildMacro on the same builder.
class MacroBuilderTest : public VaultTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, since mVault is used right below. A failed
        // ASSERT in SetUp keeps the test's body from running.
        VaultTest::SetUp();
        CComPtr<IZemTaskSetup> setup;
        ASSERT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(L"Convert"), VARIANT_TRUE, &setup));
        ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert"), &mInstance));
        CComBSTR id;
        ASSERT_EQ(S_OK, mInstance->ReadInstanceId(&id));
        // Copied, because the BSTR is freed when SetUp returns.
        mInstanceId = id.m_str;
        mBuilder.mvSetClock(seventhOfMarch2024);
    }

    // The ASSERT leaves only this helper: the test is marked as failed but goes on.
    void setValue(const wchar_t *name, const _variant_t &value)
    {
        ASSERT_EQ(S_OK, mInstance->WriteInstanceValue(_bstr_t(name), value));
    }

    // Runs the first stage alone: "[Name]" and "{Name}" tokens are replaced, while "<Name>"
    // placeholders stay until msBuildMacro. The prepared script also stays in the builder, so a
    // test can ignore the returned text.
    CString prepared(const wchar_t *script)
    {
        mBuilder.mvPrepareRun(CComQIPtr<IZemVault5>(mVault), mInstance, _bstr_t(script));
        return mBuilder.msPreparedScript();
    }

    long variable(const wchar_t *name)
    {
        // EXPECT and not ASSERT, which needs a void function; a failed creation is reported and
        // gives the id 0.
        long id = 0;
        EXPECT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(name), 1, 0, &id));
        return id;
    }

    CComPtr<IZemTaskInstance> mInstance;
    std::wstring mInstanceId;
    MacroBuilder mBuilder;
};
} // namespace

// A token between quotes gives the inside of that literal, a bare one a complete literal with its
// own quotes. So "{Job}" and {Job} both end as the same expression, with the quotes of the value
// doubled.
TEST_F(MacroBuilderTest, TokenValuesBecomeTheInsideOfTheirLiteralOrAStringExpression)
{
    setValue(L"ErrorLogPath", L"Logs\\Errors");
    setValue(L"Quoted", L"say \"hi\"");
    // CR LF and a lone LF must both give a single vbLf, since a string literal cannot run over a
    // line end.
    setValue(L"TwoLines", L"a\r\nb");
    setValue(L"LoneFeed", L"a\nb");
    // A character outside ASCII closes the literal, is added as ChrW and opens the literal again.
    // As the accents stand first and last here, an empty literal is left at both ends.
    setValue(L"Accent", L"\u00e9t\u00e9");
    // The one number that does not appear as itself: 5 is written as the format's display text,
    // while the 7 of Count becomes "7".
    setValue(L"FileFormat", 5L);
    setValue(L"Count", 7L);
    setValue(L"Flag", _variant_t(true));
    long code = variable(L"Code");
    variable(L"Job");
    variable(L"Mark");
    // This value is set by the variable's id and the next two by name, matching the two token
    // forms {#id} and {Name}.
    ASSERT_EQ(S_OK, mInstance->WriteInstanceVariable(_variant_t(code), _variant_t(L"x = 1")));
    ASSERT_EQ(S_OK, mInstance->WriteInstanceVariable(_variant_t(L"Job"), _variant_t(L"\"raw\"")));
    ASSERT_EQ(S_OK, mInstance->WriteInstanceVariable(_variant_t(L"Mark"), _variant_t(L"<Path>[Count]{Job}")));
    // The vault assigns the id, so the token is put together at run time. The string must outlive
    // the table below, which keeps only its c_str().
    std::wstring codeToken = L"{#" + std::to_wstring(code) + L"}\r\nj = {Job}";

    // Edge cases among the scripts: a name without a value gives an empty text, an opening bracket
    // that is never closed stays, and of "[[Count]]" the doubled opening bracket goes with the
    // token while the second closing one remains. Tokens in script comments are replaced too.
    struct Case
    {
        const wchar_t *script;
        const wchar_t *expected;
    } cases[] = {
        {L"f = \"[ErrorLogPath]\"", L"f = \"Logs\\Errors\""},
        {L"q = \"[Quoted]\"", L"q = \"say \"\"hi\"\"\""},
        {L"t = \"[TwoLines]\"", L"t = \"a\"+vbLf+\"b\""},
        {L"t = \"[LoneFeed]\"", L"t = \"a\"+vbLf+\"b\""},
        {L"a = \"[Accent]\"", L"a = \"\" & ChrW(233) & \"t\" & ChrW(233) & \"\""},
        {L"m = \"[Missing]\"", L"m = \"\""},
        {L"f = \"[FileFormat]\"", L"f = \"Adobe PDF (*.pdf)\""},
        {L"n = CLng(\"[Count]\") : b = CBool(\"[Flag]\")", L"n = CLng(\"7\") : b = CBool(\"True\")"},
        {L"[[Count]] [Count]", L"\"7\"] \"7\""},
        {codeToken.c_str(), L"\"x = 1\"\r\nj = \"\"\"raw\"\"\""},
        {L"keep [Count] and [rest", L"keep \"7\" and [rest"},
        {L"' [Count] in a comment", L"' \"7\" in a comment"},
        {L"j = \"{Job}\" & {Job}", L"j = \"\"\"raw\"\"\" & \"\"\"raw\"\"\""},
        // A launch value keeps its markers from the later passes.
        {L"m = \"{Mark}\"",
         L"m = \"\" & ChrW(60) & \"Path>\" & ChrW(91) & \"Count]\" & ChrW(123) & \"Job}\""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.expected, prepared(c.script).GetString()) << c.script;
}

// A value holding an opening bracket is not read as the start of a token in any of its copies.
TEST_F(MacroBuilderTest, EveryCopyOfAValueStaysAsItIs)
{
    // If a filled value were scanned again, "[2025]" would be taken for a token without a value
    // and vanish. The "<" markers of an instance value stay as they are, unlike those of a launch
    // value, which become ChrW(60).
    setValue(L"OutputPath", L"<VaultPath>\\[2025]\\<Filename>");
    // With no closing bracket of its own, this value would join up with a "]" further down. The
    // scripts therefore have one in a later literal or in a comment.
    setValue(L"Open", L"[x");
    setValue(L"T1", L"a[b");
    struct Case
    {
        const wchar_t *script;
        const wchar_t *expected;
    } cases[] = {
        {L"a = \"[OutputPath]\"\r\nb = \"[OutputPath]\"",
         L"a = \"<VaultPath>\\[2025]\\<Filename>\"\r\nb = \"<VaultPath>\\[2025]\\<Filename>\""},
        {L"o = \"[Open]\"\r\np = \"[Open]\"\r\nq = \"]\"", L"o = \"[x\"\r\np = \"[x\"\r\nq = \"]\""},
        {L"x = \"[T1]\" & [T1] & \"[T1]\"\r\ny = 1 ' ]", L"x = \"a[b\" & \"a[b\" & \"a[b\"\r\ny = 1 ' ]"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.expected, prepared(c.script).GetString()) << c.script;
}

// A read that fails must not pass for a missing value, which would quietly give an empty text.
TEST_F(MacroBuilderTest, AFailingValueReadThrowsItsHResult)
{
    mTesting->FailOperation(CComBSTR(L"ReadInstanceValue"), E_ACCESSDENIED, 1);
    try
    {
        prepared(L"x = \"[Anything]\"");
        // Without this line a call that does not throw would let the test pass.
        FAIL() << "no exception";
    }
    catch (const _com_error &error)
    {
        EXPECT_EQ(E_ACCESSDENIED, error.Error());
    }
}

TEST_F(MacroBuilderTest, PlaceholdersAreFilledPerFileAndTheMacroIsWrapped)
{
    // A placeholder may also come from a value: <Path> is still in the prepared script and is
    // filled once the file is known.
    setValue(L"OutputPath", L"<Path>\\PDF\\");
    std::wstring part = WriteLocal(L"Parts\\br\u00e4cket.kdxprt", "part");
    // The returned text is not needed here; the call leaves the script in the builder for
    // msBuildMacro.
    prepared(L"o = \"[OutputPath]\"\n<Filepath>|<TaskInstanceGuid>|<Version>|<Today>|<Supported_2017KX>|<Supported_2018KX>|<SelCfgOrSheet>|<VaultPath>");
    // "Default" comes out as <SelCfgOrSheet> and the last argument, 3, as <Version>. The file id 4
    // and folder id 2 need not exist, because nothing here asks for the revision or the state.
    mBuilder.mvSetFile(_bstr_t(part.c_str()), L"Default", 4, 2, 3);

    std::wstring folder = mRoot + L"\\Parts";
    // A path is escaped as the inside of a literal, even where the script has no quotes around the
    // placeholder. The quotes here are therefore the ones that close and reopen the script's own.
    // The root is expected unchanged, which holds for a root in plain ASCII.
    std::wstring escapedPart = mRoot + L"\\Parts\\br\" & ChrW(228) & \"cket.kdxprt";
    // The wrapping is two comment lines before the script and one after it. The script does not
    // end in a line feed, so the one before the last line comes from the wrapping.
    std::wstring expected = L"' Please look at at ui_MacroFileAuthorized if you modify this macro.\n"
                            L"' Start Task Customization\n"
                            L"o = \"" + folder + L"\\PDF\\\"\n" + escapedPart + L"|" + mInstanceId +
                            L"|3|Mar 07 2024|True|True|Default|" + mRoot + L"\n' End Task Customization";
    EXPECT_STREQ(expected.c_str(), static_cast<const wchar_t *>(mBuilder.msBuildMacro(L"kx2019")));

    // Each flag is true from its own year on: 2016 gives neither, 2017 the first, 2018 both. The
    // year is found with or without the "kx" before it, and an empty version text supports
    // nothing.
    struct Version
    {
        const wchar_t *text;
        const wchar_t *flags;
    } versions[] = {{L"kx2016", L"False|False"}, {L"kx2017", L"True|False"}, {L"", L"False|False"},
                    {L"2018 SP1", L"True|True"}};
    for (const Version &v : versions)
    {
        prepared(L"<Supported_2017KX>|<Supported_2018KX>");
        std::wstring text = static_cast<const wchar_t *>(mBuilder.msBuildMacro(v.text));
        // The line feeds on both sides make the flags match as a whole line.
        EXPECT_NE(std::wstring::npos, text.find(std::wstring(L"\n") + v.flags + L"\n")) << v.text;
    }
}

TEST_F(MacroBuilderTest, TheDictionaryCodeHoldsEveryConfigurationsValues)
{
    long title = variable(L"Title");
    variable(L"Number");
    CComPtr<IZemFile> file = AddFile(L"Parts\\a.kdxprt", "part", false);
    long fileId = 0;
    file->FileId(&fileId);
    // The quotes in the second name must be doubled wherever the name is used as a key.
    SetConfigurations(fileId, {L"Default", L"Long \"one\""});
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_BatchValueUpdater, &utility));
    CComQIPtr<IZemBatchValueUpdater> updater(utility);
    // Only this one value is set. "Number", and both values of the second configuration, must
    // still get their entries, with an empty text.
    ASSERT_EQ(S_OK, updater->SetFileValue(fileId, title, CComVariant(L"Br\u00e4cket\r\n2"), CComBSTR(L"Default"), 0));
    SAFEARRAY *errors = nullptr;
    // SetFileValue only collects the change; CommitValues writes it. The array of errors belongs
    // to the caller, and SafeArrayDestroy accepts a null one.
    ASSERT_EQ(S_OK, updater->CommitValues(&errors, 0));
    SafeArrayDestroy(errors);
    ASSERT_EQ(S_OK, file->CheckInFile(0, nullptr, 0, 0));

    // The empty name between the two commas must be skipped and not give an entry without a name.
    setValue(L"UsedVariables", L"Title,,Number");
    prepared(L"<VarReplacerScript>");
    mBuilder.mvSetFile(_bstr_t((mRoot + L"\\Parts\\a.kdxprt").c_str()), L"", fileId, 0, 1);
    std::wstring text;
    // The exception is caught so that a failure shows its HRESULT in hexadecimal.
    try
    {
        text = static_cast<const wchar_t *>(mBuilder.msBuildMacro(L""));
    }
    catch (const _com_error &error)
    {
        FAIL() << std::hex << error.Error();
    }
    // For each configuration its dictionary comes first, then the variables in the order of
    // "UsedVariables". The line break is joined with " & vbLf & " here and with "+vbLf+" in token
    // values. Each line ends in a space, a line feed and then a carriage return, in that order.
    const wchar_t *expected =
        L"varDictionary.Add \"Default\", CreateObject(\"Scripting.Dictionary\") \n\r"
        L"varDictionary(\"Default\").Add \"Title\", \"Br\" & ChrW(228) & \"cket\" & vbLf & \"2\" \n\r"
        L"varDictionary(\"Default\").Add \"Number\", \"\" \n\r"
        L"varDictionary.Add \"Long \"\"one\"\"\", CreateObject(\"Scripting.Dictionary\") \n\r"
        L"varDictionary(\"Long \"\"one\"\"\").Add \"Title\", \"\" \n\r"
        L"varDictionary(\"Long \"\"one\"\"\").Add \"Number\", \"\" \n\r";
    EXPECT_NE(std::wstring::npos, text.find(expected)) << text;

    // Without "UsedVariables" no code is made.
    ASSERT_EQ(S_OK, mInstance->WriteInstanceValue(_bstr_t(L"UsedVariables"), _variant_t(L"")));
    // The parentheses make the empty replacement visible as "()" on a line of its own.
    prepared(L"(<VarReplacerScript>)");
    EXPECT_NE(std::wstring::npos, std::wstring(static_cast<const wchar_t *>(mBuilder.msBuildMacro(L""))).find(L"\n()\n"));
}

// A value's placeholders are filled per file, but not the dictionary code, and no filled text is
// filled again.
TEST_F(MacroBuilderTest, PlaceholdersAreFilledOnceAndTheDictionaryCodeOnlyWhereTheScriptAsksForIt)
{
    variable(L"Title");
    CComPtr<IZemFile> file = AddFile(L"Parts\\a.kdxprt", "part", false);
    long fileId = 0;
    file->FileId(&fileId);
    SetConfigurations(fileId, {L"Default"});
    ASSERT_EQ(S_OK, file->CheckInFile(0, nullptr, 0, 0));
    setValue(L"UsedVariables", L"Title");
    // A value that names the dictionary placeholder must not pull statements into the middle of a
    // string: its "<" is written as ChrW(60), so the later pass does not find it.
    setValue(L"OutputPath", L"<Path>\\<VarReplacerScript>\\<Filename>");
    // "c =" follows the placeholder directly, because the dictionary code brings its own line end.
    prepared(L"o = \"[OutputPath]\"\r\n<VarReplacerScript>c = \"<SelCfgOrSheet>\"");
    // The configuration's name looks like a placeholder. It must come out as "<Today>" and not as
    // a date.
    mBuilder.mvSetFile(_bstr_t((mRoot + L"\\Parts\\a.kdxprt").c_str()), L"<Today>", fileId, 0, 1);
    std::wstring text = static_cast<const wchar_t *>(mBuilder.msBuildMacro(L""));
    // In the first line <Path> is filled, while <Filename> comes out as written.
    const std::wstring expected[] = {
        L"\no = \"" + mRoot + L"\\Parts\\\" & ChrW(60) & \"VarReplacerScript>\\<Filename>\"\r\n",
        L"\r\nvarDictionary.Add \"Default\", CreateObject(\"Scripting.Dictionary\") \n\r"
        L"varDictionary(\"Default\").Add \"Title\", \"\" \n\rc = ",
        L"c = \"<Today>\"\n",
    };
    for (const std::wstring &line : expected)
        EXPECT_NE(std::wstring::npos, text.find(line)) << line << " in:\n" << text;
}

TEST_F(MacroBuilderTest, TheLogLiesBelowTheVaultRootAndKeepsItsLineEnds)
{
    // The instance has no "ErrorLogPath" value at all yet, so there is no error log and an entry
    // is dropped without an exception. An empty value, set next, is a different case: the log then
    // lies in the vault root.
    prepared(L"");
    EXPECT_STREQ(L"", mBuilder.msGetErrorLogPath().GetString());
    mBuilder.mvAppendErrorLog(L"nowhere");
    // The templates' own log has no folder then: it lies in the vault root.
    EXPECT_STREQ((mRoot + L"\\" + mInstanceId + L".log").c_str(), mBuilder.msGetMacroLogPath().GetString());

    setValue(L"ErrorLogPath", L"");
    prepared(L"");
    EXPECT_STREQ((mRoot + L"\\" + mInstanceId + L".log").c_str(), mBuilder.msGetErrorLogPath().GetString());

    setValue(L"ErrorLogPath", L"Logs\\Deep");
    prepared(L"");
    std::wstring log = mRoot + L"\\Logs\\Deep\\" + mInstanceId + L".log";
    ASSERT_STREQ(log.c_str(), mBuilder.msGetErrorLogPath().GetString());
    EXPECT_STREQ(log.c_str(), mBuilder.msGetMacroLogPath().GetString());
    // Nothing in this test creates Logs\Deep; the folders must be there once the entry is written.
    mBuilder.mvAppendErrorLog(L"first\n");
    // The lone line feed of "first" is stored as CR LF, and the CR LF here must not become CR CR
    // LF. "third" has no line end, so the next entry continues on its line.
    mBuilder.mvAppendErrorLog(L"second\r\nthird");
    mBuilder.mvLogVaultError(E_ZEM_FILE_NOT_FOUND, L"Check-in of x");
    mBuilder.mvLogVaultError(E_ZEM_FILE_NOT_FOUND, L"Check-in of y");
    mBuilder.mvAppendErrorLog(L"last");
    std::string bytes = ReadLocal(log);
    EXPECT_EQ(0u, bytes.find("first\r\nsecond\r\nthirdAn error occured: Check-in of x\r\n\t")) << bytes;
    EXPECT_EQ(std::string::npos, bytes.find("\r\r")) << bytes;
    // Each vault error ends its own line: the next entry starts on a new one.
    CComBSTR name, description;
    ASSERT_EQ(S_OK, mVault->DescribeErrorCode(E_ZEM_FILE_NOT_FOUND, &name, &description));
    std::wstring entry = std::wstring(L"\t") + name.m_str + L"\r\n\t" + description.m_str + L"\r\n";
    // Copying character by character works only for descriptions in plain ASCII.
    std::string narrow(entry.begin(), entry.end());
    EXPECT_NE(std::string::npos, bytes.find(narrow + "An error occured: Check-in of y\r\n")) << bytes;
    // The last entry must end the file: "last" has 4 bytes, so the match starts narrow.size() + 4
    // bytes before the end.
    EXPECT_EQ(bytes.size() - narrow.size() - 4, bytes.rfind(narrow + "last")) << bytes;
}

// A Windows error, which the vault does not describe, is logged with its number and the system's
// text of it, never dropped.
TEST_F(MacroBuilderTest, AWindowsErrorIsLoggedWithItsSystemText)
{
    setValue(L"ErrorLogPath", L"Logs");
    prepared(L"");
    std::wstring log = mRoot + L"\\Logs\\" + mInstanceId + L".log";
    // ERROR_SHARING_VIOLATION is 32, or 0x20, which HRESULT_FROM_WIN32 turns into 0x80070020.
    mBuilder.mvLogVaultError(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), L"Removing 'x'.");
    // The system's own text, as the platform words it.
    char system[256] = "";
    // Asked for at run time, since the wording depends on the system's language.
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves markers such as %1 in the text, as no arguments are
    // passed for them.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  ERROR_SHARING_VIOLATION, 0, system, sizeof(system), nullptr);
    ASSERT_NE(0u, length);
    std::string text(system);
    // System messages end in a line end of their own; it is cut off because the log adds exactly
    // one.
    text.erase(text.find_last_not_of("\r\n ") + 1);
    EXPECT_EQ("An error occured: Removing 'x'.\r\n\t0x80070020\r\n\t" + text + "\r\n", ReadLocal(log));
}

TEST_F(MacroBuilderTest, RevisionAndStateAreLookedUpOnlyWhenAPatternNeedsThem)
{
    CComPtr<IZemFile> file = AddFile(L"Parts\\r.kdxprt", "part");
    long fileId = 0, folderId = 0;
    file->FileId(&fileId);
    file->FileFolderId(&folderId);
    ASSERT_EQ(S_OK, file->SetRevision(_variant_t(1L), CComBSTR(L"B")));
    std::wstring path = mRoot + L"\\Parts\\r.kdxprt";

    // The script names both placeholders, but no "OutputPath" value does. That alone must not
    // cause a lookup.
    prepared(L"<Revision>|<WorkflowState>");
    // Cleared after the preparation, so that only the calls made by mvSetFile are counted.
    mTesting->ClearCallLog();
    mBuilder.mvSetFile(_bstr_t(path.c_str()), L"", fileId, folderId, 1);
    SAFEARRAY *calls = nullptr;
    mTesting->ReadCallLog(&calls);
    EXPECT_EQ(0u, calls->rgsabound[0].cElements);
    SafeArrayDestroy(calls);

    // Now the output path needs the revision, so mvSetFile looks it up, and the script's own
    // <Revision> becomes "B".
    setValue(L"OutputPath", L"<Revision>\\<Filename>");
    prepared(L"<Revision>");
    mBuilder.mvSetFile(_bstr_t(path.c_str()), L"", fileId, folderId, 1);
    EXPECT_NE(std::wstring::npos, std::wstring(static_cast<const wchar_t *>(mBuilder.msBuildMacro(L""))).find(L"\nB\n"));

    try
    {
        // "OutputPath" still asks for the revision, so the lookup is tried for a file the vault
        // does not have and ends in E_POINTER.
        mBuilder.mvSetFile(_bstr_t((mRoot + L"\\Parts\\none.kdxprt").c_str()), L"", 0, 0, 1);
        FAIL() << "no exception";
    }
    catch (const _com_error &error)
    {
        EXPECT_EQ(E_POINTER, error.Error());
    }
}
