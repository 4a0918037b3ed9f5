#include "VListCtrlItem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// StrCmpNIW's rule: each text up to its terminator, at most 256 characters, case ignored, in the
// thread locale's order. Sort keys are made with the same flags, so both give one order.
const int kCompareLength = 256;
const DWORD kCompareFlags = NORM_IGNORECASE;

struct LocaleName
{
    wchar_t text[LOCALE_NAME_MAX_LENGTH] = {};
    LocaleName() { LCIDToLocaleName(GetThreadLocale(), text, LOCALE_NAME_MAX_LENGTH, 0); }
};

// The column's text, up to its terminator (a row may leave characters behind it).
int compareText(VListCtrlItem *item, int column, wchar_t (&text)[kCompareLength])
{
    text[0] = 0;
    item->mvGetText(column, text, kCompareLength);
    return static_cast<int>(wcsnlen(text, kCompareLength));
}

// Byte order, eight bytes at a time: the keys of one list often share a long start.
int compareKeys(const VListCtrlSortKey &a, const VListCtrlSortKey &b)
{
    size_t common = std::min(a.size, b.size), i = 0;
    for (; i + 8 <= common; i += 8) {
        unsigned long long x, y;
        memcpy(&x, a.bytes + i, 8);
        memcpy(&y, b.bytes + i, 8);
        if (x != y)
            return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    for (; i < common; ++i)
        if (a.bytes[i] != b.bytes[i])
            return a.bytes[i] < b.bytes[i] ? -1 : 1;
    return (a.size > b.size) - (a.size < b.size);
}

// Appends the key of the text to the bytes; answers its size.
size_t appendSortKey(const wchar_t *locale, const wchar_t *text, int length, std::vector<BYTE> &bytes)
{
    BYTE key[1024]; // enough for most keys of 256 characters; a longer one is measured first
    int size = LCMapStringEx(locale, LCMAP_SORTKEY | kCompareFlags, text, length, reinterpret_cast<LPWSTR>(key),
                             sizeof key, nullptr, nullptr, 0);
    if (size > 0) {
        bytes.insert(bytes.end(), key, key + size);
        return size;
    }
    size = LCMapStringEx(locale, LCMAP_SORTKEY | kCompareFlags, text, length, nullptr, 0, nullptr, nullptr, 0);
    size_t start = bytes.size();
    bytes.resize(start + size);
    LCMapStringEx(locale, LCMAP_SORTKEY | kCompareFlags, text, length, reinterpret_cast<LPWSTR>(&bytes[start]), size,
                  nullptr, nullptr, 0);
    return size;
}

} // namespace

int VListCtrlItem::miGetDefaultImage(int)
{
    return -1;
}

int VListCtrlItem::miCompare(VListCtrlItem *pOther, int sortKey)
{
    int column = std::abs(sortKey) - 1;
    int result;
    if (mSortKey.bytes && pOther->mSortKey.bytes && mSortKey.column == column && pOther->mSortKey.column == column) {
        result = compareKeys(mSortKey, pOther->mSortKey);
    } else {
        // Wine's StrCmpNIW reads on past a terminator (so "ab" came after "abc"): the lengths are
        // given here.
        wchar_t mine[kCompareLength], theirs[kCompareLength];
        int mineLength = compareText(this, column, mine), theirLength = compareText(pOther, column, theirs);
        result = CompareStringEx(LocaleName().text, kCompareFlags, mine, mineLength, theirs, theirLength, nullptr,
                                 nullptr, 0) -
                 CSTR_EQUAL;
    }
    return sortKey < 0 ? -result : result;
}

bool VListCtrlItem::mbOnMouseEvent(int, CPoint, UINT, int, int, VListCtrl *)
{
    return false;
}

void VListCtrlItem::mvOnVScroll(VListCtrl *, UINT) {}

void VListCtrlItem::mvOnMouseWheel(VListCtrl *, UINT, short) {}

bool VListCtrlItem::mbOnMouseMove(int, int, const RECT &, UINT, CPoint, VListCtrl *)
{
    return false;
}

bool VListCtrlItem::mbOnHover(int, int, const RECT &, UINT, CPoint, VListCtrl *)
{
    return false;
}

VListCtrlSortKeys::VListCtrlSortKeys(VListCtrlItem *const *items, INT_PTR count, int column)
    : m_items(items), m_count(count)
{
    LocaleName locale;
    std::vector<size_t> starts(count);
    m_bytes.reserve(count * 64);
    for (INT_PTR i = 0; i < count; ++i) {
        wchar_t text[kCompareLength];
        int length = compareText(items[i], column, text);
        starts[i] = m_bytes.size();
        items[i]->mSortKey.size = appendSortKey(locale.text, text, length, m_bytes);
    }
    // The buffer no longer moves: the rows may point into it.
    for (INT_PTR i = 0; i < count; ++i) {
        items[i]->mSortKey.bytes = m_bytes.data() + starts[i];
        items[i]->mSortKey.column = column;
    }
}

VListCtrlSortKeys::~VListCtrlSortKeys()
{
    for (INT_PTR i = 0; i < m_count; ++i)
        m_items[i]->mSortKey = VListCtrlSortKey();
}
