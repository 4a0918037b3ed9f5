/*
 * Finds the CAD program through the registry and works out how to start it. goGetExecutablePath
 * prefers the installation folder of a wanted version and falls back on the class registration,
 * which may also change the version. That version then serves to look up the package level, and
 * the file version comes from the program itself. gbNeedsRegressionMode weighs these facts, and
 * its answer selects the switch in gsCommandLine. Registry reads that fail yield empty text, 0 or
 * false rather than an error.
 */
#include "CadInstallation.h"
#include <Registry.h>
#include <SettingsLight.h>
#include <vector>

namespace
{
// Added to the digits of a ProgID: one ending in ".25" gives 25 + 1992 = 2017.
constexpr long kProgIdYearBase = 1992;

CString setupKey(long version)
{
    CString key;
    key.Format(L"SOFTWARE\\Kadrix\\Kadrix %d\\Setup", static_cast<int>(version));
    return key;
}

// A REG_SZ or REG_EXPAND_SZ of at most 260 characters, not expanded, properly terminated.
bool readRawText(HKEY key, const wchar_t *name, CString &text)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD type = 0;
    DWORD size = sizeof(buffer);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size) != ERROR_SUCCESS)
        return false;
    // The size comes back in bytes, and the registry does not guarantee a terminator. "AB" stored
    // with one is 6 bytes, so chars is 3 and buffer[2] must be the zero.
    size_t chars = size / sizeof(wchar_t);
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || chars == 0 || buffer[chars - 1] != L'\0')
        return false;
    text = buffer;
    return true;
}

// The value is meaningful only on true: type and size are checked after the data has been copied.
bool readDword(HKEY root, const wchar_t *subKey, const wchar_t *name, DWORD &value)
{
    DWORD type = 0;
    DWORD size = sizeof(value);
    Registry key;
    return key.mbOpen(root, subKey, KEY_READ, FALSE) &&
           RegQueryValueExW(key.mhGetKey(), name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(value);
}

CString classKey(const CLSID &classId, const wchar_t *leaf)
{
    wchar_t text[64] = {};
    StringFromGUID2(classId, text, 64);
    CString key;
    key.Format(L"SOFTWARE\\Classes\\CLSID\\%s\\%s", text, leaf);
    return key;
}

// The null name selects the key's default value; a missing key or an unreadable value gives empty
// text.
CString readDefaultText(const CString &subKey)
{
    Registry key;
    CString text;
    if (key.mbOpen(HKEY_LOCAL_MACHINE, subKey, KEY_READ, FALSE))
        readRawText(key.mhGetKey(), nullptr, text);
    return text;
}

// The digits after the ProgID's last point as a year; false unless all of it is digits.
bool progIdYear(const CString &progId, long &year)
{
    int point = progId.ReverseFind(L'.');
    if (point < 1 || point + 1 >= progId.GetLength())
        return false;
    CString suffix = progId.Mid(point + 1);
    // At most six digits keeps the sum well within a long; "25a" fails the digit test.
    if (suffix.SpanIncluding(L"0123456789").GetLength() != suffix.GetLength() || suffix.GetLength() > 6)
        return false;
    year = _wtol(suffix) + kProgIdYearBase;
    return true;
}
} // namespace

CString gsGetInstallFolder(long version, REGSAM access)
{
    Registry key;
    CString folder;
    if (!key.mbOpen(HKEY_LOCAL_MACHINE, setupKey(version), access, FALSE))
        return folder;
    if (!readRawText(key.mhGetKey(), L"Kadrix Folder", folder))
        readRawText(key.mhGetKey(), L"Kadrix Location", folder);
    return folder;
}

// A version of 0 means none is wanted and goes straight to the class registration. There the
// version is replaced only if the ProgID yields a year, otherwise it keeps the caller's value. The
// path is empty when no registration can be read, and the file's existence is not checked.
CadProgram goGetExecutablePath(const CLSID &classId, long &version)
{
    CadProgram program;
    if (version != 0)
    {
        CString folder = gsGetInstallFolder(version, KEY_READ | KEY_WOW64_64KEY);
        if (folder.IsEmpty())
            folder = gsGetInstallFolder(version, KEY_READ | KEY_WOW64_32KEY);
        if (!folder.IsEmpty())
        {
            // A registered folder may end in a backslash; trimming leaves exactly one before the
            // file name.
            folder.TrimRight(L'\\');
            program.path = folder + L"\\KRDX.EXE";
            return program;
        }
    }
    program.path = readDefaultText(classKey(classId, L"LocalServer32"));
    program.asRegistered = true;
    long year = 0;
    if (progIdYear(readDefaultText(classKey(classId, L"ProgID")), year))
        version = year;
    return program;
}

long glGetPackageLevel(long version)
{
    CString lastRun;
    lastRun.Format(L"SOFTWARE\\Kadrix\\Kadrix %d\\GeneralLast Run Kadrix", static_cast<int>(version));
    DWORD value = 0;
    if (readDword(HKEY_CURRENT_USER, lastRun, L"Highest Package", value))
        return static_cast<long>(value);
    if (!readDword(HKEY_LOCAL_MACHINE, setupKey(version), L"Kadrix Office Installed", value))
        return 0;
    // Indexed by the registry value: 3 gives 4 and 4 gives 8. The value is unsigned, so the single
    // test below covers the whole range and anything from 5 up counts as 0.
    static const long levels[] = {0, 1, 2, 4, 8};
    return value < 5 ? levels[value] : 0;
}

bool gbReadProgramVersion(const CString &path, unsigned short &major, unsigned short &minor)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> data(size);
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path, 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&info), &length) || !info)
        return false;
    // The high word is the major and the low word the minor number: 0x00150003 reads as 21.3. info
    // points into data, so it is read before the buffer goes.
    major = HIWORD(info->dwFileVersionMS);
    minor = LOWORD(info->dwFileVersionMS);
    return true;
}

bool gbForceRegressionMode()
{
    CString keyPath;
    keyPath.Format(L"%s\\Harnock", gszProductKey);
    Registry key;
    DWORD value = 0;
    return key.mbOpen(HKEY_CURRENT_USER, keyPath, KEY_READ | KEY_WRITE, TRUE) &&
           key.mbQueryDWord(L"ForceRegressionMode", &value) && value != 0;
}

CString gsCommandLine(const CadProgram &program, bool regressionMode)
{
    // An empty line tells the caller there is no program; otherwise the switch alone would make it
    // look usable.
    if (program.path.IsEmpty())
        return CString();
    CString line = program.asRegistered ? program.path : L"\"" + program.path + L"\"";
    return line + (regressionMode ? L" /R" : L" /B");
}

bool gbNeedsRegressionMode(long packageLevel, bool versionRead, unsigned short major, unsigned short minor, bool forced,
                           bool productTypeError)
{
    // 21.2 is old and 21.3 is not. The numbers are compared even when versionRead is false, so
    // they must hold set values; 0 counts as old.
    bool old = (packageLevel == 0 && !versionRead) || major < 21 || (major == 21 && minor < 3);
    return old || forced || productTypeError;
}
