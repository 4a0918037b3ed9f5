/*
 * Tests SafeArr, which keeps a SAFEARRAY locked while it can be indexed, and SafeArrOut, which
 * lends an owner's array to a call through SAFEARRAY** and takes back what the call left there at
 * the end of its scope. Owners are therefore checked only after that scope has closed. Refused
 * arrays surface as _com_error, which raised turns into an HRESULT. The record tests share a
 * fixture because record information is looked up in a registered type library.
 */
#include "TaskAllocatorSpy.h"

#include <VaultRecords.h>

#include <cstddef>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The vault's type library, registered once for the record types.
class VaultRecords : public testing::Test {
protected:
    // Runs once before the first test of the suite. GetRecordInfoFromGuids finds a library by its
    // GUID and version through the registration, so without this step the record arrays can't be
    // created.
    static void SetUpTestSuite()
    {
        ITypeLib *library = nullptr;
        ASSERT_EQ(S_OK, LoadTypeLibEx(ZEMVAULT_TLB, REGKIND_REGISTER, &library));
        // The registration is what the tests need; the loaded library itself isn't used.
        library->Release();
    }
};

// Raises the _com_error of the statement and answers its code and description.
HRESULT raised(const std::function<void()> &statement, std::wstring *description = nullptr)
{
    // Only _com_error is turned into a code. Other exceptions pass through and fail the test.
    try {
        statement();
    } catch (const _com_error &e) {
        // An empty description may convert to a null pointer, from which a std::wstring can't be
        // assigned, so the length is tested first. Without an exception the caller's string stays
        // as it was.
        if (description)
            *description = e.Description().length() ? static_cast<const wchar_t *>(e.Description()) : L"";
        return e.Error();
    }
    return S_OK;
}

SAFEARRAY *vector(VARTYPE vt, ULONG count)
{
    return SafeArrayCreateVector(vt, 0, count);
}

TEST(SafeArr, ValueVectorIsLockedFromIndexZero)
{
    SafeArr<LONG> numbers(VT_I4, 3);
    ASSERT_NE(nullptr, numbers.mpGetData());
    EXPECT_EQ(3, numbers.mlGetCount());
    // The single lock is held as long as the wrapper has the array, which keeps the data pointer
    // valid for indexing.
    EXPECT_EQ(1u, numbers.mpGetArray()->cLocks);
    for (long i = 0; i < 3; ++i)
        numbers[i] = 10 * (i + 1);
    // Read through the API instead of the wrapper, to show that the numbers lie where automation
    // looks for them: index 2 holds 10 * (2 + 1) = 30.
    LONG third = 0, index = 2;
    EXPECT_EQ(S_OK, SafeArrayGetElement(numbers.mpGetArray(), &index, &third));
    EXPECT_EQ(30, third);
    LONG lower = -1;
    SafeArrayGetLBound(numbers.mpGetArray(), 1, &lower);
    EXPECT_EQ(0, lower);
}

TEST(SafeArr, EmptyVectorCountsZero)
{
    // A vector of length 0 is a real array without elements, while the default-constructed wrapper
    // below has no array at all. Both count 0.
    SafeArr<BSTR> none(VT_BSTR, 0);
    EXPECT_EQ(0, none.mlGetCount());
    EXPECT_EQ(0, none.mlGetCount());
    SafeArr<LONG> nothing;
    EXPECT_EQ(0, nothing.mlGetCount());
    EXPECT_EQ(nullptr, nothing.mpGetArray());
}

TEST(SafeArr, TypeThatDoesNotFitTheElementIsRefused)
{
    std::wstring description;
    EXPECT_EQ(E_INVALIDARG, raised([] { SafeArr<LONG> wrong(VT_BSTR, 2); }, &description));
    EXPECT_EQ(L"The array does not hold the expected elements.", description);
    EXPECT_EQ(E_INVALIDARG, raised([] { SafeArr<LONG> wrong(VT_I2, 2); }));
    // An SCODE is a 4-byte integer like LONG, so VT_ERROR is accepted, whereas the 2-byte VT_I2
    // above is not.
    EXPECT_EQ(S_OK, raised([] { SafeArr<LONG> fits(VT_ERROR, 2); }));
}

// Stands in for an automation call that hands back an array through SAFEARRAY**.
void call(SAFEARRAY **slot, SAFEARRAY *returned)
{
    *slot = returned;
}

TEST(SafeArrOut, NoArrayLeavesTheOwnerEmpty)
{
    SafeArr<LONG> owner(VT_I4, 2);
    SAFEARRAY *given = owner.mpGetArray();
    {
        SafeArrOut<LONG> out(owner);
        EXPECT_EQ(given, *static_cast<SAFEARRAY **>(out));
        // The lock must be off while the array is lent, because SafeArrayDestroy refuses a locked
        // array and the callee may have to destroy it.
        EXPECT_EQ(0u, given->cLocks);
        call(out, nullptr);
        SafeArrayDestroy(given); // the callee's to free
    }
    EXPECT_EQ(nullptr, owner.mpGetArray());
    EXPECT_EQ(nullptr, owner.mpGetData());
    EXPECT_EQ(0, owner.mlGetCount());
}

TEST(SafeArrOut, TheSameArrayBackIsLockedAgain)
{
    SafeArr<LONG> owner(VT_I4, 2);
    owner[1] = 7;
    SAFEARRAY *given = owner.mpGetArray();
    {
        SafeArrOut<LONG> out(owner);
        // The callee leaves the very pointer it was given. The owner must not destroy it as an
        // outdated array, and must lock it exactly once, with the 7 still in place.
        call(out, given);
    }
    EXPECT_EQ(given, owner.mpGetArray());
    EXPECT_EQ(1u, given->cLocks);
    EXPECT_EQ(7, owner[1]);
    EXPECT_EQ(2, owner.mlGetCount());
}

TEST(SafeArrOut, NewArrayIsAdopted)
{
    SafeArr<BSTR> owner;
    // From the hand-over on the array belongs to the owner, so the test doesn't destroy it.
    SAFEARRAY *returned = vector(VT_BSTR, 2);
    LONG index = 1;
    SafeArrayPutElement(returned, &index, SysAllocString(L"Vault"));
    {
        SafeArrOut<BSTR> out(owner);
        call(out, returned);
    }
    EXPECT_EQ(returned, owner.mpGetArray());
    EXPECT_EQ(2, owner.mlGetCount());
    EXPECT_STREQ(L"Vault", owner[1]);
}

TEST(SafeArrOut, ArrayOfAnotherShapeIsRefusedBeforeIndexing)
{
    // Two by two numbers: the element type is right and only the number of dimensions is wrong.
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    // Element size alone wouldn't sort these out: in a 32-bit build a BSTR is as wide as a LONG.
    const struct {
        const char *what;
        SAFEARRAY *array;
    } cases[] = {
        {"two dimensions", SafeArrayCreate(VT_I4, 2, square)},
        {"strings", vector(VT_BSTR, 2)},
        {"short numbers", vector(VT_I2, 2)},
        {"doubles", vector(VT_R8, 2)},
        {"variants", vector(VT_VARIANT, 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SafeArr<LONG> owner;
        // The exception comes from the destructor of out, after call has filled the slot. The
        // owner lives outside the lambda so that its state can be checked afterwards.
        EXPECT_EQ(E_INVALIDARG, raised([&] {
            SafeArrOut<LONG> out(owner);
            call(out, c.array);
        }));
        EXPECT_EQ(nullptr, owner.mpGetArray());
        EXPECT_EQ(0, owner.mlGetCount());
    }
}

TEST(SafeArrOut, NoSecondExceptionWhileOneIsOnItsWay)
{
    SafeArr<LONG> owner;
    HRESULT hr = raised([&] {
        SafeArrOut<LONG> out(owner);
        call(out, vector(VT_BSTR, 1));
        // While this exception unwinds, the destructor of out meets an array of strings it can't
        // accept. A second exception would end the process through std::terminate, so the array is
        // dropped silently and the first code survives.
        _com_issue_error(E_ACCESSDENIED);
    });
    EXPECT_EQ(E_ACCESSDENIED, hr);
    EXPECT_EQ(nullptr, owner.mpGetArray());
}

TEST(SafeArr, ExistingArrayIsCheckedAndLocked)
{
    // The constructor takes over an array made elsewhere, with the same type check and the same
    // single lock as for one it creates.
    SafeArr<LONG> taken(vector(VT_I4, 4));
    EXPECT_EQ(4, taken.mlGetCount());
    EXPECT_EQ(1u, taken.mpGetArray()->cLocks);
    EXPECT_EQ(E_INVALIDARG, raised([] { SafeArr<LONG> wrong(vector(VT_BSTR, 1)); }));
}

// Meant for a fresh, zeroed entry, since strings already there are overwritten without being
// freed. The new strings belong to the record and go with its array.
void fill(ZemCmdEntry &entry, long id, const wchar_t *path)
{
    entry.mlObjectID = id;
    entry.mlFolderID = id + 1;
    entry.mlKind = 1;
    entry.mlVersion = 3;
    entry.mbsPath = SysAllocString(path);
    entry.mbsPath2 = SysAllocString(L"Default");
}

TEST_F(VaultRecords, ZemCmdEntryRecordsReadBackTheSame)
{
    static_assert(sizeof(ZemCmdEntry) == 60, "the vault's record layout");
    SafeArr<ZemCmdEntry> items(2);
    ASSERT_EQ(2, items.mlGetCount());
    EXPECT_EQ(60u, SafeArrayGetElemsize(items.mpGetArray()));
    // New records must start as zeros: a string pointer with a random value would be freed along
    // with the array.
    const BYTE zero[60] = {};
    EXPECT_EQ(0, memcmp(zero, &items[0], sizeof(zero)));
    fill(items[0], 101, L"C:\\Vault\\Part.kdxprt");
    fill(items[1], 202, L"C:\\Vault\\Assembly.kdxasm");

    // The vault reads the items through the record information of its own library.
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(S_OK, SafeArrayGetVartype(items.mpGetArray(), &vt));
    EXPECT_EQ(VT_RECORD, vt);
    for (LONG i = 0; i < 2; ++i) {
        // The record copy first releases what the destination holds, so the destination has to
        // start as zeros.
        ZemCmdEntry read = {};
        ASSERT_EQ(S_OK, SafeArrayGetElement(items.mpGetArray(), &i, &read));
        // Copying a record duplicates its strings, so their pointers differ. The bytes before and
        // after them are compared raw, the strings by their text.
        EXPECT_EQ(0, memcmp(&read, &items[i], offsetof(ZemCmdEntry, mbsPath)));
        EXPECT_EQ(0, memcmp(&read.mlFlags, &items[i].mlFlags, sizeof(ZemCmdEntry) - offsetof(ZemCmdEntry, mlFlags)));
        EXPECT_STREQ(items[i].mbsPath, read.mbsPath);
        EXPECT_STREQ(L"Default", read.mbsPath2);
        // read is a plain struct that frees nothing by itself, so its copied strings are released
        // by hand.
        SysFreeString(read.mbsPath);
        SysFreeString(read.mbsPath2);
    }
    SAFEARRAY *copy = nullptr;
    ASSERT_EQ(S_OK, SafeArrayCopy(items.mpGetArray(), &copy));
    SafeArr<ZemCmdEntry> received(copy);
    EXPECT_EQ(202, received[1].mlObjectID);
    EXPECT_STREQ(L"C:\\Vault\\Assembly.kdxasm", received[1].mbsPath);
}

TEST_F(VaultRecords, RecordStringsAreFreedWithTheArray)
{
    // OLE Automation keeps freed strings in a cache for reuse. With the cache on, the spy might
    // not see the memory returned, so it is switched off before the strings are allocated.
    auto setNoCache = reinterpret_cast<void(WINAPI *)()>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "SetOaNoCache"));
    ASSERT_NE(nullptr, setNoCache);
    setNoCache();
    BSTR paths[4];
    // Declared outside the block so that it is still watching when the array is destroyed at the
    // closing brace.
    TaskAllocatorSpy spy;
    {
        SafeArr<ZemCmdEntry> items(2);
        fill(items[0], 1, L"first");
        fill(items[1], 2, L"second");
        // After the block these pointers dangle and serve as addresses only. A BSTR points behind
        // its length prefix, so it isn't the start of the allocated memory.
        paths[0] = items[0].mbsPath, paths[1] = items[0].mbsPath2;
        paths[2] = items[1].mbsPath, paths[3] = items[1].mbsPath2;
    }
    for (BSTR path : paths)
        EXPECT_TRUE(spy.mbFreedAround(path));
}

TEST_F(VaultRecords, RecordOfAnotherTypeIsRefused)
{
    SafeArr<VaultIdPairRecord> pairs(1);
    pairs[0].mlFileID = 5;
    SafeArr<ZemCmdEntry> owner;
    SAFEARRAY *copy = nullptr;
    // pairs keeps its own array, so the owner is offered a copy. Both kinds are VT_RECORD, which
    // means the refusal must rest on the record type and not on the variant type.
    ASSERT_EQ(S_OK, SafeArrayCopy(pairs.mpGetArray(), &copy));
    EXPECT_EQ(E_INVALIDARG, raised([&] {
        SafeArrOut<ZemCmdEntry> out(owner);
        call(out, copy);
    }));
    EXPECT_EQ(nullptr, owner.mpGetArray());
}

// A record GUID the library does not hold.
struct UnknownRecord {
    long value;
};

} // namespace

// A specialization can't be placed in the unnamed namespace when its template is declared outside
// it, so that namespace is closed here and reopened below.
template <>
struct SafeArrElement<UnknownRecord> : SafeArrRecordElement {
    static constexpr GUID recordGuid = {0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
};

namespace {

TEST_F(VaultRecords, UnknownRecordRaisesWithTheLibrarysCode)
{
    IRecordInfo *info = nullptr;
    // The expected code is asked from the same API instead of being written down. The lookup names
    // library version 5.28 and locale 9.
    HRESULT expected = GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 9,
        SafeArrElement<UnknownRecord>::recordGuid, &info);
    // If the record were found, expected would be a success code and the comparison below would
    // prove nothing.
    ASSERT_TRUE(FAILED(expected));
    std::wstring description;
    EXPECT_EQ(expected, raised([] { SafeArr<UnknownRecord> unknown(1); }, &description));
    EXPECT_EQ(L"Couldn't get record info from guids.", description);
}

} // namespace
