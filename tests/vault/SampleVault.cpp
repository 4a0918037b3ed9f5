/*
 * Fills a fresh vault with the sample files and reads card values back for the tests. SetUp works
 * in an order that its later steps rely on: workflow and variables come first, then the files are
 * added without check-in, given configurations, references and card values, and only then checked
 * in. The ids gathered on the way are kept in mSamples and mVariables, where the lookup methods
 * find them. References and card values go through batch utilities of the vault, which are given
 * the changes first and then told to commit.
 */
#include "SampleVault.h"

namespace {

// Cuts each wide character to a char, which keeps ASCII text only; enough for the file contents
// and failure messages here.
std::string Narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

SAFEARRAY *TextArray(const std::vector<std::wstring> &texts)
{
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    // SafeArrayPutElement stores a copy of the BSTR, so the temporary may free its own. The caller
    // destroys the array.
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i)
        SafeArrayPutElement(array, &i, CComBSTR(texts[i].c_str()));
    return array;
}

SAFEARRAY *IdPairArray(const std::vector<VaultIdPairRecord> &pairs)
{
    IRecordInfo *info = nullptr;
    GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 9, __uuidof(VaultIdPairRecord), &info);
    SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(pairs.size()), info);
    // The array holds its own reference to the record info, so this one can go.
    if (info)
        info->Release();
    VaultIdPairRecord *data = nullptr;
    if (array && SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void **>(&data)))) {
        std::copy(pairs.begin(), pairs.end(), data);
        SafeArrayUnaccessData(array);
    }
    return array;
}

} // namespace

void SampleVaultTest::SetUp()
{
    VaultTest::SetUp();
    // An ASSERT in the base SetUp returns only from there, so a failure is looked for before
    // mAdmin is used.
    if (HasFatalFailure())
        return;
    long workflow = 0, inWork = 0, released = 0, transition = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateWorkflow(CComBSTR(L"Release"), &workflow));
    ASSERT_EQ(S_OK, mAdmin->AddWorkflowState(workflow, CComBSTR(L"In Work"), &inWork));
    ASSERT_EQ(S_OK, mAdmin->AddWorkflowState(workflow, CComBSTR(L"Released"), &released));
    ASSERT_EQ(S_OK, mAdmin->AddWorkflowTransition(workflow, CComBSTR(L"Release"), inWork, released, &transition));
    const struct { const wchar_t *name; long type; } variables[] = {
        {L"Description", CardVar_Text}, {L"Number", CardVar_Integer}, {L"SourcePath", CardVar_Text},
        {L"SourceVersion", CardVar_Integer}, {L"ConvertedOn", CardVar_Date}, {L"Note", CardVar_Text},
    };
    for (const auto &v : variables)
        ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(v.name), v.type, 0, &mVariables[v.name]));

    const wchar_t *const files[] = {
        L"Parts\\bracket.kdxprt", L"Parts\\Brackets\\plate.kdxprt", L"Parts\\Brackets\\readme.txt",
        L"Parts\\Brackets\\Small\\pin.x_t", L"Assemblies\\frame.kdxasm", L"Drawings\\bracket.kdxdrw",
    };
    for (const wchar_t *relative : files) {
        SampleFile sample;
        // Not checked in yet (false), since references and card values still have to go into
        // version 1.
        sample.file = AddFile(relative, "v1 of " + Narrow(relative), false);
        ASSERT_TRUE(sample.file);
        ASSERT_EQ(S_OK, sample.file->FileId(&sample.fileId));
        ASSERT_EQ(S_OK, sample.file->FileFolderId(&sample.folderId));
        sample.path = mRoot + L"\\" + relative;
        mSamples[relative] = sample;
    }
    // A reference into a std::map stays valid while other entries are looked up or added, so
    // bracket and plate can be used to the end of SetUp.
    const SampleFile &bracket = mSamples[L"Parts\\bracket.kdxprt"];
    SAFEARRAY *configurations = TextArray({L"Default", L"Long"});
    ASSERT_EQ(S_OK, mAdmin->SetFileConfigurations(bracket.fileId, configurations));
    SafeArrayDestroy(configurations);

    // References go into the version being made, before the first check-in.
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_BatchReferenceAdder, &utility));
    CComQIPtr<IZemBatchReferenceAdder> references(utility);
    const SampleFile &plate = mSamples[L"Parts\\Brackets\\plate.kdxprt"];
    const struct { const wchar_t *file; std::vector<const SampleFile *> referenced; } links[] = {
        {L"Assemblies\\frame.kdxasm", {&bracket, &plate}},
        {L"Drawings\\bracket.kdxdrw", {&bracket}},
    };
    for (const auto &link : links) {
        std::vector<VaultIdPairRecord> pairs;
        for (const SampleFile *r : link.referenced)
            pairs.push_back(VaultIdPairRecord{r->fileId, r->folderId});
        SAFEARRAY *array = IdPairArray(pairs);
        ASSERT_EQ(S_OK, references->AddReferencesToFile(mSamples[link.file].fileId, &array));
        SafeArrayDestroy(array);
    }
    VARIANT_BOOL work = VARIANT_FALSE;
    ASSERT_EQ(S_OK, references->PrepareReferences(0, &work));
    ASSERT_EQ(S_OK, references->CommitReferences(&work));

    SetCardValue(bracket.fileId, L"Description", CComVariant(L"Bracket"), L"Default");
    SetCardValue(bracket.fileId, L"Description", CComVariant(L"Long bracket"), L"Long");
    SetCardValue(bracket.fileId, L"Description", CComVariant(L"Bracket file"), L"@");
    SetCardValue(bracket.fileId, L"Number", CComVariant(0L), L"Default");
    SetCardValue(plate.fileId, L"Description", CComVariant(L"Plate"), L"@");
    SetCardValue(mSamples[L"Drawings\\bracket.kdxdrw"].fileId, L"Description", CComVariant(L"Bracket drawing"), L"@");

    // Makes version 1 of each file, now that its configurations, references and card values are
    // in.
    for (auto &[relative, sample] : mSamples)
        ASSERT_EQ(S_OK, sample.file->CheckInFile(0, CComBSTR(L"first"), 0, 0)) << Narrow(relative);

    // The bracket's second version, with revision "B".
    ASSERT_EQ(S_OK, bracket.file->CheckOutFile(bracket.folderId, 0, 0));
    WriteLocal(L"Parts\\bracket.kdxprt", "v2 of bracket");
    ASSERT_EQ(S_OK, bracket.file->CheckInFile(0, CComBSTR(L"second"), 0, 0));
    ASSERT_EQ(S_OK, bracket.file->SetRevision(CComVariant(2L), CComBSTR(L"B")));
}

const SampleVaultTest::SampleFile &SampleVaultTest::Sample(const std::wstring &relative)
{
    auto it = mSamples.find(relative);
    EXPECT_NE(mSamples.end(), it) << Narrow(relative);
    // Static because it is returned by reference; an unknown path gives a null file and zero ids
    // besides the recorded failure.
    static const SampleFile none;
    return it == mSamples.end() ? none : it->second;
}

long SampleVaultTest::VariableId(const std::wstring &name)
{
    auto it = mVariables.find(name);
    EXPECT_NE(mVariables.end(), it) << Narrow(name);
    return it == mVariables.end() ? 0 : it->second;
}

// Gives one value to a batch updater and commits it at once. It returns void because ASSERT leaves
// by a plain return; a failure therefore ends this helper but not its caller.
void SampleVaultTest::SetCardValue(long fileId, const std::wstring &variable, const CComVariant &value,
                                   const std::wstring &configuration)
{
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_BatchValueUpdater, &utility));
    CComQIPtr<IZemBatchValueUpdater> updater(utility);
    ASSERT_TRUE(updater);
    ASSERT_EQ(S_OK, updater->SetFileValue(fileId, VariableId(variable), value, CComBSTR(configuration.c_str()), 0));
    SAFEARRAY *errors = nullptr;
    ASSERT_EQ(S_OK, updater->CommitValues(&errors, 0));
    if (errors)
        SafeArrayDestroy(errors);
}

// Reads the file's variables through a card reader and picks the one whose id belongs to the name.
// The result stays VT_EMPTY when an object cannot be had or no variable matches, which differs
// from a stored 0.
CComVariant SampleVaultTest::CardValue(long fileId, const std::wstring &variable, const std::wstring &configuration)
{
    CComVariant value;
    CComPtr<IDispatch> object;
    EXPECT_EQ(S_OK, mVault->LookUpObject(ZemObj_File, fileId, &object));
    CComQIPtr<IZemFile> file(object);
    if (!file)
        return value;
    CComPtr<IDispatch> readerObject;
    EXPECT_EQ(S_OK, file->OpenCardReader(nullptr, &readerObject));
    CComQIPtr<IZemCardReader> reader(readerObject);
    if (!reader)
        return value;
    long folderId = 0;
    file->FileFolderId(&folderId);
    SAFEARRAY *variables = nullptr, *configurations = nullptr;
    VersionDataRecord data = {};
    EXPECT_EQ(S_OK, reader->ReadVersionData(CComVariant(0L), folderId, &variables, &configurations, &data));
    // Only the variables are wanted, but the strings in the record and the configurations array
    // have to be freed as well.
    ClearVersionData(data);
    if (configurations)
        SafeArrayDestroy(configurations);
    if (!variables)
        return value;
    VARIANT *items = nullptr;
    SafeArrayAccessData(variables, reinterpret_cast<void **>(&items));
    // Stays -1 for an empty array or a failed call, so the loop runs no round; three variables
    // give 2.
    LONG upper = -1;
    SafeArrayGetUBound(variables, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
        // Takes a reference of its own and leaves the array's for SafeArrayDestroy to release.
        CComQIPtr<IZemCardVariable> card(V_DISPATCH(&items[i]));
        long id = 0;
        if (card && SUCCEEDED(card->VariableId(&id)) && id == VariableId(variable)) {
            card->VariableValue(CComBSTR(configuration.c_str()), &value);
            break;
        }
    }
    // Unlocked first, because SafeArrayDestroy fails on an array whose data is still accessed.
    SafeArrayUnaccessData(variables);
    SafeArrayDestroy(variables);
    return value;
}
