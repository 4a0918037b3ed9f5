// Damaged outside input for the parsers of the task add-in: "FileCardData", the XML file lists
// and the rows of the vault's listing. Each run tries a number of mutations of valid input (the
// environment value HARNOCK_MUTATIONS, 2000 when unset; a long run sets 100000): none may crash,
// and each ends in a clear result.
#include "FakeTaskObject.h"
#include "FakeVault.h"
#include <VaultRecords.h>
#include <ZemManager.h>
#include <cstdlib>
#include <random>

using testing::_;
using testing::Invoke;
using testing::NiceMock;
using testing::Return;

namespace
{
// atoi gives 0 for text that is not a number, so such a setting falls back to 2000, as do zero and
// negative values.
int mutationCount()
{
    const char *setting = getenv("HARNOCK_MUTATIONS");
    int count = setting ? atoi(setting) : 0;
    return count > 0 ? count : 2000;
}

// One random change: a character replaced, a range removed or doubled, a special character put
// in, or the text cut.
std::wstring mutate(std::wstring text, std::mt19937 &random)
{
    static const wchar_t specials[] = L"<>/;&\n\r\t\"'=!-?[]0123456789\xFFFF";
    // One to four changes are made, each at a position drawn anew from the current length. An
    // empty text ends the loop early, since there is no position left to draw.
    int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes && !text.empty(); ++i) {
        size_t at = random() % text.size();
        // The range stays inside the text: with 5 characters left after the position, the length
        // is 1 to 5, and it never exceeds 16.
        size_t length = 1 + random() % std::min<size_t>(16, text.size() - at);
        switch (random() % 5) {
        case 0: {
            // Any character but the halves of a surrogate pair, which a BSTR from the vault never splits.
            wchar_t c = static_cast<wchar_t>(1 + random() % 0xFFFE);
            // The drawn value runs from 1 to 0xFFFE, so this case puts in no null character, which
            // would end the text early for a parser reading up to the terminator.
            text[at] = c >= 0xD800 && c < 0xE000 ? L'\u00E9' : c;
            break;
        }
        case 1: text.erase(at, length); break;
        case 2: text.insert(at, text.substr(at, length)); break;
        // The size includes the string's terminator, so 1 is taken off to keep it from being
        // drawn.
        case 3: text.insert(at, 1, specials[random() % (sizeof specials / sizeof *specials - 1)]); break;
        default: text.resize(at); break;
        }
    }
    return text;
}
} // namespace

TEST(ParserMutationTest, DamagedFileCardDataKeepsOnlyKnownVariables)
{
    const ZemManager::CardVariableIds ids = {{L"Note", 1}, {L"Description", 2}, {L"Number", 3}};
    const std::wstring valid = L"Note;8;free;text\nDescription;100;Description\nNumber;5;\nNote;7;\n";
    // The seed is fixed, so a failing run number, which the assertions print, leads to the same
    // damaged text next time.
    std::mt19937 random(2026);
    for (int i = 0, n = mutationCount(); i < n; ++i) {
        std::wstring text = mutate(valid, random);
        for (const ZemManager::CardMapping &mapping : ZemManager::gvParseFileCardData(text.c_str(), ids)) {
            // Whatever the damage, a mapping must point to a variable from ids: the destination
            // always, the source when the kind is 100. Text may come with kind 8 alone.
            ASSERT_TRUE(mapping.destinationId >= 1 && mapping.destinationId <= 3) << i;
            ASSERT_TRUE(mapping.kind != 100 || (mapping.sourceId >= 1 && mapping.sourceId <= 3)) << i;
            ASSERT_TRUE(mapping.kind == 8 || mapping.text.IsEmpty()) << i;
        }
    }
}

TEST(ParserMutationTest, DamagedFileListsReadOrFailClearly)
{
    const std::wstring valid = L"<sels><sel><doc_id>-1</doc_id><proj_id>12</proj_id><path>C:\\V\\a &amp; b.kdxprt</path>"
                               L"<ver>3</ver><conf>Default</conf><extra>x</extra></sel><sel><doc_id>7</doc_id></sel></sels>";
    NiceMock<FakeTaskObject> instance(FakeTaskObject::e_answersInstance);
    std::wstring current;
    // The lambda refers to current, so each read hands out the text of the present run as a newly
    // allocated BSTR, which passes to the caller with the VARIANT.
    ON_CALL(instance, ReadInstanceValue(_, _)).WillByDefault(Invoke([&](BSTR, VARIANT *value) {
        V_VT(value) = VT_BSTR;
        V_BSTR(value) = SysAllocStringLen(current.data(), static_cast<UINT>(current.size()));
        return S_OK;
    }));
    ZemManager manager;
    std::mt19937 random(2027);
    int read = 0, failed = 0;
    for (int i = 0, n = mutationCount(); i < n; ++i) {
        current = mutate(valid, random);
        std::vector<ZemManager::File> files;
        HRESULT hr = manager.mlReadFileList(static_cast<IZemTaskInstance *>(&instance), files, false);
        ASSERT_TRUE(hr == S_OK || hr == E_POINTER) << i << " " << std::hex << hr;
        // The valid list has two entries, and four changes can add at most 4 x 16 = 64 characters.
        // More than 64 files would therefore mean entries that the text does not hold.
        ASSERT_LE(files.size(), 64u) << i;
        (hr == S_OK ? read : failed)++;
    }
    // Both ways out are taken.
    EXPECT_GT(read, 0);
    EXPECT_GT(failed, 0);
}

namespace
{
class FakeListing : public FakeComObject<IZemBatchListing, &IID_IZemBatchListing>
{
public:
    MOCK_METHOD(HRESULT, AddFileToList, (VARIANT, DATE, long, long), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, CreateList, (BSTR, SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, AddFolderToList, (VARIANT, long, long), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ListedFileCount, (long *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, GetListRows, (SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ClearList, (), (Calltype(STDMETHODCALLTYPE), override));
};

// A row array as a damaged vault might hand it over: rows of random ids, or an array of another
// layout (values, another record, two dimensions, odd bounds).
SAFEARRAY *damagedRows(std::mt19937 &random)
{
    // Values 3 and 4 both reach the default case, so about two in five arrays have the right
    // record type and the rest a wrong layout.
    switch (random() % 5) {
    case 0: return SafeArrayCreateVector(VT_I4, 0, random() % 4);
    case 1: {
        IRecordInfo *info = gpGetVaultRecordInfo(__uuidof(VaultIdPairRecord));
        SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, 0, random() % 4, info);
        // The array keeps its own reference to the record description, so the one obtained here is
        // released.
        info->Release();
        return array;
    }
    case 2: {
        SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
        return SafeArrayCreate(VT_VARIANT, 2, bounds);
    }
    default: {
        IRecordInfo *info = gpGetVaultRecordInfo(__uuidof(BatchListRowRecord));
        ULONG count = random() % 6;
        // The lower bound is -1, 0 or 1, so a reader that assumes rows start at index 0 is put to
        // the test. The count runs from 0 to 5.
        SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, static_cast<LONG>(random() % 3) - 1, count, info);
        info->Release();
        BatchListRowRecord *rows = nullptr;
        if (count && SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void **>(&rows)))) {
            for (ULONG i = 0; i < count; ++i) {
                // Ids run from 0 to 3 while the test asks for files 1 and 3, so rows may match,
                // repeat an id or belong to no requested file.
                rows[i].mlFileID = static_cast<long>(random() % 4);
                rows[i].mlVersion = static_cast<long>(random());
            }
            SafeArrayUnaccessData(array);
        }
        return array;
    }
    }
}
} // namespace

TEST(ParserMutationTest, DamagedListingRowsMatchOrFailClearly)
{
    NiceMock<FakeVault> vault;
    NiceMock<FakeListing> listing;
    ON_CALL(vault, QueryRootPath(_)).WillByDefault(Invoke([](BSTR *root) {
        *root = SysAllocString(L"C:\\V");
        return S_OK;
    }));
    ON_CALL(vault, OpenUtility(ZemUtil_BatchListing, _)).WillByDefault(Invoke([&](long, IUnknown **utility) {
        *utility = static_cast<IZemBatchListing *>(&listing);
        // The caller releases the utility it receives, so the fake, which lives on the stack,
        // counts a reference for it.
        listing.AddRef();
        return S_OK;
    }));
    std::mt19937 random(2028);
    ON_CALL(listing, AddFileToList(_, _, _, _)).WillByDefault(Return(S_OK));
    // The call succeeds but supplies no columns, so the list must cope with a null array here.
    ON_CALL(listing, CreateList(_, _)).WillByDefault(Invoke([](BSTR, SAFEARRAY **columns) {
        *columns = nullptr;
        return S_OK;
    }));
    ON_CALL(listing, GetListRows(_)).WillByDefault(Invoke([&](SAFEARRAY **rows) {
        *rows = damagedRows(random);
        return S_OK;
    }));
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(&vault, 1, false));
    int matched = 0, refused = 0;
    for (int i = 0, n = mutationCount(); i < n; ++i) {
        // The files are built afresh for each run, so nothing matched in one run carries over to
        // the next.
        std::vector<ZemManager::File> files(2);
        files[0].fileId = 1;
        files[1].fileId = 3;
        try {
            ASSERT_EQ(S_OK, manager.mlListFiles(files)) << i;
            matched++;
        } catch (const _com_error &error) {
            ASSERT_EQ(E_INVALIDARG, error.Error()) << i;
            refused++;
        }
    }
    // Both counts must be above zero, or the random arrays would have exercised just one of the
    // two outcomes.
    EXPECT_GT(matched, 0);
    EXPECT_GT(refused, 0);
}
