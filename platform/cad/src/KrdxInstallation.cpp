/*
 * Registers the program as a COM local server for a requested year and removes that year's entries
 * again. Install reads the program's version, lets CopyForYear make a patched copy when it differs
 * from the request, then writes the class entries, the setup key and the type library for
 * whichever program serves. The major version is the year minus 1992 throughout, so 2024 is 32.
 * The entries go to HKEY_LOCAL_MACHINE, which normally takes administrator rights. The first
 * failure ends Install, and entries already written stay.
 */
#include "KrdxInstallation.h"

#include <windows.h>
#include <ole2.h>

#include <cstring>
#include <vector>

#include "Krdx.h"

namespace krdx {

namespace {

const wchar_t kProgId[] = L"Krdx.Application";
const wchar_t kDescription[] = L"Kadrix Application";

std::wstring GuidText(REFGUID guid)
{
    // A GUID in braces takes 38 characters plus the terminator.
    wchar_t text[40];
    StringFromGUID2(guid, text, ARRAYSIZE(text));
    return text;
}

std::wstring Number(const wchar_t *format, int value)
{
    wchar_t text[32];
    _snwprintf(text, ARRAYSIZE(text), format, value);
    // _snwprintf writes no terminator when the text fills the buffer.
    text[ARRAYSIZE(text) - 1] = 0;
    return text;
}

// Creates the missing keys of the path. A null name sets the key's default value, and a view of 0
// leaves the choice of registry view to the process.
LONG SetText(HKEY root, REGSAM view, const std::wstring &path, const wchar_t *name, const std::wstring &value)
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The size is in bytes and must include the terminator.
    rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc;
}

LONG SetNumber(HKEY root, REGSAM view, const std::wstring &path, const wchar_t *name, DWORD value)
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
    RegCloseKey(key);
    return rc;
}

std::wstring FolderOf(const std::wstring &path)
{
    // A path without a separator comes back whole, since find_last_of then returns npos.
    return path.substr(0, path.find_last_of(L"\\/"));
}

// The fixed version block of a program: its file version words.
bool PatchFileVersion(std::vector<char> &image, int major, int minor)
{
    const DWORD signature = 0xFEEF04BD;
    // The block is sought at multiples of 4 bytes, and the bound keeps the whole structure inside
    // the image. Only the first match is patched.
    for (size_t i = 0; i + sizeof(VS_FIXEDFILEINFO) <= image.size(); i += 4) {
        auto *info = reinterpret_cast<VS_FIXEDFILEINFO *>(&image[i]);
        if (info->dwSignature != signature)
            continue;
        // The major version belongs in the high word: major 32 with minor 1 gives 0x00200001.
        info->dwFileVersionMS = info->dwProductVersionMS = MAKELONG(minor, major);
        info->dwFileVersionLS = info->dwProductVersionLS = 0;
        return true;
    }
    return false;
}

// The type library resource carries the version too: event sinks load it by the application's
// major version, and the loader checks the version inside the library.
bool PatchTypeLibraryVersion(std::vector<char> &image, int major)
{
    // The header's two magic numbers: "MSFT" and 0x00010002. Resources come after code and data
    // (where these numbers could appear too): the last match is the library.
    const DWORD magic[] = {0x5446534D, 0x00010002};
    // Starts at the last multiple of 4 that leaves room for the version at 0x18 and its 4 bytes.
    // The subtraction needs an image of at least 0x1C bytes, which holds because CopyForYear calls
    // this only after PatchFileVersion has found its larger block.
    for (size_t i = (image.size() - 0x1C) & ~size_t(3); i > 0; i -= 4) {
        if (memcmp(&image[i], magic, sizeof(magic)) != 0)
            continue;
        const DWORD version = static_cast<DWORD>(major);  // minor 0 in the high word
        memcpy(&image[i + 0x18], &version, sizeof(version));
        return true;
    }
    return false;
}

// A copy of the program for another year: the same program with that year's version.
HRESULT CopyForYear(const std::wstring &program, const InstallRequest &request, std::wstring *copy)
{
    const std::wstring folder = FolderOf(program) + L"\\Kadrix " + Number(L"%d", request.year);
    // The result is not checked because the folder may exist already; if it could not be made,
    // opening the copy for writing fails below.
    CreateDirectoryW(folder.c_str(), nullptr);
    *copy = folder + L"\\KRDX.EXE";
    HANDLE in = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    std::vector<char> image(GetFileSize(in, nullptr));
    DWORD read = 0;
    BOOL ok = ReadFile(in, image.data(), static_cast<DWORD>(image.size()), &read, nullptr);
    CloseHandle(in);
    // Both versions are patched in memory first, so a program that lacks either block leaves no
    // file behind.
    if (!ok || read != image.size() || !PatchFileVersion(image, request.year - 1992, request.minor) ||
        !PatchTypeLibraryVersion(image, request.year - 1992))
        return E_FAIL;
    // Replaces an earlier copy for the same year.
    HANDLE out = CreateFileW(copy->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    DWORD written = 0;
    ok = WriteFile(out, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
    CloseHandle(out);
    return ok && written == image.size() ? S_OK : E_FAIL;
}

HRESULT RegisterTypeLibrary(const std::wstring &program, int major)
{
    ITypeLib *library = nullptr;
    // REGKIND_NONE loads the library without registering it; the registration follows as a step of
    // its own.
    HRESULT hr = LoadTypeLibEx(program.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr))
        return hr;
    // Interfaces and the library's own version; the version the application reports (which
    // event sinks ask for) is added below, in the registry's hexadecimal form.
    hr = RegisterTypeLib(library, const_cast<LPOLESTR>(program.c_str()), nullptr);
    library->Release();
    if (FAILED(hr))
        return hr;
    // Major 32 gives the subkey 20.0, as type library versions are hexadecimal in the registry.
    const std::wstring key = L"SOFTWARE\\Classes\\TypeLib\\" + GuidText(LIBID_Krdx) + Number(L"\\%x.0", major);
    LONG rc = SetText(HKEY_LOCAL_MACHINE, 0, key, nullptr, L"Kadrix " + Number(L"%d", major + 1992) + L" Type Library");
    // The win64 and win32 entries name the same program, so clients of either bitness find the
    // library.
    if (rc == ERROR_SUCCESS)
        rc = SetText(HKEY_LOCAL_MACHINE, 0, key + L"\\0\\win64", nullptr, program);
    if (rc == ERROR_SUCCESS)
        rc = SetText(HKEY_LOCAL_MACHINE, 0, key + L"\\0\\win32", nullptr, program);
    if (rc == ERROR_SUCCESS)
        rc = SetText(HKEY_LOCAL_MACHINE, 0, key + L"\\FLAGS", nullptr, L"0");
    if (rc == ERROR_SUCCESS)
        rc = SetText(HKEY_LOCAL_MACHINE, 0, key + L"\\HELPDIR", nullptr, FolderOf(program));
    return HRESULT_FROM_WIN32(rc);
}

} // namespace

void ProgramVersion(const std::wstring &program, int *major, int *minor, int *point)
{
    *major = *minor = *point = 0;
    DWORD handle = 0, size = GetFileVersionInfoSizeW(program.c_str(), &handle);
    std::vector<char> data(size);
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    // Without a version block the three results stay 0.
    if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&info), &length) || info == nullptr)
        return;
    *major = HIWORD(info->dwFileVersionMS);
    *minor = LOWORD(info->dwFileVersionMS);
    *point = HIWORD(info->dwFileVersionLS);
}

HRESULT Install(const std::wstring &program, const InstallRequest &request)
{
    int major = 0, minor = 0, point = 0;
    ProgramVersion(program, &major, &minor, &point);
    std::wstring server = program;
    // A program of version 32.0 is registered in place for year 2024, minor 0. Year 2023 or minor
    // 1 leads to a copy, and from here on server names the file to register.
    if (request.year != major + 1992 || request.minor != minor) {
        HRESULT hr = CopyForYear(program, request, &server);
        if (FAILED(hr))
            return hr;
    }
    const int suffix = request.year - 1992;
    const std::wstring versioned = std::wstring(kProgId) + Number(L".%d", suffix);
    const std::wstring clsid = GuidText(CLSID_KrdxApplication);
    const std::wstring classes = L"SOFTWARE\\Classes\\";
    const HKEY machine = HKEY_LOCAL_MACHINE;
    LONG rc = ERROR_SUCCESS;
    // Does nothing after the first failure, so rc keeps that error through the whole list and one
    // check at the end is enough.
    auto text = [&](const std::wstring &path, const wchar_t *name, const std::wstring &value) {
        if (rc == ERROR_SUCCESS)
            rc = SetText(machine, 0, path, name, value);
    };
    text(classes + kProgId, nullptr, kDescription);
    text(classes + kProgId + L"\\CLSID", nullptr, clsid);
    // The plain ProgID and the CLSID are shared by all years, so the year installed last becomes
    // the current one and its program the server that COM starts.
    text(classes + kProgId + L"\\CurVer", nullptr, versioned);
    text(classes + versioned, nullptr, kDescription);
    text(classes + versioned + L"\\CLSID", nullptr, clsid);
    text(classes + L"CLSID\\" + clsid, nullptr, kDescription);
    text(classes + L"CLSID\\" + clsid + L"\\LocalServer32", nullptr, server);
    text(classes + L"CLSID\\" + clsid + L"\\ProgID", nullptr, versioned);
    text(classes + L"CLSID\\" + clsid + L"\\VersionIndependentProgID", nullptr, kProgId);
    text(classes + L"CLSID\\" + clsid + L"\\TypeLib", nullptr, GuidText(LIBID_Krdx));
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);

    // Only the setup key follows the requested registry view; the class entries above use the
    // default one.
    const REGSAM view = request.view32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::wstring setup = L"SOFTWARE\\Kadrix\\Kadrix " + Number(L"%d", request.year) + L"\\Setup";
    rc = SetText(machine, view, setup, L"Kadrix Folder", FolderOf(server) + L"\\");
    if (rc == ERROR_SUCCESS)
        rc = SetNumber(machine, view, setup, L"Kadrix Office Installed", 3);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    // Comes last and loads the library from the server file, so a copy must be complete by now.
    return RegisterTypeLibrary(server, suffix);
}

// Removes the versioned ProgID and the year's key. The plain ProgID, the CLSID, the type library
// entries and a copied program remain.
HRESULT Uninstall(const InstallRequest &request)
{
    const std::wstring versioned = std::wstring(L"SOFTWARE\\Classes\\") + kProgId + Number(L".%d", request.year - 1992);
    const REGSAM view = request.view32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::wstring year = L"SOFTWARE\\Kadrix\\Kadrix " + Number(L"%d", request.year);
    LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, versioned.c_str());
    HKEY key = nullptr;
    // RegDeleteTreeW takes no view, so the key is opened in the right view and emptied through its
    // handle. The empty key itself is then deleted by name, again with the view.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, year.c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
        RegDeleteTreeW(key, nullptr);
        RegCloseKey(key);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, year.c_str(), view, 0);
    }
    // A ProgID that is already gone counts as success, so uninstalling twice does no harm.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

} // namespace krdx
