#include "HexStringFile.h"

#include <emmintrin.h>
#include <new>
#include <stdint.h>
#include <string.h>

namespace
{
// The byte of every pair of ASCII characters, or -1 when either is no hexadecimal digit of
// either case: one lookup per byte keeps decoding close to the speed of a copy.
struct HexPairs
{
    short values[128 * 128];
    HexPairs()
    {
        signed char digits[128];
        memset(digits, -1, sizeof(digits));
        for (int i = 0; i < 10; i++)
            digits['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; i++)
            digits['A' + i] = digits['a' + i] = static_cast<signed char>(10 + i);
        for (int h = 0; h < 128; h++)
            for (int l = 0; l < 128; l++)
                values[h << 7 | l] =
                    digits[h] < 0 || digits[l] < 0 ? -1 : static_cast<short>(digits[h] << 4 | digits[l]);
    }
};
const HexPairs gHexPairs;
const wchar_t gszUpperDigits[] = L"0123456789ABCDEF";

// The byte of a pair of characters, or -1 when either is no hexadecimal digit.
inline int pairValue(wchar_t chHigh, wchar_t chLow)
{
    return (chHigh | chLow) < 128 ? gHexPairs.values[chHigh << 7 | chLow] : -1;
}
// Decodes sixteen characters into eight bytes; false, writing nothing, when any of them is no
// hexadecimal digit. Characters above 255 saturate to 255, which is no digit either.
inline bool decodeEight(const wchar_t *pText, BYTE *pOut)
{
    const __m128i chars = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pText)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(pText + 8)));
    // Signed compares: bytes from 128 up are negative and fail both ranges.
    const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(chars, _mm_set1_epi8('0' - 1)),
                                          _mm_cmplt_epi8(chars, _mm_set1_epi8('9' + 1)));
    const __m128i lower = _mm_or_si128(chars, _mm_set1_epi8(0x20));
    const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                           _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF)
        return false;
    const __m128i nibbles = _mm_or_si128(_mm_and_si128(isDigit, _mm_sub_epi8(chars, _mm_set1_epi8('0'))),
                                         _mm_andnot_si128(isDigit, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
    // Each 16-bit lane holds the high digit in its low byte and the low digit in its high byte.
    const __m128i bytes = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(nibbles, 4), _mm_set1_epi16(0x00F0)),
                                       _mm_srli_epi16(nibbles, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(pOut), _mm_packus_epi16(bytes, bytes));
    return true;
}
// The length of a long text, sixteen bytes per step. Aligned loads never cross into a page the
// text does not reach.
size_t textLength(const wchar_t *pszText)
{
    const wchar_t *p = pszText;
    for (; reinterpret_cast<uintptr_t>(p) % 16; p++) {
        if (!*p)
            return static_cast<size_t>(p - pszText);
    }
    int iZeros;
    while (!(iZeros = _mm_movemask_epi8(
                 _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128()))))
        p += 8;
    return static_cast<size_t>(p - pszText) + __builtin_ctz(iZeros) / 2;
}
} // namespace

bool HexStringFile::mbLoadHex(const wchar_t *pszText)
{
    if (!pszText)
        return false;
    mBuffer.clear();
    miLength = miPosition = 0;
    size_t nChars = textLength(pszText);
    try {
        // One allocation for the whole text instead of growing step by step.
        mBuffer.resize(nChars / 2);
    } catch (const std::bad_alloc &) {
        return false;
    }
    BYTE *pOut = mBuffer.data();
    const size_t nPairs = nChars / 2;
    size_t n = 0;
    // Eight bytes at a time while all sixteen characters are digits; the rest one by one, which
    // also finds where a bad pair is.
    for (; n + 8 <= nPairs; n += 8) {
        if (!decodeEight(pszText + 2 * n, pOut + n))
            break;
    }
    for (int iByte; n < nPairs && (iByte = pairValue(pszText[2 * n], pszText[2 * n + 1])) >= 0; n++)
        pOut[n] = static_cast<BYTE>(iByte);
    // A failure leaves what was decoded before it, readable from the start, so that a reader can
    // keep what is whole.
    miLength = static_cast<int>(n);
    miPosition = 0;
    return n == nPairs && nChars % 2 == 0;
}

CString HexStringFile::moSaveHex() const
{
    CString sText;
    wchar_t *pOut = sText.GetBufferSetLength(miLength * 2);
    for (int i = 0; i < miLength; i++) {
        *pOut++ = gszUpperDigits[mBuffer[i] >> 4];
        *pOut++ = gszUpperDigits[mBuffer[i] & 15];
    }
    sText.ReleaseBuffer(miLength * 2);
    return sText;
}

void HexStringFile::SetFilePath(LPCTSTR lpszNewName)
{
    if (!lpszNewName)
        AfxThrowInvalidArgException();
    m_strFileName = lpszNewName;
}

BOOL HexStringFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException *)
{
    m_strFileName = lpszFileName;
    mnOpenFlags = nOpenFlags;
    return TRUE;
}

CFile *HexStringFile::Duplicate() const
{
    HexStringFile *pCopy = new HexStringFile;
    pCopy->m_strFileName = m_strFileName;
    pCopy->mnOpenFlags = mnOpenFlags;
    pCopy->mBuffer = mBuffer;
    pCopy->miLength = miLength;
    pCopy->miPosition = miPosition;
    return pCopy;
}

ULONGLONG HexStringFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONGLONG lBase = 0;
    switch (nFrom) {
    case begin: lBase = 0; break;
    case current: lBase = miPosition; break;
    case end: lBase = miLength; break;
    default: AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    }
    LONGLONG lNew = lBase + lOff;
    if (lNew < 0 || lNew >= miLength)
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    miPosition = static_cast<int>(lNew);
    return static_cast<ULONGLONG>(lNew);
}

void HexStringFile::SetLength(ULONGLONG dwNewLen)
{
    if (dwNewLen > 0x7FFFFFFF)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
    if (mBuffer.size() < dwNewLen)
        mvGrow(static_cast<size_t>(dwNewLen));
    miLength = static_cast<int>(dwNewLen);
}

ULONGLONG HexStringFile::GetLength() const
{
    return static_cast<ULONGLONG>(miLength);
}

ULONGLONG HexStringFile::GetPosition() const
{
    return static_cast<ULONGLONG>(miPosition);
}

UINT HexStringFile::Read(void *lpBuf, UINT nCount)
{
    // SetLength may have cut the content below the position: nothing is left to read then.
    UINT nLeft = miPosition < miLength ? static_cast<UINT>(miLength - miPosition) : 0;
    UINT nRead = nCount < nLeft ? nCount : nLeft;
    if (nRead) {
        memcpy(lpBuf, mBuffer.data() + miPosition, nRead);
        miPosition += static_cast<int>(nRead);
    }
    return nRead;
}

void HexStringFile::Write(const void *lpBuf, UINT nCount)
{
    if (static_cast<ULONGLONG>(miPosition) + nCount > 0x7FFFFFFF)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
    if (mBuffer.size() < static_cast<size_t>(miPosition) + nCount)
        mvGrow(mBuffer.size() + nCount + 1024);
    if (nCount)
        memcpy(mBuffer.data() + miPosition, lpBuf, nCount);
    miPosition += static_cast<int>(nCount);
    if (miPosition > miLength)
        miLength = miPosition;
}

void HexStringFile::mvGrow(size_t nCapacity)
{
    try {
        mBuffer.resize(nCapacity);
    } catch (const std::bad_alloc &) {
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
    }
}
