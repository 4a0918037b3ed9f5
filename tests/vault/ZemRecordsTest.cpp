// The vault's records: sizes and offsets as the add-ins read and write them, in our header and in
// the type library that IRecordInfo works from.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <cstddef>
#include <vector>
#include "ZemVault.h"

// Pins the records' layout at two levels. The static_asserts stop the build when a size or offset
// in the header moves, and the tests ask OLE Automation for the type library's figures at run
// time. The suite setup has to run first, because GetRecordInfoFromGuids finds the library through
// its registration. A change made to the header alone, or to the type library alone, then shows up
// as a mismatch. The last test puts records into a SAFEARRAY, where the element stride and the
// freeing of strings both come from the record info.
static_assert(sizeof(ZemCmd) == 48, "ZemCmd");
// These figures need eight-byte pointers and four-byte packing: mpoExtra takes bytes 36 to 43,
// whereas natural 64-bit alignment would push it to 40 and lengthen the record.
static_assert(offsetof(ZemCmd, mlParentWnd) == 4 && offsetof(ZemCmd, mlCurrentFolderID) == 8
              && offsetof(ZemCmd, mlCommandID) == 12 && offsetof(ZemCmd, mpoVault) == 16
              && offsetof(ZemCmd, mbsButtonText) == 24 && offsetof(ZemCmd, mlRefreshFlags) == 32
              && offsetof(ZemCmd, mpoExtra) == 36 && offsetof(ZemCmd, mhCancel) == 46, "ZemCmd");
// 60 is not a multiple of eight, so in an array the pointers of every second entry are off an
// eight-byte boundary: mbsPath of entry 1 lies at 60 + 16 = 76.
static_assert(sizeof(ZemCmdEntry) == 60, "ZemCmdEntry");
static_assert(offsetof(ZemCmdEntry, mlFolderID) == 4 && offsetof(ZemCmdEntry, mlExtraID) == 8
              && offsetof(ZemCmdEntry, mbsPath) == 16 && offsetof(ZemCmdEntry, mbsPath2) == 24
              && offsetof(ZemCmdEntry, mlKind) == 40 && offsetof(ZemCmdEntry, mlVersion) == 44,
              "ZemCmdEntry");
static_assert(sizeof(AddInInfoRecord) == 36 && offsetof(AddInInfoRecord, mlAddInVersion) == 24
              && offsetof(AddInInfoRecord, mlRequiredVersionMajor) == 28, "AddInInfoRecord");
static_assert(sizeof(SetupPageRecord) == 20 && offsetof(SetupPageRecord, mlPageWnd) == 8
              && offsetof(SetupPageRecord, mpoAddIn) == 12, "SetupPageRecord");
static_assert(sizeof(TaskMenuCommandRecord) == 24 && offsetof(TaskMenuCommandRecord, mbsMenuText) == 4
              && offsetof(TaskMenuCommandRecord, mlFlags) == 12
              && offsetof(TaskMenuCommandRecord, mbsStatusText) == 16, "TaskMenuCommandRecord");
static_assert(sizeof(TaskAttachmentRecord) == 16 && offsetof(TaskAttachmentRecord, mlFolderID) == 8,
              "TaskAttachmentRecord");
static_assert(sizeof(VaultIdPairRecord) == 8 && offsetof(VaultIdPairRecord, mlFolderID) == 4,
              "VaultIdPairRecord");
static_assert(sizeof(BatchAddResultRecord) == 32 && offsetof(BatchAddResultRecord, mlFileID) == 4
              && offsetof(BatchAddResultRecord, mlFolderID) == 8
              && offsetof(BatchAddResultRecord, mhResult) == 12
              && offsetof(BatchAddResultRecord, mbsPath) == 16, "BatchAddResultRecord");
static_assert(sizeof(VersionDataRecord) == 48 && offsetof(VersionDataRecord, mlVersion) == 4
              && offsetof(VersionDataRecord, mbsRevision) == 8
              && offsetof(VersionDataRecord, mbsWorkflowState) == 16, "VersionDataRecord");
static_assert(sizeof(BatchErrorRecord) == 16 && offsetof(BatchErrorRecord, mhResult) == 12,
              "BatchErrorRecord");
static_assert(sizeof(BatchListColumnRecord) == 28 && offsetof(BatchListColumnRecord, mlColumnType) == 12,
              "BatchListColumnRecord");
// The column values are a VARIANT, 24 bytes in a 64-bit build, which ends the record at 80 + 24 =
// 104.
static_assert(sizeof(BatchListRowRecord) == 104 && offsetof(BatchListRowRecord, mlFolderID) == 4
              && offsetof(BatchListRowRecord, mlVersion) == 12
              && offsetof(BatchListRowRecord, mvColumnValues) == 80, "BatchListRowRecord");

namespace {

// Has to equal the library's own GUID in the type library file; otherwise the record lookups below
// find nothing.
const GUID LIBID_Zem = {0x5FA2C692, 0x8393, 0x4F31, {0x9B, 0xDB, 0x05, 0xE6, 0xF8, 0x07, 0xD0, 0xD3}};

class ZemRecords : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ITypeLib *lib = nullptr;
        // REGKIND_REGISTER records the library's path under its GUID and version. That
        // registration outlasts the Release below, and the lookups by GUID rely on it.
        ASSERT_EQ(S_OK, LoadTypeLibEx(ZEMVAULT_TLB, REGKIND_REGISTER, &lib));
        lib->Release();
    }
};

struct RecordCase {
    const char *name;
    GUID guid;
    ULONG size;
};

TEST_F(ZemRecords, TypeLibrarySizesMatchTheHeader)
{
    // The expected size comes from the compiler's sizeof, so a row compares the header with the
    // type library and needs no number of its own.
    const RecordCase cases[] = {
        {"ZemCmd", __uuidof(ZemCmd), sizeof(ZemCmd)},
        {"ZemCmdEntry", __uuidof(ZemCmdEntry), sizeof(ZemCmdEntry)},
        {"AddInInfoRecord", __uuidof(AddInInfoRecord), sizeof(AddInInfoRecord)},
        {"SetupPageRecord", __uuidof(SetupPageRecord), sizeof(SetupPageRecord)},
        {"TaskMenuCommandRecord", __uuidof(TaskMenuCommandRecord), sizeof(TaskMenuCommandRecord)},
        {"TaskAttachmentRecord", __uuidof(TaskAttachmentRecord), sizeof(TaskAttachmentRecord)},
        {"VaultIdPairRecord", __uuidof(VaultIdPairRecord), sizeof(VaultIdPairRecord)},
        {"BatchAddResultRecord", __uuidof(BatchAddResultRecord), sizeof(BatchAddResultRecord)},
        {"VersionDataRecord", __uuidof(VersionDataRecord), sizeof(VersionDataRecord)},
        {"BatchErrorRecord", __uuidof(BatchErrorRecord), sizeof(BatchErrorRecord)},
        {"BatchListColumnRecord", __uuidof(BatchListColumnRecord), sizeof(BatchListColumnRecord)},
        {"BatchListRowRecord", __uuidof(BatchListRowRecord), sizeof(BatchListRowRecord)},
    };
    for (const RecordCase &c : cases) {
        IRecordInfo *info = nullptr;
        // 5 and 28 are the library's major and minor version and 9 is the locale (LCID). All three
        // must agree with the registered library, so a version change there has to be repeated in
        // each of these calls.
        ASSERT_EQ(S_OK, GetRecordInfoFromGuids(LIBID_Zem, 5, 28, 9, c.guid, &info)) << c.name;
        ULONG size = 0;
        EXPECT_EQ(S_OK, info->GetSize(&size)) << c.name;
        EXPECT_EQ(c.size, size) << c.name;
        info->Release();
    }
}

// Field offsets as IRecordInfo sees them, field by field in declaration order.
static std::vector<ULONG> TypeLibraryOffsets(const GUID &record)
{
    std::vector<ULONG> offsets;
    IRecordInfo *info = nullptr;
    // A failed lookup gives an empty list, which the caller's comparison reports as a mismatch.
    if (FAILED(GetRecordInfoFromGuids(LIBID_Zem, 5, 28, 9, record, &info)))
        return offsets;
    ITypeInfo *type = nullptr;
    info->GetTypeInfo(&type);
    TYPEATTR *attr = nullptr;
    type->GetTypeAttr(&attr);
    for (UINT i = 0; i < attr->cVars; ++i) {
        VARDESC *var = nullptr;
        type->GetVarDesc(i, &var);
        // For a record's field, oInst is its byte offset from the start of the record. It is
        // copied out before the VARDESC goes back to the type info that allocated it.
        offsets.push_back(var->oInst);
        type->ReleaseVarDesc(var);
    }
    type->ReleaseTypeAttr(attr);
    type->Release();
    info->Release();
    return offsets;
}

TEST_F(ZemRecords, TypeLibraryOffsetsMatchTheHeader)
{
    // Comparing whole lists also checks the number of fields. The gaps give the field sizes: 36 to
    // 44 is eight bytes, 44 to 46 is two, and 46 + 2 makes the 48 of the whole record.
    EXPECT_EQ((std::vector<ULONG>{0, 4, 8, 12, 16, 24, 32, 36, 44, 46}), TypeLibraryOffsets(__uuidof(ZemCmd)));
    EXPECT_EQ((std::vector<ULONG>{0, 4, 8, 12, 16, 24, 32, 36, 40, 44, 48, 52, 56}),
              TypeLibraryOffsets(__uuidof(ZemCmdEntry)));
    EXPECT_EQ((std::vector<ULONG>{0, 4, 12, 16}), TypeLibraryOffsets(__uuidof(TaskMenuCommandRecord)));
    EXPECT_EQ((std::vector<ULONG>{0, 8, 12}), TypeLibraryOffsets(__uuidof(SetupPageRecord)));
    EXPECT_EQ((std::vector<ULONG>{0, 4, 8, 12, 16, 20, 24, 32, 40, 48, 56, 64, 68, 72, 76, 80}),
              TypeLibraryOffsets(__uuidof(BatchListRowRecord)));
}

TEST_F(ZemRecords, RecordArrayOfCommandEntriesClearsItsTexts)
{
    IRecordInfo *info = nullptr;
    ASSERT_EQ(S_OK, GetRecordInfoFromGuids(LIBID_Zem, 5, 28, 9, __uuidof(ZemCmdEntry), &info));
    // The array takes its own reference to the record info, so the local one can be released at
    // once.
    SAFEARRAY *items = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, info);
    info->Release();
    ASSERT_NE(nullptr, items);
    ZemCmdEntry *data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(items, reinterpret_cast<void **>(&data)));
    EXPECT_EQ(0, data[1].mlKind);
    // The string now belongs to the array: destroying the array clears each record through the
    // record info, and that frees the BSTR. Freeing it here as well would free it twice.
    data[1].mbsPath = SysAllocString(L"C:\\Vault\\a.kdxprt");
    data[1].mlKind = 1;
    EXPECT_EQ(60, reinterpret_cast<BYTE *>(&data[1]) - reinterpret_cast<BYTE *>(&data[0]));
    // The lock has to go first, since SafeArrayDestroy refuses an array that is still locked.
    SafeArrayUnaccessData(items);
    EXPECT_EQ(S_OK, SafeArrayDestroy(items));
}

} // namespace
