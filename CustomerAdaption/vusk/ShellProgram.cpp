#include "ShellProgram.h"

#include <memory>

namespace
{
// The extensions the shell tries on a name without one, this shell's own first.
const wchar_t *const gpszProgramExtensions[] = {L".exe", L".com", L".bat", L".cmd"};

CString cmdPath()
{
    wchar_t szSystem[MAX_PATH];
    UINT uLength = GetSystemDirectoryW(szSystem, MAX_PATH);
    return uLength && uLength < MAX_PATH ? CString(szSystem) + L"\\cmd.exe" : CString();
}

using FileHandle = std::unique_ptr<void, decltype(&CloseHandle)>;

FileHandle openForReading(const CString &sPath)
{
    HANDLE h = CreateFileW(sPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    return FileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h, &CloseHandle);
}

// The volume and the file index: the same for every path that reaches the file.
bool isSameFile(HANDLE hFirst, HANDLE hSecond)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    return GetFileInformationByHandle(hFirst, &first) && GetFileInformationByHandle(hSecond, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool haveSameBytes(HANDLE hFirst, HANDLE hSecond)
{
    LARGE_INTEGER first, second;
    if (!GetFileSizeEx(hFirst, &first) || !GetFileSizeEx(hSecond, &second) || first.QuadPart != second.QuadPart)
        return false;
    std::unique_ptr<char[]> pFirst(new char[1 << 16]), pSecond(new char[1 << 16]);
    for (;;) {
        DWORD dwFirst = 0, dwSecond = 0;
        if (!ReadFile(hFirst, pFirst.get(), 1 << 16, &dwFirst, nullptr) ||
            !ReadFile(hSecond, pSecond.get(), 1 << 16, &dwSecond, nullptr) || dwFirst != dwSecond)
            return false;
        if (dwFirst == 0)
            return true;
        if (memcmp(pFirst.get(), pSecond.get(), dwFirst) != 0)
            return false;
    }
}

// The shell finds a name with SearchPathW, which adds the extension only to a name without one,
// and starts a file, never a folder.
CString searchedFile(const CString &sName, const wchar_t *pszExtension)
{
    wchar_t szFound[MAX_PATH];
    DWORD dwLength = SearchPathW(nullptr, sName, pszExtension, MAX_PATH, szFound, nullptr);
    if (dwLength == 0 || dwLength >= MAX_PATH)
        return CString();
    DWORD dwAttributes = GetFileAttributesW(szFound);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return CString();
    wchar_t szFull[MAX_PATH];
    dwLength = GetFullPathNameW(szFound, MAX_PATH, szFull, nullptr);
    CString sFull = dwLength && dwLength < MAX_PATH ? szFull : szFound;
    // Windows drops the trailing dots and blanks of the last step, whatever the call gives back.
    return sFull.TrimRight(L". ");
}
} // namespace

ShellProgram::ShellProgram(const CString &sName)
{
    CString sTrimmed = sName;
    sTrimmed.Trim(L" \t\"");
    if (sTrimmed.IsEmpty())
        return;
    for (const wchar_t *pszExtension : gpszProgramExtensions) {
        msPath = searchedFile(sTrimmed, pszExtension);
        if (!msPath.IsEmpty())
            return;
    }
}

bool ShellProgram::mbIsCmd() const
{
    if (!mbFound())
        return false;
    FileHandle hProgram = openForReading(msPath), hCmd = openForReading(cmdPath());
    return hProgram && hCmd && (isSameFile(hProgram.get(), hCmd.get()) || haveSameBytes(hProgram.get(), hCmd.get()));
}

bool ShellProgram::mbIsBatchFile() const
{
    CString sExtension = msPath.Mid(msPath.ReverseFind(L'.'));
    return sExtension.CompareNoCase(L".bat") == 0 || sExtension.CompareNoCase(L".cmd") == 0;
}
