/*
 * Builds what the print tests share: vault files with references, task set-ups and launched
 * instances, record arrays for a launch, and a window for the set-up pages to sit in. A set-up and
 * its launch meet through mTaskName: Setup opens the task of that name and Launch starts it, so
 * the name has to stay the same between the two calls. Items fills a record array and ReadItems
 * turns one back into plain structs that can be compared. The pump functions run this thread's
 * message queue for code that works by posted messages and timers.
 */
#include "PrintFixture.h"
#include "PrivateMachineKey.h"
#include "VaultRecords.h"

// Items and ReadItems walk the array's raw data through this struct, so a size that differed from
// the array's element size would shift every record after the first.
static_assert(sizeof(ZemCmdEntry) == 60, "a launch item record is 60 bytes");

void PrintTest::SetUpTestSuite()
{
    VaultTest::SetUpTestSuite();
    HMODULE control = LoadLibraryW((gsBuildClientFolder() + L"XRefTree.dll").c_str());
    ASSERT_NE(nullptr, control);
    auto registerServer = reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(control, "DllRegisterServer"));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
}

// The vault comes up first and the window second; TearDown goes the other way round, so pages lose
// their parent before the vault goes.
void PrintTest::SetUp()
{
    VaultTest::SetUp();
    ASSERT_TRUE(mHost.CreateEx(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 600), nullptr, 0));
}

void PrintTest::TearDown()
{
    mHost.DestroyWindow();
    VaultTest::TearDown();
}

VaultFileIds PrintTest::Add(const std::wstring &relative, const std::vector<VaultFileIds> &references)
{
    VaultFileIds ids;
    CComPtr<IZemFile> file = AddFile(relative, "contents of " + std::string(relative.begin(), relative.end()), false);
    EXPECT_TRUE(file);
    if (!file)
        return ids;
    file->FileId(&ids.file);
    file->FileFolderId(&ids.folder);
    ids.path = mRoot + L"\\" + relative;
    // Referenced files must have been added earlier: their ids are read from the structs that
    // former Add calls returned.
    if (!references.empty()) {
        std::vector<VaultIdPairRecord> pairs;
        for (const VaultFileIds &reference : references)
            pairs.push_back(VaultIdPairRecord{reference.file, reference.folder});
        AddReferences(ids.file, pairs);
    }
    EXPECT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"added"), 0, 0));
    return ids;
}

CComPtr<IZemTaskSetup> PrintTest::Setup(const std::vector<std::pair<const wchar_t *, CComVariant>> &values)
{
    CComPtr<IZemTaskSetup> setup;
    EXPECT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(mTaskName.c_str()), VARIANT_TRUE, &setup));
    if (!setup)
        return setup;
    // Written before the caller's values, so a pair named "__type" in them would replace it.
    EXPECT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(2L, VT_I4)));
    for (const auto &[name, value] : values)
        EXPECT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(name), value));
    return setup;
}

CComPtr<IZemTaskInstance> PrintTest::Launch()
{
    CComPtr<IZemTaskInstance> instance;
    EXPECT_EQ(S_OK, mVault->LaunchTask(CComBSTR(mTaskName.c_str()), &instance));
    return instance;
}

// S_FALSE passes as well, so a value that was not stored does not fail here; the caller's
// comparison with a typed value has to catch it.
CComVariant PrintTest::Value(IZemTaskSetup *setup, const wchar_t *name)
{
    CComVariant value;
    EXPECT_TRUE(SUCCEEDED(setup->ReadSetupValue(CComBSTR(name), &value))) << name;
    return value;
}

CComVariant PrintTest::Value(IZemTaskInstance *instance, const wchar_t *name)
{
    CComVariant value;
    EXPECT_TRUE(SUCCEEDED(instance->ReadInstanceValue(CComBSTR(name), &value))) << name;
    return value;
}

// The caller owns the array. SafeArrayDestroy clears its records through the record info, which is
// why the paths are allocated as BSTRs.
SAFEARRAY *PrintTest::Items(const std::vector<VaultFileIds> &files)
{
    SAFEARRAY *items = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(files.size()),
                                               gpGetVaultRecordInfo(__uuidof(ZemCmdEntry)));
    ZemCmdEntry *data = nullptr;
    SafeArrayAccessData(items, reinterpret_cast<void **>(&data));
    for (size_t i = 0; i < files.size(); ++i) {
        data[i].mlObjectID = files[i].file;
        data[i].mlFolderID = files[i].folder;
        data[i].mbsPath = SysAllocString(files[i].path.c_str());
        data[i].mlKind = 1;
    }
    SafeArrayUnaccessData(items);
    return items;
}

// Leaves the array to its owner. A null array gives no records, and an empty one has upper bound
// -1, so the loop does not run. A null string becomes "<null>" to tell it from an empty one.
std::vector<ItemRecord> ReadItems(SAFEARRAY *items)
{
    std::vector<ItemRecord> records;
    if (!items)
        return records;
    EXPECT_EQ(60u, SafeArrayGetElemsize(items));
    ZemCmdEntry *data = nullptr;
    long upper = -1;
    SafeArrayGetUBound(items, 1, &upper);
    SafeArrayAccessData(items, reinterpret_cast<void **>(&data));
    for (long i = 0; i <= upper; ++i) {
        const ZemCmdEntry &e = data[i];
        bool zero = e.mlExtraID == 0 && e.mlReserved1 == 0 && e.mlFlags == 0 && e.mlReserved2 == 0 &&
            e.mlReserved3 == 0 && e.mlReserved4 == 0 && e.mlReserved5 == 0;
        records.push_back({e.mlObjectID, e.mlFolderID, e.mlKind, e.mlVersion, e.mbsPath ? e.mbsPath : L"<null>",
                           e.mbsPath2 ? e.mbsPath2 : L"<null>", zero});
    }
    SafeArrayUnaccessData(items);
    return records;
}

void PumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()> &done)
{
    // The unsigned difference holds across the tick counter's wrap: from 0xFFFFFF00 to 0x100 it
    // gives 0x200, 512 ms.
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 30000)
            return false;
        PumpPending();
        Sleep(10);
    }
    return true;
}
