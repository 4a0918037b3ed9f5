/*
 * Implements a wide-character string class on top of one std::wstring, m_str, with lengths and
 * positions passed as int. Narrow text is converted on the way in, and the plain assigning,
 * appending and comparing calls take a null text pointer as an empty string. Positions out of
 * range are handled in two ways: the slicing and editing calls clip them, while indexed access and
 * the length setters throw. Direct writing goes through GetBuffer or GetBufferSetLength and ends
 * with ReleaseBuffer, which makes the length match the text again.
 */
#include <afx.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

namespace {

const wchar_t *orEmpty(const wchar_t *psz)
{
    return psz ? psz : L"";
}

// Converts in two passes: the first call, without a buffer, returns the number of wide characters,
// and the second fills a string of that size. As nLength is explicit, no terminator is added to
// the count, and a conversion that yields 0 gives an empty string.
std::wstring fromNarrow(const char *pch, int nLength)
{
    if (!pch || nLength <= 0)
        return std::wstring();
    int cch = MultiByteToWideChar(CP_THREAD_ACP, 0, pch, nLength, nullptr, 0);
    std::wstring result(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, pch, nLength, &result[0], cch);
    return result;
}

// Negative counts become 0 and larger ones stop at nAvailable: with 5 available, -1 gives 0, 3
// stays 3 and 9 gives 5.
int clampCount(int nCount, int nAvailable)
{
    return std::max(0, std::min(nCount, nAvailable));
}

} // namespace

// A non-null pointer whose value fits in 16 bits is a string resource id, as MAKEINTRESOURCE makes
// it, and must not be read as text. If the load fails, the string stays empty.
CString::CString(const wchar_t *psz)
{
    if (psz && IS_INTRESOURCE(psz))
        LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(psz)));
    else
        m_str = orEmpty(psz);
}

CString::CString(const wchar_t *pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(wchar_t ch, int nRepeat)
{
    if (nRepeat > 0)
        m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString::CString(const char *psz) : m_str(fromNarrow(psz, psz ? static_cast<int>(strlen(psz)) : 0))
{
}

CString::CString(const char *pch, int nLength) : m_str(fromNarrow(pch, nLength))
{
}

// The pointer is taken as text here; the resource id form belongs to the constructor.
CString &CString::operator=(const wchar_t *psz)
{
    m_str = orEmpty(psz);
    return *this;
}

CString &CString::operator=(const char *psz)
{
    return *this = CString(psz);
}

CString &CString::operator=(wchar_t ch)
{
    m_str.assign(1, ch);
    return *this;
}

wchar_t CString::GetAt(int iChar) const
{
    // An index equal to the length is allowed and reads the terminator, so GetAt(3) on "abc"
    // returns 0; SetAt refuses that index.
    if (iChar < 0 || iChar > GetLength())
        AfxThrowInvalidArgException();
    return m_str.c_str()[iChar];
}

void CString::SetAt(int iChar, wchar_t ch)
{
    if (iChar < 0 || iChar >= GetLength())
        AfxThrowInvalidArgException();
    m_str[static_cast<size_t>(iChar)] = ch;
}

CString &CString::operator+=(const CString &str)
{
    m_str += str.m_str;
    return *this;
}

CString &CString::operator+=(const wchar_t *psz)
{
    m_str += orEmpty(psz);
    return *this;
}

CString &CString::operator+=(const char *psz)
{
    m_str += CString(psz).m_str;
    return *this;
}

CString &CString::operator+=(wchar_t ch)
{
    m_str += ch;
    return *this;
}

void CString::Append(const wchar_t *psz)
{
    m_str += orEmpty(psz);
}

void CString::Append(const wchar_t *pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.append(pch, static_cast<size_t>(nLength));
}

// wcscmp stops at the first null character, so text behind an embedded one does not take part.
int CString::Compare(const wchar_t *psz) const
{
    return wcscmp(GetString(), orEmpty(psz));
}

int CString::CompareNoCase(const wchar_t *psz) const
{
    return _wcsicmp(GetString(), orEmpty(psz));
}

int CString::Collate(const wchar_t *psz) const
{
    return wcscoll(GetString(), orEmpty(psz));
}

int CString::CollateNoCase(const wchar_t *psz) const
{
    return _wcsicoll(GetString(), orEmpty(psz));
}

CString CString::Mid(int iFirst) const
{
    return Mid(iFirst, GetLength());
}

CString CString::Mid(int iFirst, int nCount) const
{
    // The start is clipped first, because the room left for nCount depends on it. Mid(3, 10) on
    // "hello" keeps 3, cuts 10 to 2 and returns "lo"; a start past the end returns an empty
    // string.
    iFirst = clampCount(iFirst, GetLength());
    nCount = clampCount(nCount, GetLength() - iFirst);
    return CString(GetString() + iFirst, nCount);
}

CString CString::Left(int nCount) const
{
    return CString(GetString(), clampCount(nCount, GetLength()));
}

CString CString::Right(int nCount) const
{
    nCount = clampCount(nCount, GetLength());
    return CString(GetString() + GetLength() - nCount, nCount);
}

CString CString::SpanIncluding(const wchar_t *pszCharSet) const
{
    return Left(static_cast<int>(wcsspn(GetString(), orEmpty(pszCharSet))));
}

// A null or empty set stops nothing, so the whole string comes back, whereas SpanIncluding returns
// an empty one for such a set.
CString CString::SpanExcluding(const wchar_t *pszCharSet) const
{
    return Left(static_cast<int>(wcscspn(GetString(), orEmpty(pszCharSet))));
}

// Skips leading delimiters, returns the token up to the next one and moves iStart past it; when
// no token is left, iStart becomes -1 and the result is empty.
CString CString::Tokenize(const wchar_t *pszTokens, int &iStart) const
{
    if (iStart < 0)
        AfxThrowInvalidArgException();
    if (!pszTokens || !*pszTokens) {
        // Without delimiters the rest of the string is the token, and iStart stays where it was.
        if (iStart < GetLength())
            return CString(GetString() + iStart);
    } else if (iStart < GetLength()) {
        // With "a,,b" and "," the first call returns "a" and sets iStart to 2, one past the comma.
        // The second skips the comma at 2, returns "b" and sets iStart to 3 + 1 + 1 = 5. That lies
        // beyond the length 4, so the third call ends with -1.
        const wchar_t *place = GetString() + iStart;
        int nIncluding = static_cast<int>(wcsspn(place, pszTokens));
        if (iStart + nIncluding < GetLength()) {
            int nExcluding = static_cast<int>(wcscspn(place + nIncluding, pszTokens));
            int iFrom = iStart + nIncluding;
            iStart = iFrom + nExcluding + 1;
            return Mid(iFrom, nExcluding);
        }
    }
    iStart = -1;
    return CString();
}

int CString::Find(wchar_t ch, int iStart) const
{
    if (iStart < 0 || iStart >= GetLength())
        return -1;
    size_t pos = m_str.find(ch, static_cast<size_t>(iStart));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const wchar_t *pszSub, int iStart) const
{
    // A start equal to the length is valid here, unlike in the character search: an empty pattern
    // is found right there, and other patterns give -1.
    if (iStart < 0 || iStart > GetLength())
        return -1;
    const wchar_t *found = wcsstr(GetString() + iStart, orEmpty(pszSub));
    return found ? static_cast<int>(found - GetString()) : -1;
}

int CString::ReverseFind(wchar_t ch) const
{
    size_t pos = m_str.rfind(ch);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const wchar_t *pszCharSet) const
{
    const wchar_t *found = wcspbrk(GetString(), orEmpty(pszCharSet));
    return found ? static_cast<int>(found - GetString()) : -1;
}

int CString::Replace(wchar_t chOld, wchar_t chNew)
{
    if (chOld == chNew)
        return 0;
    int nCount = 0;
    for (wchar_t &ch : m_str) {
        if (ch == chOld) {
            ch = chNew;
            ++nCount;
        }
    }
    return nCount;
}

// Replaces non-overlapping occurrences from left to right; an empty pattern replaces nothing.
int CString::Replace(const wchar_t *pszOld, const wchar_t *pszNew)
{
    size_t nOldLength = wcslen(orEmpty(pszOld));
    // An empty pattern would match at each position, and with an empty replacement too the loop
    // below would never advance.
    if (nOldLength == 0)
        return 0;
    const wchar_t *replacement = orEmpty(pszNew);
    size_t nNewLength = wcslen(replacement);
    int nCount = 0;
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: "a" to "aa" turns "aba" into "aabaa" with a count of 2.
    for (size_t pos = m_str.find(pszOld); pos != std::wstring::npos; pos = m_str.find(pszOld, pos + nNewLength)) {
        m_str.replace(pos, nOldLength, replacement, nNewLength);
        ++nCount;
    }
    return nCount;
}

int CString::Remove(wchar_t chRemove)
{
    size_t nOldLength = m_str.size();
    m_str.erase(std::remove(m_str.begin(), m_str.end(), chRemove), m_str.end());
    return static_cast<int>(nOldLength - m_str.size());
}

int CString::Insert(int iIndex, wchar_t ch)
{
    // A null character makes this text empty, so nothing is inserted.
    wchar_t text[2] = {ch, L'\0'};
    return Insert(iIndex, text);
}

int CString::Insert(int iIndex, const wchar_t *psz)
{
    // An index below 0 inserts at the front, one past the end appends.
    m_str.insert(static_cast<size_t>(clampCount(iIndex, GetLength())), orEmpty(psz));
    return GetLength();
}

int CString::Delete(int iIndex, int nCount)
{
    // A negative index becomes 0 without shortening nCount, so Delete(-2, 3) removes the first
    // three characters. An index at or past the end removes nothing.
    iIndex = std::max(0, iIndex);
    if (iIndex < GetLength())
        m_str.erase(static_cast<size_t>(iIndex), static_cast<size_t>(clampCount(nCount, GetLength() - iIndex)));
    return GetLength();
}

CString &CString::MakeUpper()
{
    _wcsupr(&m_str[0]);
    return *this;
}

CString &CString::MakeLower()
{
    _wcslwr(&m_str[0]);
    return *this;
}

CString &CString::MakeReverse()
{
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

CString &CString::Trim()
{
    // The tail goes first, so TrimLeft shifts just the characters that stay.
    return TrimRight().TrimLeft();
}

CString &CString::Trim(wchar_t chTarget)
{
    return TrimRight(chTarget).TrimLeft(chTarget);
}

CString &CString::Trim(const wchar_t *pszTargets)
{
    return TrimRight(pszTargets).TrimLeft(pszTargets);
}

CString &CString::TrimLeft()
{
    auto first = std::find_if(m_str.begin(), m_str.end(), [](wchar_t ch) { return !iswspace(ch); });
    m_str.erase(m_str.begin(), first);
    return *this;
}

CString &CString::TrimLeft(wchar_t chTarget)
{
    // If the string holds nothing but chTarget, the search returns npos, and erasing npos
    // characters from 0 empties it.
    m_str.erase(0, m_str.find_first_not_of(chTarget));
    return *this;
}

CString &CString::TrimLeft(const wchar_t *pszTargets)
{
    if (pszTargets && *pszTargets)
        m_str.erase(0, m_str.find_first_not_of(pszTargets));
    return *this;
}

CString &CString::TrimRight()
{
    auto last = std::find_if(m_str.rbegin(), m_str.rend(), [](wchar_t ch) { return !iswspace(ch); });
    // base() of the reverse iterator points one past the last character to keep; for all-blank
    // text it is begin(), and the string becomes empty.
    m_str.erase(last.base(), m_str.end());
    return *this;
}

CString &CString::TrimRight(wchar_t chTarget)
{
    size_t keep = m_str.find_last_not_of(chTarget);
    m_str.erase(keep == std::wstring::npos ? 0 : keep + 1);
    return *this;
}

CString &CString::TrimRight(const wchar_t *pszTargets)
{
    if (!pszTargets || !*pszTargets)
        return *this;
    size_t keep = m_str.find_last_not_of(pszTargets);
    m_str.erase(keep == std::wstring::npos ? 0 : keep + 1);
    return *this;
}

void CString::FormatV(const wchar_t *pszFormat, va_list args)
{
    // The old text is gone before the arguments are read, so none of them may point into this
    // string.
    m_str.clear();
    AppendFormatV(pszFormat, args);
}

void CString::AppendFormatArgs(const wchar_t *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

// msvcrt's formatter keeps Microsoft's rules (%s wide, %S narrow, %I64d).
void CString::AppendFormatV(const wchar_t *pszFormat, va_list args)
{
    if (!pszFormat)
        AfxThrowInvalidArgException();
    va_list counting;
    // Formatting takes two passes and the first one uses up its va_list, so the measuring pass
    // works on a copy.
    va_copy(counting, args);
    int cch = _vscwprintf(pszFormat, counting);
    va_end(counting);
    if (cch < 0)
        AfxThrowInvalidArgException();
    size_t oldLength = m_str.size();
    // cch excludes the terminator, so the string grows by cch while the formatter may write cch +
    // 1; the extra slot is the terminator that std::wstring keeps behind its text. Appending "42"
    // to "ab" grows the length from 2 to 4.
    m_str.resize(oldLength + static_cast<size_t>(cch));
    _vsnwprintf(&m_str[oldLength], static_cast<size_t>(cch) + 1, pszFormat, args);
}

wchar_t *CString::GetBuffer()
{
    return &m_str[0];
}

wchar_t *CString::GetBuffer(int nMinBufferLength)
{
    if (nMinBufferLength < 0)
        AfxThrowInvalidArgException();
    // Growing changes the length itself, so GetLength() reports the padded size until
    // ReleaseBuffer runs. The added characters are nulls, which lets ReleaseBuffer find the end of
    // shorter text.
    if (nMinBufferLength > GetLength())
        m_str.resize(static_cast<size_t>(nMinBufferLength));
    return &m_str[0];
}

wchar_t *CString::GetBufferSetLength(int nLength)
{
    if (nLength < 0)
        AfxThrowInvalidArgException();
    m_str.resize(static_cast<size_t>(nLength));
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength)
{
    // A negative length means measuring up to the first null; the bound by size() covers a buffer
    // that was filled to its last character.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(wcsnlen(m_str.c_str(), m_str.size()));
    if (nNewLength > GetLength())
        AfxThrowInvalidArgException();
    m_str.resize(static_cast<size_t>(nNewLength));
}

void CString::Preallocate(int nLength)
{
    // Reserves capacity without changing the length or the text.
    if (nLength > 0)
        m_str.reserve(static_cast<size_t>(nLength));
}

void CString::Truncate(int nNewLength)
{
    if (nNewLength < 0 || nNewLength > GetLength())
        AfxThrowInvalidArgException();
    m_str.resize(static_cast<size_t>(nNewLength));
}

BOOL CString::LoadString(UINT nID)
{
    return LoadString(AfxGetResourceHandle(), nID);
}

// LoadStringW with no buffer hands out the resource's own text, which is not terminated.
BOOL CString::LoadString(HINSTANCE hInstance, UINT nID)
{
    const wchar_t *text = nullptr;
    int cch = ::LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&text), 0);
    // A missing resource and an empty one both return FALSE and leave the old text in place.
    if (cch <= 0 || !text)
        return FALSE;
    m_str.assign(text, static_cast<size_t>(cch));
    return TRUE;
}

BSTR CString::AllocSysString() const
{
    // The length is passed along, so embedded nulls survive. The caller owns the BSTR and frees it
    // with SysFreeString.
    BSTR bstr = SysAllocStringLen(GetString(), static_cast<UINT>(GetLength()));
    if (!bstr)
        AfxThrowMemoryException();
    return bstr;
}

BSTR CString::SetSysString(BSTR *pbstr) const
{
    if (!SysReAllocStringLen(pbstr, GetString(), static_cast<UINT>(GetLength())))
        AfxThrowMemoryException();
    return *pbstr;
}

CString operator+(const CString &str1, const CString &str2)
{
    CString result(str1);
    result += str2;
    return result;
}

CString operator+(const CString &str1, const wchar_t *psz2)
{
    CString result(str1);
    result += psz2;
    return result;
}

CString operator+(const wchar_t *psz1, const CString &str2)
{
    // psz1 passes through the constructor, so a resource id in pointer form is loaded here.
    CString result(psz1);
    result += str2;
    return result;
}

CString operator+(const CString &str1, wchar_t ch2)
{
    CString result(str1);
    result += ch2;
    return result;
}

CString operator+(wchar_t ch1, const CString &str2)
{
    CString result(ch1);
    result += str2;
    return result;
}
