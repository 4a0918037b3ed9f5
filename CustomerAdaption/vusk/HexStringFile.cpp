#include "HexStringFile.h"

#include <new>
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
} // namespace

bool HexStringFile::mbLoadHex(const wchar_t *pszText)
{
    if (!pszText)
        return false;
    mBuffer.clear();
    miLength = miPosition = 0;
    size_t nChars = wcslen(pszText);
    try {
        // One allocation for the whole text instead of growing step by step.
        mBuffer.resize(nChars / 2);
    } catch (const std::bad_alloc &) {
        return false;
    }
    BYTE *pOut = mBuffer.data();
    const size_t nPairs = nChars / 2;
    size_t n = 0;
    // Four bytes at a time while all eight characters are digits; the rest one by one.
    for (; n + 4 <= nPairs; n += 4) {
        const wchar_t *p = pszText + 2 * n;
        int b0 = pairValue(p[0], p[1]), b1 = pairValue(p[2], p[3]), b2 = pairValue(p[4], p[5]),
            b3 = pairValue(p[6], p[7]);
        if ((b0 | b1 | b2 | b3) < 0)
            break;
        pOut[n] = static_cast<BYTE>(b0);
        pOut[n + 1] = static_cast<BYTE>(b1);
        pOut[n + 2] = static_cast<BYTE>(b2);
        pOut[n + 3] = static_cast<BYTE>(b3);
    }
    for (int iByte; n < nPairs && (iByte = pairValue(pszText[2 * n], pszText[2 * n + 1])) >= 0; n++)
        pOut[n] = static_cast<BYTE>(iByte);
    // A failure leaves what was decoded before it, with the position at its end.
    miLength = miPosition = static_cast<int>(n);
    if (n < nPairs || nChars % 2)
        return false;
    miPosition = 0;
    return true;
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
    UINT nLeft = static_cast<UINT>(miLength - miPosition);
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
