/*
 * Exercises the Registry wrapper against the real Windows registry: what it reads, what it writes
 * and which Win32 code it reports. The fixture opens one scratch key twice, once as a raw handle
 * and once through the wrapper, so a value planted by plain API calls is read by the wrapper and
 * the other way round. Table-driven tests overwrite the same value "v" case after case. The view
 * test at the end does without the fixture and needs a process that may write to
 * HKEY_LOCAL_MACHINE.
 */
#include <Registry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const wchar_t scratch[] = L"Software\\HarnockCommonTests\\Registry";

using Bytes = std::vector<BYTE>;

// Gives the bytes of the text as the registry stores them. The length comes from size(), so NULs
// inside the text count: std::wstring(L"a\0", 2) becomes 4 bytes, or 6 with the terminator.
Bytes wide(const std::wstring &text, bool terminated = true)
{
    const BYTE *p = reinterpret_cast<const BYTE *>(text.data());
    Bytes bytes(p, p + text.size() * sizeof(wchar_t));
    // Two zero bytes make one wide NUL, so L"GB" becomes 6 bytes.
    if (terminated)
        bytes.insert(bytes.end(), 2, 0);
    return bytes;
}

class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A run that broke off may have left the key behind with values in it. The result is
        // ignored because the key is normally absent.
        RegDeleteTreeW(HKEY_CURRENT_USER, scratch);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, scratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     &m_key, nullptr));
        ASSERT_TRUE(m_registry.mbOpen(HKEY_CURRENT_USER, scratch, KEY_READ | KEY_WRITE, FALSE));
    }
    void TearDown() override
    {
        // m_registry may still have the key open when the tree is deleted. Windows then marks the
        // key as deleted and drops it with its last handle.
        RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, scratch);
    }
    void setRaw(DWORD type, const Bytes &data)
    {
        // Empty data is written as a null pointer with length 0, which stores a value that exists
        // but has no bytes.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_key, L"v", 0, type, data.empty() ? nullptr : data.data(),
                                     static_cast<DWORD>(data.size())));
    }
    Bytes getRaw(DWORD *type)
    {
        // Values read back must fit into 256 bytes. For a longer one the query fails and size
        // becomes the length needed, not the length read.
        BYTE buffer[256];
        DWORD size = sizeof(buffer);
        // ASSERT_EQ returns without a value, so it can't be used in a function that returns Bytes.
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(m_key, L"v", nullptr, type, buffer, &size));
        return Bytes(buffer, buffer + size);
    }

    HKEY m_key = nullptr;
    Registry m_registry;
};

struct StringCase {
    const char *what;
    DWORD type;
    Bytes data;
    bool ok;
    const wchar_t *text; // the result afterwards ("untouched" when the read fails)
};

TEST_F(RegistryTest, QueryStringReadsTextValuesAsStored)
{
    // REG_EXPAND_SZ is resolved from the environment of this process, so the variable must be set
    // before the first read.
    SetEnvironmentVariableW(L"HARNOCK_TEST_FOLDER", L"C:\\Expanded");
    // Three characters without a terminator are 6 bytes. The seventh is half a character, which
    // must not show up in the text.
    Bytes odd = wide(L"abc", false);
    odd.push_back(0);
    const StringCase cases[] = {
        {"empty REG_SZ", REG_SZ, {}, true, L""},
        {"terminated", REG_SZ, wide(L"Malvetta"), true, L"Malvetta"},
        {"without terminator", REG_SZ, wide(L"abc", false), true, L"abc"},
        {"odd byte count", REG_SZ, odd, true, L"abc"},
        {"expanded", REG_EXPAND_SZ, wide(L"%HARNOCK_TEST_FOLDER%\\Lang"), true, L"C:\\Expanded\\Lang"},
        {"number", REG_DWORD, {1, 0, 0, 0}, false, L"untouched"},
        {"list", REG_MULTI_SZ, wide(std::wstring(L"a\0", 2)), false, L"untouched"},
    };
    for (const StringCase &c : cases) {
        SCOPED_TRACE(c.what);
        setRaw(c.type, c.data);
        // The marker text shows two things: a refused read leaves the caller's string alone, and
        // an empty REG_SZ really replaces it with an empty text.
        CString result(L"untouched");
        EXPECT_EQ(c.ok, m_registry.mbQueryString(L"v", result));
        EXPECT_STREQ(c.text, result);
        // This holds for the refused types too. The Win32 query itself succeeded, so callers must
        // go by the return value and can't recognise a wrong type from the code.
        EXPECT_EQ(ERROR_SUCCESS, m_registry.mlGetLastResult());
    }
}

TEST_F(RegistryTest, MissingValueFailsWithTheWin32Code)
{
    CString text(L"untouched");
    DWORD number = 7;
    CStringList list;
    EXPECT_FALSE(m_registry.mbQueryString(L"absent", text));
    // This code separates a missing value from one of the wrong type, which leaves ERROR_SUCCESS.
    // It has to be checked before the next read replaces it.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, m_registry.mlGetLastResult());
    EXPECT_FALSE(m_registry.mbQueryDWord(L"absent", &number));
    EXPECT_FALSE(m_registry.mbQueryStringList(L"absent", list));
    EXPECT_STREQ(L"untouched", text);
    EXPECT_EQ(7u, number);
}

struct DWordCase {
    const char *what;
    DWORD type;
    Bytes data;
    bool ok;
    // Stays at the marker 99 where the read is refused.
    DWORD value;
};

TEST_F(RegistryTest, QueryDWordTakesOnlyFourByteNumbers)
{
    // Type and size must both fit: the 4-byte binary fails on its type, the 2-byte REG_DWORD on
    // its size. The big endian bytes 0, 0, 0, 1 must be swapped to give 1; taken as they lie they
    // would give 0x01000000.
    const DWordCase cases[] = {
        {"REG_DWORD", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, true, 0x12345678},
        {"big endian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, true, 1},
        {"4-byte binary", REG_BINARY, {1, 0, 0, 0}, false, 99},
        {"REG_QWORD", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false, 99},
        {"2-byte REG_DWORD", REG_DWORD, {1, 0}, false, 99},
        {"8-byte REG_DWORD", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false, 99},
    };
    for (const DWordCase &c : cases) {
        SCOPED_TRACE(c.what);
        setRaw(c.type, c.data);
        DWORD value = 99;
        EXPECT_EQ(c.ok, m_registry.mbQueryDWord(L"v", &value));
        EXPECT_EQ(c.value, value);
    }
}

struct ListCase {
    const char *what;
    DWORD type;
    Bytes data;
    bool ok;
    std::vector<std::wstring> texts;
};

TEST_F(RegistryTest, QueryStringListSplitsTheTexts)
{
    // wide() adds the NUL that closes the list, so "a and b" is a, NUL, b, NUL, NUL: 10 bytes. A
    // single NUL is an empty list, while two are one empty text and the closing NUL. In the odd
    // case the missing high byte of 'y' counts as 0, so the last character is kept.
    const ListCase cases[] = {
        {"2 bytes", REG_MULTI_SZ, {0, 0}, true, {}},
        {"a and b", REG_MULTI_SZ, wide(std::wstring(L"a\0b\0", 4)), true, {L"a", L"b"}},
        {"4 NUL bytes", REG_MULTI_SZ, {0, 0, 0, 0}, true, {L""}},
        {"without terminators", REG_MULTI_SZ, wide(L"ab", false), true, {L"ab"}},
        {"odd byte count", REG_MULTI_SZ, {'x', 0, 'y'}, true, {L"xy"}},
        {"REG_SZ", REG_SZ, wide(L"a"), false, {}},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.what);
        setRaw(c.type, c.data);
        CStringList list;
        // The old entry must be gone in every case, also when the type is refused. Unlike
        // mbQueryString, a refused list read leaves the output empty rather than untouched.
        list.AddTail(L"stale");
        EXPECT_EQ(c.ok, m_registry.mbQueryStringList(L"v", list));
        std::vector<std::wstring> texts;
        for (POSITION pos = list.GetHeadPosition(); pos;)
            texts.push_back(list.GetNext(pos).GetString());
        EXPECT_EQ(c.texts, texts);
    }
}

TEST_F(RegistryTest, SetStringListWritesEachTextAndOneMoreNul)
{
    // {a, bc} is stored as a, NUL, b, c, NUL, NUL, which is 12 bytes. An empty list is the closing
    // NUL alone, and one empty text takes 4 bytes, so the two stay distinct when read back.
    struct {
        std::vector<const wchar_t *> texts;
        Bytes data;
    } const cases[] = {
        {{}, {0, 0}},
        {{L"a", L"bc"}, wide(std::wstring(L"a\0bc\0", 5))},
        {{L""}, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        CStringList list;
        for (const wchar_t *text : c.texts)
            list.AddTail(text);
        EXPECT_TRUE(m_registry.mbSetStringList(L"v", list));
        DWORD type = 0;
        EXPECT_EQ(c.data, getRaw(&type));
        EXPECT_EQ(REG_MULTI_SZ, type);
    }
}

TEST_F(RegistryTest, SetStringWritesTheTerminator)
{
    EXPECT_TRUE(m_registry.mbSetString(L"v", L"GB"));
    DWORD type = 0;
    EXPECT_EQ(wide(L"GB"), getRaw(&type));
    EXPECT_EQ(REG_SZ, type);
}

TEST_F(RegistryTest, CreateWithoutSubkeyOpensTheRootItself)
{
    setRaw(REG_SZ, wide(L"root"));
    Registry same;
    ASSERT_TRUE(same.mbOpen(m_key, nullptr, KEY_READ, TRUE));
    CString text;
    EXPECT_TRUE(same.mbQueryString(L"v", text));
    EXPECT_STREQ(L"root", text);
    // The marker makes a failed query visible, since 0 would look like success. A subkey created
    // by mbOpen would be counted as 1.
    DWORD subkeys = 99;
    RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr);
    EXPECT_EQ(0u, subkeys);
}

TEST_F(RegistryTest, OpeningAgainClosesTheKeyHeldBefore)
{
    // The handle is noted first because the wrapper no longer has it after the next call, even
    // though that call fails.
    HKEY first = m_registry.mhGetKey();
    EXPECT_FALSE(m_registry.mbOpen(HKEY_CURRENT_USER, L"Software\\HarnockCommonTests\\Absent", KEY_READ, FALSE));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, m_registry.mlGetLastResult());
    EXPECT_EQ(nullptr, m_registry.mhGetKey());
    // The old handle value is used on purpose to prove that it was closed. Don't open other
    // handles before this query: Windows may give out the same value again.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryInfoKeyW(first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr));
    CString text;
    EXPECT_FALSE(m_registry.mbQueryString(L"v", text));
    EXPECT_NE(ERROR_SUCCESS, m_registry.mlGetLastResult());
}

TEST(RegistryViews, EachViewSeesItsOwnKey)
{
    const wchar_t path[] = L"Software\\HarnockCommonTests\\Views";
    // Both views are written before either is read. If they shared one key, "64" would overwrite
    // "32" and the first read below would fail.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        Registry key;
        ASSERT_TRUE(key.mbOpen(HKEY_LOCAL_MACHINE, path, KEY_READ | KEY_WRITE | view, TRUE));
        ASSERT_TRUE(key.mbSetString(L"View", view == KEY_WOW64_32KEY ? L"32" : L"64"));
    }
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        Registry key;
        ASSERT_TRUE(key.mbOpen(HKEY_LOCAL_MACHINE, path, KEY_READ | view, FALSE));
        CString text;
        EXPECT_TRUE(key.mbQueryString(L"View", text));
        EXPECT_STREQ(view == KEY_WOW64_32KEY ? L"32" : L"64", text);
    }
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        // RegDeleteKeyExW refuses a key that has subkeys, so the inner key must go before its
        // parent, and in each view separately.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, view, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\HarnockCommonTests", view, 0);
    }
}

} // namespace
