// CString: MFC's wide string. Indexes and counts are int, out-of-range arguments clamp as MFC's
// do, and Format follows Microsoft's printf rules (%s is a wide string in a wide format).
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <stdarg.h>
#include <string>
#include <type_traits>

// Wraps a std::wstring in the int-based string interface that MFC code expects, with the module
// returned by AfxGetResourceHandle as the default source of string resources. The Format family
// turns each CString argument into a plain pointer and then hands everything to one C-style
// variadic function, while the comparison operators all rest on Compare. Code that writes into the
// text directly calls GetBuffer first and ReleaseBuffer afterwards, because the string cannot
// notice such writes itself.
HINSTANCE AfxGetResourceHandle();

class CString
{
public:
    // Constructors
    CString() = default;
    CString(const CString &src) = default;
    // Being noexcept, this lets std::vector, and with it CArray, move strings instead of copying
    // them when it reallocates.
    CString(CString &&src) noexcept = default;
    // A pointer whose high bits are zero is a string resource id (MAKEINTRESOURCE), as in MFC.
    CString(const wchar_t *psz);
    CString(const wchar_t *pch, int nLength);
    CString(wchar_t ch, int nRepeat = 1);
    // Narrow text converts through the thread's code page.
    CString(const char *psz);
    CString(const char *pch, int nLength);
    CString(const unsigned char *psz) : CString(reinterpret_cast<const char *>(psz)) {}

    CString &operator=(const CString &src) = default;
    CString &operator=(CString &&src) noexcept = default;
    CString &operator=(const wchar_t *psz);
    CString &operator=(const char *psz);
    CString &operator=(wchar_t ch);

    // Attributes
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    wchar_t GetAt(int iChar) const;
    void SetAt(int iChar, wchar_t ch);
    // Returns a copy of the character, so a character is changed through SetAt and not by
    // assigning to str[i].
    wchar_t operator[](int iChar) const { return GetAt(iChar); }
    const wchar_t *GetString() const { return m_str.c_str(); }
    // The pointer leads into m_str: it holds until the string is next changed or destroyed, and
    // must not be kept beyond that.
    operator const wchar_t *() const { return m_str.c_str(); }

    // Concatenation
    CString &operator+=(const CString &str);
    CString &operator+=(const wchar_t *psz);
    CString &operator+=(const char *psz);
    CString &operator+=(wchar_t ch);
    void Append(const wchar_t *psz);
    void Append(const wchar_t *pch, int nLength);
    void Append(const CString &str) { m_str += str.m_str; }
    void AppendChar(wchar_t ch) { m_str += ch; }

    // Comparison
    int Compare(const wchar_t *psz) const;
    int CompareNoCase(const wchar_t *psz) const;
    int Collate(const wchar_t *psz) const;
    int CollateNoCase(const wchar_t *psz) const;

    // Extraction
    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(const wchar_t *pszCharSet) const;
    CString SpanExcluding(const wchar_t *pszCharSet) const;
    CString Tokenize(const wchar_t *pszTokens, int &iStart) const;

    // Searching
    int Find(wchar_t ch, int iStart = 0) const;
    int Find(const wchar_t *pszSub, int iStart = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t *pszCharSet) const;

    // Changing
    int Replace(wchar_t chOld, wchar_t chNew);
    int Replace(const wchar_t *pszOld, const wchar_t *pszNew);
    int Remove(wchar_t chRemove);
    int Insert(int iIndex, wchar_t ch);
    int Insert(int iIndex, const wchar_t *psz);
    int Delete(int iIndex, int nCount = 1);
    CString &MakeUpper();
    CString &MakeLower();
    CString &MakeReverse();
    CString &Trim();
    CString &Trim(wchar_t chTarget);
    CString &Trim(const wchar_t *pszTargets);
    CString &TrimLeft();
    CString &TrimLeft(wchar_t chTarget);
    CString &TrimLeft(const wchar_t *pszTargets);
    CString &TrimRight();
    CString &TrimRight(wchar_t chTarget);
    CString &TrimRight(const wchar_t *pszTargets);

    // Formatting. A CString argument passes as its text, as MFC code expects of Format(L"%s",
    // str); any other class argument is refused at compile time (convert it to a pointer).
    template <class... Args> void Format(const wchar_t *pszFormat, const Args &...args)
    {
        // The old text goes before the arguments are read, so neither the format nor an argument
        // may point into this string.
        Empty();
        AppendFormat(pszFormat, args...);
    }
    template <class... Args> void Format(UINT nFormatID, const Args &...args)
    {
        // The format sits in a string of its own, since Format empties this one before it reads
        // the format.
        CString format;
        format.LoadString(nFormatID);
        Format(format.GetString(), args...);
    }
    template <class... Args> void AppendFormat(const wchar_t *pszFormat, const Args &...args)
    {
        // Each argument passes through FormatArg separately: with a CString name, Format(L"%s %d",
        // name, 3) ends as AppendFormatArgs(L"%s %d", name.GetString(), 3). The pointers stay good
        // during the call because args refer to the caller's own objects.
        AppendFormatArgs(pszFormat, FormatArg(args)...);
    }
    void FormatV(const wchar_t *pszFormat, va_list args);
    void AppendFormatV(const wchar_t *pszFormat, va_list args);

    // Buffer access: the buffer holds at least nMinBufferLength characters and a terminator;
    // ReleaseBuffer(-1) takes the length up to the first NUL.
    wchar_t *GetBuffer();
    wchar_t *GetBuffer(int nMinBufferLength);
    wchar_t *GetBufferSetLength(int nLength);
    // Needed after direct writes and before other use of the string, as GetLength and the
    // appending methods go by the size kept in m_str, which raw writes leave alone.
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    void Preallocate(int nLength);
    // A request that the library may ignore; if it reallocates, pointers taken earlier become
    // invalid.
    void FreeExtra() { m_str.shrink_to_fit(); }
    void Truncate(int nNewLength);

    // Resources: from AfxGetResourceHandle() unless a module is given.
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);

    // Automation
    BSTR AllocSysString() const;
    BSTR SetSysString(BSTR *pbstr) const;

private:
    // A variadic call cannot check its arguments, so the check happens here at compile time. For a
    // CString the plain overload below wins over this template; a class derived from CString
    // matches the template better and is refused.
    template <class T> static const T &FormatArg(const T &arg)
    {
        static_assert(std::is_trivially_copyable<T>::value, "pass a pointer or number to Format");
        return arg;
    }
    static const wchar_t *FormatArg(const CString &str) { return str.GetString(); }
    void AppendFormatArgs(const wchar_t *pszFormat, ...);

    // The whole state of the object, which is why the defaulted copy and move members suffice. Its
    // size has to fit an int, the type GetLength returns.
    std::wstring m_str;
};

typedef CString CStringW;

// One operand has to be a CString: L"a" + str + L"b" works from the left, but two bare pointers
// cannot be added.
CString operator+(const CString &str1, const CString &str2);
CString operator+(const CString &str1, const wchar_t *psz2);
CString operator+(const wchar_t *psz1, const CString &str2);
CString operator+(const CString &str1, wchar_t ch2);
CString operator+(wchar_t ch1, const CString &str2);

// str2 converts to a pointer for Compare, so its length is not passed along and a NUL inside it
// ends the text as Compare sees it.
inline bool operator==(const CString &str1, const CString &str2) { return str1.Compare(str2) == 0; }
inline bool operator==(const CString &str1, const wchar_t *psz2) { return str1.Compare(psz2) == 0; }
// The operands change places, which does no harm to a test for equality.
inline bool operator==(const wchar_t *psz1, const CString &str2) { return str2.Compare(psz1) == 0; }
inline bool operator!=(const CString &str1, const CString &str2) { return str1.Compare(str2) != 0; }
inline bool operator!=(const CString &str1, const wchar_t *psz2) { return str1.Compare(psz2) != 0; }
inline bool operator!=(const wchar_t *psz1, const CString &str2) { return str2.Compare(psz1) != 0; }
inline bool operator<(const CString &str1, const CString &str2) { return str1.Compare(str2) < 0; }
inline bool operator<(const CString &str1, const wchar_t *psz2) { return str1.Compare(psz2) < 0; }
inline bool operator>(const CString &str1, const CString &str2) { return str1.Compare(str2) > 0; }
inline bool operator>(const CString &str1, const wchar_t *psz2) { return str1.Compare(psz2) > 0; }
inline bool operator<=(const CString &str1, const CString &str2) { return str1.Compare(str2) <= 0; }
inline bool operator>=(const CString &str1, const CString &str2) { return str1.Compare(str2) >= 0; }
