// Task set-up objects and task instances: values, card variable entries, menu commands, pages,
// status, progress, and the pause and cancel requests that a client raises.
#include "VaultFixture.h"

namespace {

// Shares the one step the tests below need first: a set-up for a task named "Convert" in the vault
// that VaultTest provides. The tests work on that name, through the set-up or through an instance
// launched from it.
class VaultTasks : public VaultTest
{
protected:
    // The VARIANT_TRUE lets an unknown name succeed; with VARIANT_FALSE an unknown name is
    // answered with S_FALSE, as the "Print" check shows. EXPECT is used because a gtest ASSERT
    // cannot stand in a function that returns a value, so after a failure the caller goes on with
    // whatever pointer came back.
    CComPtr<IZemTaskSetup> ConvertTask()
    {
        CComPtr<IZemTaskSetup> setup;
        EXPECT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(L"Convert"), VARIANT_TRUE, &setup));
        return setup;
    }
};

TEST_F(VaultTasks, SetupValuesAreStoredAsGivenAndReadBackWithTheirType)
{
    CComPtr<IZemTaskSetup> setup = ConvertTask();
    CComVariant value;
    // A name that was never written is not an error: the answer is S_FALSE with an empty variant.
    // S_FALSE passes SUCCEEDED, so callers have to compare the code itself.
    EXPECT_EQ(S_FALSE, setup->ReadSetupValue(CComBSTR(L"__type"), &value));
    EXPECT_EQ(VT_EMPTY, value.vt);
    // One value of each kind: VT_I4, VT_BSTR, VT_BOOL and VT_R8. The two arrays are paired by
    // index, so a new value needs a name at the same place and a higher loop bound.
    const CComVariant written[] = {CComVariant(1L), CComVariant(L"macro text"), CComVariant(true), CComVariant(0.25)};
    const wchar_t *names[] = {L"__type", L"__script", L"ReplaceOutput", L"StlCustomDeviation"};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(names[i]), written[i])) << i;

    // A second client reads what the first stored.
    CComPtr<IZemVaultEx> other = Login();
    CComPtr<IZemTaskSetup> seen;
    ASSERT_EQ(S_OK, other->OpenTaskSetup(CComBSTR(L"Convert"), VARIANT_FALSE, &seen));
    for (int i = 0; i < 4; ++i) {
        CComVariant read;
        ASSERT_EQ(S_OK, seen->ReadSetupValue(CComBSTR(names[i]), &read)) << i;
        EXPECT_EQ(written[i].vt, read.vt) << i;
        // VarCmp converts between types before it compares, which is why the type is checked
        // separately above. It returns VARCMP_EQ, not S_OK, for equal values, and it takes
        // non-const pointers, hence the casts.
        EXPECT_EQ(VARCMP_EQ, VarCmp(const_cast<VARIANT *>(static_cast<const VARIANT *>(&written[i])), &read, 0, 0)) << i;
    }
    CComVariant array;
    // Set by hand, the variant owns the array and its destructor destroys it, so the refused call
    // must leave the array alone.
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    EXPECT_EQ(E_INVALIDARG, setup->WriteSetupValue(CComBSTR(L"list"), array));
    EXPECT_EQ(E_INVALIDARG, setup->WriteSetupValue(nullptr, written[0]));
    EXPECT_EQ(E_POINTER, setup->ReadSetupValue(CComBSTR(L"__type"), nullptr));
    CComPtr<IZemTaskSetup> missing;
    // Opening with VARIANT_FALSE only looks the task up, so a name without a set-up gives S_FALSE.
    EXPECT_EQ(S_FALSE, mVault->OpenTaskSetup(CComBSTR(L"Print"), VARIANT_FALSE, &missing));
}

TEST_F(VaultTasks, MenuCommandsAndPagesAreRecordArrays)
{
    CComPtr<IZemTaskSetup> setup = ConvertTask();
    SAFEARRAY *commands = nullptr;
    ASSERT_EQ(S_OK, setup->ReadMenuCommands(&commands));
    // No commands yet means an array of zero elements, not a null pointer, and the caller still
    // has to destroy it.
    EXPECT_EQ(0u, commands->rgsabound[0].cElements);
    SafeArrayDestroy(commands);

    IRecordInfo *info = nullptr;
    // The record description comes from version 5.28 of the type library for locale 9, so that
    // library has to be registered on the machine that runs the test.
    ASSERT_EQ(S_OK, GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 9, __uuidof(TaskMenuCommandRecord), &info));
    SAFEARRAY *stored = SafeArrayCreateVectorEx(VT_RECORD, 0, 1, info);
    // The array keeps its own reference to the record description, so the local one can go at
    // once.
    info->Release();
    TaskMenuCommandRecord *record = nullptr;
    SafeArrayAccessData(stored, reinterpret_cast<void **>(&record));
    record->mlCmdID = 1;
    // The strings belong to the record from here on and are freed together with the array.
    record->mbsMenuText = SysAllocString(L"Execute Script");
    record->mlFlags = 0x4001;
    record->mbsStatusText = SysAllocString(L"Runs it");
    SafeArrayUnaccessData(stored);
    ASSERT_EQ(S_OK, setup->StoreMenuCommands(stored));  // the vault owns the array now

    ASSERT_EQ(S_OK, setup->ReadMenuCommands(&commands));
    ASSERT_EQ(1u, commands->rgsabound[0].cElements);
    SafeArrayAccessData(commands, reinterpret_cast<void **>(&record));
    EXPECT_EQ(1, record->mlCmdID);
    EXPECT_STREQ(L"Execute Script", record->mbsMenuText);
    EXPECT_EQ(0x4001, record->mlFlags);
    EXPECT_STREQ(L"Runs it", record->mbsStatusText);
    SafeArrayUnaccessData(commands);
    SafeArrayDestroy(commands);

    // An array of the wrong type is refused (and still taken over).
    EXPECT_EQ(E_INVALIDARG, setup->StoreMenuCommands(SafeArrayCreateVector(VT_I4, 0, 1)));
    EXPECT_EQ(E_INVALIDARG, setup->PublishSetupPages(nullptr));
    ASSERT_EQ(S_OK, GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 9, __uuidof(SetupPageRecord), &info));
    // The records stay zero-filled, because only their number is compared after reading back.
    SAFEARRAY *pages = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, info);
    info->Release();
    ASSERT_EQ(S_OK, setup->PublishSetupPages(pages));
    SAFEARRAY *published = nullptr;
    ASSERT_EQ(S_OK, setup->ReadPublishedPages(&published));
    EXPECT_EQ(2u, published->rgsabound[0].cElements);
    SafeArrayDestroy(published);
}

TEST_F(VaultTasks, InstanceCarriesTheTaskValuesStatusAndProgress)
{
    long variable = 0;
    // The set-up addresses a card variable by the id received here, while the instance is asked
    // for it by its name further down.
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Description"), CardVar_Text, 0, &variable));
    CComPtr<IZemTaskSetup> setup = ConvertTask();
    setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(2L));
    CComVariant none;
    EXPECT_EQ(S_FALSE, setup->ReadSetupVariable(variable, &none));
    ASSERT_EQ(S_OK, setup->WriteSetupVariable(variable, CComVariant(L"")));
    // The same call with an id that no variable has is refused, so an entry cannot be stored for a
    // variable the vault does not know.
    EXPECT_EQ(E_ZEM_VARIABLE_NOT_FOUND, setup->WriteSetupVariable(variable + 1000, CComVariant(L"")));

    CComPtr<IZemTaskInstance> instance;
    // The values and variable entries are written before the launch, since the instance is
    // expected to carry them from its start.
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert"), &instance));
    CComBSTR id, name;
    ASSERT_EQ(S_OK, instance->ReadInstanceId(&id));
    // 38 characters are a GUID in its braced text form: 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(38u, id.Length());
    EXPECT_EQ(S_OK, instance->ReadTaskName(&name));
    EXPECT_STREQ(L"Convert", name);
    CComVariant type;
    EXPECT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"__type"), &type));
    EXPECT_EQ(VT_I4, type.vt);
    EXPECT_EQ(2, type.lVal);
    CComVariant entry;
    EXPECT_EQ(S_OK, instance->ReadInstanceVariable(CComVariant(L"Description"), &entry));
    EXPECT_EQ(VT_BSTR, entry.vt);
    EXPECT_EQ(S_FALSE, instance->ReadInstanceVariable(CComVariant(L"Unknown"), &entry));
    ASSERT_EQ(S_OK, instance->WriteInstanceValue(CComBSTR(L"__selection_list"), CComVariant(L"<sels/>")));

    long status = 0;
    EXPECT_EQ(S_OK, instance->ReadInstanceStatus(&status));
    EXPECT_EQ(ZemTask_Waiting, status);
    // The total of 3 comes from this call; the position 2 and the text read back come from
    // AdvanceProgress, whose text replaces the path given here.
    ASSERT_EQ(S_OK, instance->StartProgress(3, 0, CComBSTR(L"C:\\a.kdxprt")));
    ASSERT_EQ(S_OK, instance->AdvanceProgress(2, CComBSTR(L"Adding files to vault...")));
    long total = 0, current = 0;
    CComBSTR text;
    EXPECT_EQ(S_OK, instance->ReadProgress(&total, &current, &text));
    EXPECT_EQ(3, total);
    EXPECT_EQ(2, current);
    EXPECT_STREQ(L"Adding files to vault...", text);
    EXPECT_EQ(E_INVALIDARG, instance->AdvanceProgress(-1, nullptr));

    // The client asks for a pause, the task answers it, then the client cancels.
    ASSERT_EQ(S_OK, mTesting->SetInstanceStatus(id, ZemTask_PauseRequested));
    EXPECT_EQ(S_OK, instance->ReadInstanceStatus(&status));
    EXPECT_EQ(ZemTask_PauseRequested, status);
    ASSERT_EQ(S_OK, instance->ReportInstanceStatus(ZemTask_Paused, S_OK, nullptr, CComVariant(), 0));
    ASSERT_EQ(S_OK, mTesting->SetInstanceStatus(id, ZemTask_CancelRequested));
    EXPECT_EQ(S_OK, instance->ReadInstanceStatus(&status));
    EXPECT_EQ(ZemTask_CancelRequested, status);
}

TEST_F(VaultTasks, FinalReportKeepsItsAttachments)
{
    // The returned pointer is dropped at once; the set-up stays in the vault, and LaunchTask finds
    // it by name.
    ConvertTask();
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert"), &instance));
    IRecordInfo *info = nullptr;
    ASSERT_EQ(S_OK, GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 9, __uuidof(TaskAttachmentRecord), &info));
    SAFEARRAY *files = SafeArrayCreateVectorEx(VT_RECORD, 0, 1, info);
    info->Release();
    TaskAttachmentRecord *record = nullptr;
    SafeArrayAccessData(files, reinterpret_cast<void **>(&record));
    *record = TaskAttachmentRecord{12, 1, 3, 4};
    SafeArrayUnaccessData(files);
    // A plain VARIANT has no destructor, so the array is destroyed exactly once, by the explicit
    // call below. A CComVariant would clear it a second time.
    VARIANT attachments;
    V_VT(&attachments) = VT_ARRAY;  // as the task add-in wraps it: no element type bits
    V_ARRAY(&attachments) = files;
    ASSERT_EQ(S_OK, instance->ReportInstanceStatus(ZemTask_Failed, E_ZEM_PERMISSION_DENIED,
                                                   CComBSTR(L"No file selected."), attachments, 0));
    // Destroyed before anything is read back, so the attachments can only come from a copy that
    // the instance keeps.
    SafeArrayDestroy(files);
    long result = 0;
    CComBSTR text;
    EXPECT_EQ(S_OK, instance->ReadStatusText(&result, &text));
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED, result);
    EXPECT_STREQ(L"No file selected.", text);
    SAFEARRAY *read = nullptr;
    ASSERT_EQ(S_OK, instance->ReadStatusAttachments(&read));
    ASSERT_EQ(1u, read->rgsabound[0].cElements);
    SafeArrayAccessData(read, reinterpret_cast<void **>(&record));
    EXPECT_EQ(12, record->mlFileID);
    EXPECT_EQ(1, record->mlKind);
    EXPECT_EQ(3, record->mlFolderID);
    EXPECT_EQ(4, record->mlVersion);
    SafeArrayUnaccessData(read);
    SafeArrayDestroy(read);
    // An empty variant is accepted as no attachments in the pause report above, so it is the
    // status 12 that is refused here. The next call has a string where an array of attachments
    // belongs.
    EXPECT_EQ(E_INVALIDARG, instance->ReportInstanceStatus(12, S_OK, nullptr, CComVariant(), 0));
    EXPECT_EQ(E_INVALIDARG, instance->ReportInstanceStatus(7, S_OK, nullptr, CComVariant(L"x"), 0));
}

} // namespace
