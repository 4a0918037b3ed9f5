/*
 * Registers the client's COM libraries and keeps the current user's list of add-in classes.
 * RegisterClientServers runs regsvr32 on each DLL, then searches the registry for the classes that
 * DLL serves, and lists those that can be created as add-ins; RegisteredAddInClasses reads the
 * list back. The order matters, since the search finds what regsvr32 has just written. A failure
 * is reported and the work goes on, and the last failure is the result.
 */
#include "AddInList.h"
#include "AddInHost.h"
#include "ChildProcess.h"
#include "RegKey.h"
#include <atlcomcli.h>

const wchar_t gszAddInsKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\AddIns";

namespace {

const wchar_t ProductKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise";

std::wstring FullPath(const std::wstring &path)
{
    wchar_t full[MAX_PATH];
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    // On success the length leaves out the null; when the buffer is too small it is the size
    // needed. Such a path is returned as it came.
    return length && length < MAX_PATH ? std::wstring(full) : path;
}

HRESULT SetText(HKEY key, const wchar_t *name, const std::wstring &value)
{
    // The registry wants the size in bytes with the terminating null: "ab" is stored as 6 bytes.
    return HRESULT_FROM_WIN32(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

HRESULT RunRegsvr32(const std::wstring &dll)
{
    // Starts as a failure, so that only a reported exit code of 0 counts as success.
    DWORD code = 1;
    HRESULT hr = RunToEnd(L"regsvr32.exe /s \"" + dll + L"\"", code);
    return FAILED(hr) ? hr : code == 0 ? S_OK : E_FAIL;
}

// The classes whose in-process server is this DLL.
std::vector<CLSID> ClassesServedBy(const std::wstring &dll)
{
    std::vector<CLSID> classes;
    RegKey clsidKey;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, clsidKey.Put()) != ERROR_SUCCESS)
        return classes;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD size = 64;
        LSTATUS status = RegEnumKeyExW(clsidKey.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            continue;
        wchar_t server[MAX_PATH];
        // RegGetValueW overwrites this with the size it read, so it is set afresh for each class.
        DWORD bytes = sizeof server;
        std::wstring subKey = std::wstring(name) + L"\\InprocServer32";
        CLSID classId;
        // Both sides are compared as paths without regard to case, because a server may be
        // registered in another spelling than the one built here.
        if (RegGetValueW(clsidKey.Get(), subKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, server, &bytes) == ERROR_SUCCESS
            && CompareStringOrdinal(FullPath(server).c_str(), -1, dll.c_str(), -1, TRUE) == CSTR_EQUAL
            && SUCCEEDED(CLSIDFromString(name, &classId)))
            classes.push_back(classId);
    }
    return classes;
}

// The key's name carries the class id, which is what RegisteredAddInClasses reads; the DLL's path
// is the key's default value.
HRESULT ListAddIn(REFCLSID classId, const std::wstring &dll)
{
    RegKey key;
    std::wstring path = std::wstring(gszAddInsKey) + L"\\" + TextOfGuid(classId);
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(), nullptr);
    return status == ERROR_SUCCESS ? SetText(key.Get(), nullptr, dll) : HRESULT_FROM_WIN32(status);
}

// The maker's libraries are installed beside the programs, in ..\client.
HRESULT RecordInstallationFolder()
{
    RegKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    return SetText(key.Get(), L"Location", FullPath(ProgramFolder() + L"..\\client\\"));
}

} // namespace

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps the last backslash, so callers append a file name directly.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::vector<CLSID> RegisteredAddInClasses()
{
    std::vector<CLSID> classes;
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, gszAddInsKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return classes;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD size = 64;
        if (RegEnumKeyExW(key.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        CLSID classId;
        // Subkeys whose names are not class ids are passed over.
        if (SUCCEEDED(CLSIDFromString(name, &classId)))
            classes.push_back(classId);
    }
    return classes;
}

HRESULT RegisterClientServers(const ClientOutput &out)
{
    HRESULT result = RecordInstallationFolder();
    if (FAILED(result))
        out.Line(L"The client's installation folder could not be recorded: " + ClientOutput::Result(result));
    // The client's own file-reference list control, which the print dialog creates by its class id.
    std::wstring control = FullPath(ProgramFolder() + L"..\\client\\XRefTree.dll");
    // A missing control counts as success and is not reported, unlike the DLLs below, which get a
    // line when skipped.
    HRESULT registered = GetFileAttributesW(control.c_str()) == INVALID_FILE_ATTRIBUTES ? S_OK : RunRegsvr32(control);
    if (FAILED(registered)) {
        out.Line(L"XRefTree.dll: regsvr32 failed: " + ClientOutput::Result(registered));
        result = registered;
    }
    for (const wchar_t *name : {L"ZemVault.dll", L"Harnock.dll", L"dispatch.dll"}) {
        std::wstring dll = ProgramFolder() + name;
        // A DLL that is not there leaves the result as it is.
        if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
            out.Line(std::wstring(name) + L": not built, skipped");
            continue;
        }
        HRESULT hr = RunRegsvr32(dll);
        if (FAILED(hr)) {
            out.Line(std::wstring(name) + L": regsvr32 failed: " + ClientOutput::Result(hr));
            result = hr;
            continue;
        }
        std::wstring added;
        for (const CLSID &classId : ClassesServedBy(dll)) {
            ATL::CComPtr<IZemAddIn5> addIn;
            // Asking for IZemAddIn5 is the test for an add-in. A DLL may serve other classes too,
            // and one that does not give this interface is passed over without a message.
            if (FAILED(addIn.CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER)))
                continue;
            hr = ListAddIn(classId, dll);
            if (FAILED(hr)) {
                out.Line(std::wstring(name) + L": add-in " + TextOfGuid(classId) + L" not listed: " + ClientOutput::Result(hr));
                result = hr;
                continue;
            }
            added += L" " + TextOfGuid(classId);
        }
        // Printed even when a class could not be listed; the classes named here are those that
        // were.
        out.Line(std::wstring(name) + L": registered" + (added.empty() ? std::wstring() : L"; add-in" + added));
    }
    return result;
}
