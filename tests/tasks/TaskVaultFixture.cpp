/*
 * Builds what a task run starts from and reads back which vault calls it made. A set-up is opened
 * under a fresh name, filled with values and launched; the launch has to come last, because the
 * instance carries a copy of the values. A selection array of item records is made from plain
 * structs and belongs to the caller. The call log is read afresh for a count, so a test clears it
 * just before the step it measures.
 */
#include "TaskVaultFixture.h"
#include <VaultRecords.h>
#include <algorithm>

CComPtr<IZemTaskInstance> TaskVaultTest::LaunchTask(const std::vector<std::pair<std::wstring, _variant_t>> &values)
{
    std::wstring name = L"Task " + std::to_wstring(++mTaskNumber);
    CComPtr<IZemTaskSetup> setup;
    EXPECT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(name.c_str()), VARIANT_TRUE, &setup));
    CComPtr<IZemTaskInstance> instance;
    // EXPECT_EQ does not leave the function, so a failed open returns a null instance here instead
    // of writing through a null set-up.
    if (!setup)
        return instance;
    for (const auto &[key, value] : values)
        EXPECT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(key.c_str()), value));
    EXPECT_EQ(S_OK, mVault->LaunchTask(CComBSTR(name.c_str()), &instance));
    return instance;
}

SAFEARRAY *TaskVaultTest::Selection(const std::vector<SelectedItem> &items)
{
    IRecordInfo *info = gpGetVaultRecordInfo(__uuidof(ZemCmdEntry));
    SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(items.size()), info);
    // The array holds its own reference to the record info, so the one fetched above is given
    // back.
    info->Release();
    ZemCmdEntry *data = nullptr;
    if (!items.empty() && SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void **>(&data)))) {
        for (size_t i = 0; i < items.size(); ++i) {
            data[i].mlKind = items[i].kind;
            data[i].mlObjectID = items[i].fileId;
            data[i].mlFolderID = items[i].folderId;
            data[i].mlVersion = items[i].version;
            // The array owns these strings from here: SafeArrayDestroy frees them through the
            // record info.
            data[i].mbsPath = SysAllocString(Local(items[i].relative).c_str());
            data[i].mbsPath2 = SysAllocString(items[i].configuration.c_str());
        }
        SafeArrayUnaccessData(array);
    }
    return array;
}

SelectedItem TaskVaultTest::SampleItem(const std::wstring &relative, long version, const std::wstring &configuration)
{
    const SampleFile &sample = Sample(relative);
    return SelectedItem{1, relative, sample.fileId, sample.folderId, version, configuration};
}

std::vector<std::wstring> TaskVaultTest::CallLog()
{
    SAFEARRAY *calls = nullptr;
    EXPECT_EQ(S_OK, mTesting->ReadCallLog(&calls));
    std::vector<std::wstring> names;
    LONG upper = -1;
    SafeArrayGetUBound(calls, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
        BSTR name = nullptr;
        // SafeArrayGetElement hands out a copy of the string, which is freed after use.
        SafeArrayGetElement(calls, &i, &name);
        names.push_back(name ? name : L"");
        SysFreeString(name);
    }
    SafeArrayDestroy(calls);
    return names;
}

size_t TaskVaultTest::CountCalls(const wchar_t *name)
{
    auto calls = CallLog();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), std::wstring(name)));
}
