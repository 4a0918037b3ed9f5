#include "KeptCopy.h"
#include "CanonicalPath.h"
#include "RunJournal.h"
#include <shlobj.h>
#include <cwchar>

namespace
{
constexpr wchar_t kSubfolder[] = L"\\Kadrix\\Harnock\\Kept copies";
constexpr wchar_t kPrefix[] = L"hrk";
constexpr wchar_t kExtension[] = L".tmp";
// The process's name and a number (before, the process id and a number).
constexpr int kDigits = 32, kFormerDigits = 16;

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
    int digits = name.GetLength() - prefix - extension;
    return (digits == kDigits || digits == kFormerDigits) && name.Left(prefix).CompareNoCase(kPrefix) == 0
        && name.Right(extension).CompareNoCase(kExtension) == 0
        && static_cast<int>(wcsspn(name.Mid(prefix, digits), L"0123456789ABCDEF")) == digits;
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

// Named by the run journal's name of this process: a host killed before it wrote a copy it noted
// leaves a name that no later host takes, not even one with its process id.
CString KeptCopy::msNewPath()
{
    CString folder = msFolder();
    return folder.IsEmpty() ? folder : RunJournal::gsNewOwnFilePath(folder, kPrefix);
}

bool KeptCopy::mbIsOwnPath(const CString &path)
{
    CString canonical, folder = folderPath();
    int name = path.ReverseFind(L'\\');
    return !folder.IsEmpty() && name > 0 && gbCanonicalPath(path, canonical) && canonical == path
        && CompareStringOrdinal(path, name, folder, -1, TRUE) == CSTR_EQUAL && isOwnName(path.Mid(name + 1));
}
