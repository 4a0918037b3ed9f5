#include "HexStringFile.h"

#include <new>
#include <string.h>

namespace
{
// The value of a hexadecimal digit of either case, or -1.
struct HexDigits
{
    signed char values[65536];
    HexDigits()
    {
        memset(values, -1, sizeof(values));
        for (int i = 0; i < 10; i++)
            values[L'0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; i++)
            values[L'A' + i] = values[L'a' + i] = static_cast<signed char>(10 + i);
    }
};
const HexDigits gHexDigits;
const wchar_t gszUpperDigits[] = L"0123456789ABCDEF";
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
    for (size_t i = 0; i < nChars; i += 2) {
        if (i + 1 == nChars)
            return false;
        int iHigh = gHexDigits.values[static_cast<unsigned short>(pszText[i])];
        int iLow = gHexDigits.values[static_cast<unsigned short>(pszText[i + 1])];
        if ((iHigh | iLow) < 0)
            return false;
        pOut[miPosition++] = static_cast<BYTE>(iHigh << 4 | iLow);
        miLength = miPosition;
    }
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
