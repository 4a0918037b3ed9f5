// "FileCardData" and the card values of outputs, and the failures of the output pass.
#include "TaskVaultFixture.h"
#include <CheckInCallback.h>
#include <algorithm>

namespace
{
class ZemManagerCardsTest : public TaskVaultTest
{
};
} // namespace

TEST(FileCardDataTest, ParsingTable)
{
    // Note and note differ in case alone and have the ids 1 and 2, so the row with both names
    // shows that the lookup respects case.
    const ZemManager::CardVariableIds ids = {{L"Note", 1}, {L"note", 2}, {L"Source", 3}};
    // A line is name;kind;rest. The rest keeps its own semicolons, as in a;b;c. An unknown or
    // empty name drops the line, and so does a line without any semicolon, yet "Note;" is kept
    // with kind 0. The kind is read as a decimal number: 08 gives 8, abc gives 0 and -3 stays -3.
    // Under kind 100 the rest names a source variable, so Source becomes sourceId 3 with an empty
    // text, while source and an empty rest match no id and drop the line.
    const struct
    {
        const wchar_t *text;
        std::vector<ZemManager::CardMapping> expected;
    } cases[] = {
        {L"", {}},
        {L"Note;8;a;b;c\n", {{1, 0, 8, L"a;b;c"}}},
        {L"note;08;x\n\n\nNote;1;\n", {{2, 0, 8, L"x"}, {1, 0, 1, L""}}},
        {L"Note\nUnknown;8;x\n;8;x\n", {}},
        {L"Note;\n", {{1, 0, 0, L""}}},
        {L"Note;abc;x\nNote; -3;\n", {{1, 0, 0, L""}, {1, 0, -3, L""}}},
        {L"Note;100;Source\nNote;100;source\nNote;100;\n", {{1, 3, 100, L""}}},
        {L"Note;9;last line without end", {{1, 0, 9, L""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        auto mappings = ZemManager::gvParseFileCardData(c.text, ids);
        ASSERT_EQ(c.expected.size(), mappings.size());
        for (size_t i = 0; i < mappings.size(); ++i) {
            EXPECT_EQ(c.expected[i].destinationId, mappings[i].destinationId);
            EXPECT_EQ(c.expected[i].sourceId, mappings[i].sourceId);
            EXPECT_EQ(c.expected[i].kind, mappings[i].kind);
            EXPECT_STREQ(c.expected[i].text, mappings[i].text);
        }
    }
}

TEST(FileCardDataTest, ValuesOfTheKinds)
{
    ZemManager::File source, output;
    source.path = L"C:\\V\\Parts\\a.kdxprt";
    source.revision = L"B";
    source.workflowState = L"In Work";
    source.latestRevision = L"C";
    source.listedVersion = 4;
    output.label = L"Long";
    // Kind 5 is the version: 0 and 0xFFFFFFFF fall back to listedVersion, 4 here, and another
    // number such as 7 is used as it stands. Kind 2 is the source path without its last part. Kind
    // 3 takes the label of the output and kind 8 the text of the mapping; the remaining rows copy
    // a field of the source.
    const struct { long kind; unsigned long version; CComVariant expected; } cases[] = {
        {1, 0, CComVariant(L"C:\\V\\Parts\\a.kdxprt")}, {2, 0, CComVariant(L"C:\\V\\Parts")},
        {3, 0, CComVariant(L"Long")}, {4, 0, CComVariant(L"B")}, {5, 0, CComVariant(4L)},
        {5, 0xFFFFFFFF, CComVariant(4L)}, {5, 7, CComVariant(7L)}, {6, 0, CComVariant(L"In Work")},
        {8, 0, CComVariant(L"free")}, {9, 0, CComVariant(L"C")},
    };
    for (const auto &c : cases) {
        source.version = c.version;
        ZemManager::CardMapping mapping{1, 0, c.kind, L"free"};
        CComVariant value;
        EXPECT_EQ(S_OK, ZemManager::mlMakeCardValue(source, output, mapping, &value)) << c.kind;
        // Variants of different types are not equal, so this also checks that kind 5 gives a VT_I4
        // and the texts a BSTR.
        EXPECT_EQ(c.expected, value) << c.kind;
    }
    CComVariant value;
    EXPECT_EQ(S_OK, ZemManager::mlMakeCardValue(source, output, {1, 0, 7, L""}, &value));
    EXPECT_EQ(VT_DATE, value.vt);
    // Kind 100 belongs here because its value is read from a source variable, not made from the
    // fields of the two files.
    for (long kind : {0L, 10L, 100L, -1L})
        EXPECT_EQ(S_FALSE, ZemManager::mlMakeCardValue(source, output, {1, 0, kind, L""}, &value)) << kind;
}

TEST_F(ZemManagerCardsTest, NoMappingMeansNoUtility)
{
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 1, false));
    // Without a text nothing is parsed and the vault's variables are not walked. A text with an
    // unknown name costs one walk, since names are checked against the ids, and still leaves no
    // mapping to write, so OpenUtility is not called.
    const struct { std::vector<std::pair<std::wstring, _variant_t>> values; size_t variableWalks; } cases[] = {
        {{}, 0},
        {{{L"FileCardData", _variant_t(L"")}}, 0},
        {{{L"FileCardData", _variant_t(L"Unknown;8;x\n")}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        mTesting->ClearCallLog();
        EXPECT_EQ(S_OK, manager.mlUpdateOutputCards(LaunchTask(c.values)));
        EXPECT_EQ(0u, CountCalls(L"OpenUtility"));
        EXPECT_EQ(c.variableWalks, CountCalls(L"FirstVariablePosition"));
    }
}

TEST_F(ZemManagerCardsTest, OneCommitForAllOutputsAndTheFileLevelValueOfADrawing)
{
    // Both lines are of kind 100: Note takes the value of the source's Description and
    // SourceVersion that of its Number.
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(1L)},
                                                     {L"FileCardData", _variant_t(L"Note;100;Description\nSourceVersion;100;Number\n")}});
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 1, false));
    auto bracket = std::make_shared<ZemManager::File>();
    bracket->path = Sample(L"Parts\\bracket.kdxprt").path.c_str();
    bracket->folderId = Sample(L"Parts\\bracket.kdxprt").folderId;
    // The label of an output picks a configuration of such a source. readme leaves the flag at its
    // default, and its output ends up with an empty Note.
    bracket->nativeCad = true;
    auto readme = std::make_shared<ZemManager::File>();
    readme->path = Sample(L"Parts\\Brackets\\readme.txt").path.c_str();
    readme->folderId = Sample(L"Parts\\Brackets\\readme.txt").folderId;
    const struct { ZemManager::FilePtr source; const wchar_t *output, *label; } outputs[] = {
        {bracket, L"Out\\default.pdf", L"Default"}, {bracket, L"Out\\missing.pdf", L"Missing"},
        {readme, L"Out\\readme.pdf", L"Default"},
    };
    for (const auto &o : outputs) {
        // An output belongs to the source that is current when it is recorded, so this call comes
        // first.
        manager.mvSetCurrentFile(o.source);
        manager.mvRecordOutputFile(Local(o.output).c_str(), o.label);
        WriteLocal(o.output, "pdf");
    }
    RecordingLog log;
    mTesting->ClearCallLog();
    ASSERT_EQ(S_OK, manager.mlAddOutputFilesToVault(mVault, instance, log));
    EXPECT_TRUE(log.entries.empty());
    // Three outputs with two mapped values share one commit, and the variable ids are looked up
    // once.
    EXPECT_EQ(1u, CountCalls(L"CommitValues"));
    EXPECT_EQ(1u, CountCalls(L"FirstVariablePosition"));
    const auto &records = manager.mvGetOutputs();
    // A configuration value where there is one, else the file's own; a non-CAD source has none.
    EXPECT_EQ(CComVariant(L"Bracket"), CardValue(records[0].fileId, L"Note", L"@"));
    EXPECT_EQ(CComVariant(0L), CardValue(records[0].fileId, L"SourceVersion", L"@"));
    EXPECT_EQ(CComVariant(L"Bracket file"), CardValue(records[1].fileId, L"Note", L"@"));
    EXPECT_EQ(CComVariant(), CardValue(records[2].fileId, L"Note", L"@"));
}

TEST_F(ZemManagerCardsTest, FailuresOfTheOutputPassTable)
{
    int n = 0;
    auto removedLine = [this](int number) {
        return RecordingLog::Entry{E_ZEM_IO_ERROR, L"Removed '" + Local(L"Out\\case" + std::to_wstring(number) + L".pdf")
                                                       + L"': it could not be added to the vault."};
    };
    const struct
    {
        // Failures up to the commit of the add remove the output from disk and log that after the
        // vault error. Later ones keep it: with CommitValues refused the output is still checked
        // in, with CommitCheckIn refused it stays checked out. The empty name in the last row
        // means no failure.
        const wchar_t *operation;
        HRESULT hr;
        HRESULT result;
        std::vector<RecordingLog::Entry> logged;
        bool checkedIn;
    } cases[] = {
        {L"OpenUtility", E_ZEM_PERMISSION_DENIED, E_ZEM_PERMISSION_DENIED,
         {{E_ZEM_PERMISSION_DENIED, L"Creating ZemUtil_BatchAdd interface."}, removedLine(1)}, false},
        {L"CommitAdd", E_ZEM_PERMISSION_DENIED, E_ZEM_PERMISSION_DENIED,
         {{E_ZEM_PERMISSION_DENIED, L"Adding files to the vault. No permission to add files to the destination folder?"},
          removedLine(2)}, false},
        // What the run added is checked in, whatever the card values and references gave.
        {L"CommitValues", E_ZEM_IO_ERROR, E_ZEM_IO_ERROR,
         {{E_ZEM_IO_ERROR, L"Error creating references from source to destination file."}}, true},
        {L"CommitCheckIn", E_ZEM_IO_ERROR, E_ZEM_IO_ERROR,
         {{E_ZEM_IO_ERROR, L"Unlocking files."},
          {E_ZEM_IO_ERROR, L"'" + Local(L"Out\\case4.pdf") + L"' was not checked in: the vault refused it. It stays "
                                                               L"checked out at its path until the next run checks it in."}},
         false},
        {L"", S_OK, S_OK, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(1L)}, {L"FileCardData", _variant_t(L"Note;8;x\n")}});
        ZemManager manager;
        ASSERT_EQ(S_OK, manager.mlInit(mVault, 1, false));
        auto source = std::make_shared<ZemManager::File>();
        source->path = Sample(L"Parts\\bracket.kdxprt").path.c_str();
        manager.mvSetCurrentFile(source);
        // n rises once for each row, so it matches the numbers written into the expected lines:
        // the CommitCheckIn row is the fourth and uses case4.pdf.
        std::wstring output = L"Out\\case" + std::to_wstring(++n) + L".pdf";
        manager.mvRecordOutputFile(Local(output).c_str(), L"");
        WriteLocal(output, "pdf");
        if (*c.operation) {
            ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(c.operation), c.hr, 1));
        }
        RecordingLog log;
        EXPECT_EQ(c.result, manager.mlAddOutputFilesToVault(mVault, instance, log));
        EXPECT_EQ(c.logged, log.entries);
        // An output the vault did not take does not stay behind.
        bool removed = !c.logged.empty() && c.logged.back() == removedLine(n);
        EXPECT_EQ(!removed, GetFileAttributesW(Local(output).c_str()) != INVALID_FILE_ATTRIBUTES);
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> file;
        // Starts as checked out, so that an output the vault does not know counts as not checked
        // in.
        VARIANT_BOOL checkedOut = VARIANT_TRUE;
        if (mVault->LookUpFileByPath(CComBSTR(Local(output).c_str()), &folder, &file) == S_OK)
            file->IsCheckedOut(&checkedOut);
        EXPECT_EQ(c.checkedIn, checkedOut == VARIANT_FALSE);
        // Takes back a failure the row did not use up, which would otherwise hit the next row.
        mTesting->FailOperation(CComBSTR(c.operation), S_OK, 0);
    }
}

TEST_F(ZemManagerCardsTest, AQueueFailureIsLoggedAndTheNextFileGoesOn)
{
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(2L)}});
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 2, false));
    for (const wchar_t *output : {L"Out\\first.pdf", L"Out\\second.pdf"}) {
        manager.mvRecordOutputFile(Local(output).c_str(), L"");
        WriteLocal(output, "pdf");
    }
    // The count of 1 spends the failure on first.pdf, so second.pdf gets in.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"QueueLocalFile"), E_ZEM_PERMISSION_DENIED, 1));
    mTesting->ClearCallLog();
    RecordingLog log;
    // The first output did not get in: the pass has failed, with the refusal.
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED, manager.mlAddOutputFilesToVault(mVault, instance, log));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::vector<RecordingLog::Entry>{
                  {E_ZEM_PERMISSION_DENIED, L"Adding file '" + Local(L"Out\\first.pdf") + L"' from path."},
                  {E_ZEM_IO_ERROR, L"Removed '" + Local(L"Out\\first.pdf") + L"': it could not be added to the vault."}}),
              log.entries);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Local(L"Out\\first.pdf").c_str()));
    EXPECT_FALSE(manager.mvGetOutputs()[0].checkedOut);
    EXPECT_TRUE(manager.mvGetOutputs()[1].checkedOut);
    // A print task writes no card values.
    EXPECT_EQ(0u, CountCalls(L"CommitValues"));
}

TEST(CheckInCallbackTest, AnswersAndReferences)
{
    RefPtr<CheckInCallback> callback(new CheckInCallback);
    for (long code = 0; code <= 6; ++code) {
        // 99 is neither expected answer, so a call that leaves the value alone is caught.
        long answer = 99;
        EXPECT_EQ(S_OK, callback->UnlockOpMessage(code, 0, 0, nullptr, S_OK, &answer));
        EXPECT_EQ(code == 3 || code == 5 ? 0 : -1, answer) << code;
    }
    IUnknown *unknown = nullptr;
    EXPECT_EQ(S_OK, callback->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)));
    EXPECT_EQ(static_cast<IUnknown *>(static_cast<IZemUnlockOpCallback *>(callback)), unknown);
    // Release returns the count that is left: the reference from QueryInterface is gone and the
    // one held by callback remains.
    EXPECT_EQ(1u, unknown->Release());
    IDispatch *dispatch = nullptr;
    EXPECT_EQ(E_NOINTERFACE, callback->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)));
    EXPECT_EQ(nullptr, dispatch);
}
