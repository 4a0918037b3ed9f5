#include "KeptCopy.h"
#include "CanonicalPath.h"
#include <shlobj.h>
#include <atomic>
#include <cwchar>

namespace
{
constexpr wchar_t kSubfolder[] = L"\\Kadrix\\Harnock\\Kept copies";
constexpr wchar_t kPrefix[] = L"hrk";
constexpr wchar_t kExtension[] = L".tmp";
constexpr int kDigits = 16;

std::atomic<unsigned long> s_lastCopy{0};

CString folderPath()
{
    wchar_t data[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data)))
        return CString();
    return CString(data) + kSubfolder;
}

bool isOwnName(const CString &name)
{
    int prefix = static_cast<int>(wcslen(kPrefix)), extension = static_cast<int>(wcslen(kExtension));
    return name.GetLength() == prefix + kDigits + extension && name.Left(prefix).CompareNoCase(kPrefix) == 0
        && name.Right(extension).CompareNoCase(kExtension) == 0
        && static_cast<int>(wcsspn(name.Mid(prefix, kDigits), L"0123456789ABCDEF")) == kDigits;
}
} // namespace

CString KeptCopy::msFolderPath()
{
    return folderPath();
}

CString KeptCopy::msFolder()
{
    CString folder = folderPath();
    if (folder.IsEmpty())
        return folder;
    int made = SHCreateDirectoryExW(nullptr, folder, nullptr);
    return made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS ? folder : CString();
}

// The process and a number of its own: unique among the hosts that run at once; a name that an
// ended process left behind is passed over.
CString KeptCopy::msNewPath()
{
    CString folder = msFolder();
    if (folder.IsEmpty())
        return folder;
    for (int tries = 0; tries < 1000; ++tries) {
        CString path;
        path.Format(L"%s\\%s%08lX%08lX%s", folder.GetString(), kPrefix, GetCurrentProcessId(), ++s_lastCopy, kExtension);
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            return path;
    }
    return CString();
}

bool KeptCopy::mbIsOwnPath(const CString &path)
{
    CString canonical, folder = folderPath();
    int name = path.ReverseFind(L'\\');
    return !folder.IsEmpty() && name > 0 && gbCanonicalPath(path, canonical) && canonical == path
        && CompareStringOrdinal(path, name, folder, -1, TRUE) == CSTR_EQUAL && isOwnName(path.Mid(name + 1));
}
