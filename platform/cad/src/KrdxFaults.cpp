/*
 * Loads the requested faults from the current user's registry into a KrdxFaults. FromRegistry
 * opens the key that FaultKeyPath chooses, reads single values with ReadDword and ReadText, and
 * lets ReadCalls collect the failing operations from the Calls subkey. A missing key leaves the
 * defaults of the struct; CallFault later looks operations up in the collected map.
 */
#include "KrdxFaults.h"

#include <vector>

namespace krdx {

namespace {

std::wstring FaultKeyPath()
{
    std::wstring path = L"Software\\Kadrix\\Krdx Faults";
    wchar_t profile[128];
    DWORD length = GetEnvironmentVariableW(L"KRDX_FAULT_PROFILE", profile, ARRAYSIZE(profile));
    // The length is 0 when the variable is unset or empty, and the required size when the buffer
    // is too small. Names of up to 127 characters therefore select a subkey; otherwise the base
    // key is used.
    if (length > 0 && length < ARRAYSIZE(profile))
        path += L"\\" + std::wstring(profile, length);
    return path;
}

DWORD ReadDword(HKEY key, const wchar_t *name, DWORD fallback)
{
    DWORD value = 0, size = sizeof(value);
    // A value of another registry type counts as missing and yields the fallback.
    return RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS ? value
                                                                                                        : fallback;
}

std::wstring ReadText(HKEY key, const wchar_t *name)
{
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return {};
    // The size is in bytes and the buffer in characters; the extra element covers the rounding of
    // the division.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) != ERROR_SUCCESS)
        return {};
    return buffer.data();
}

std::map<std::wstring, HRESULT> ReadCalls(HKEY faults)
{
    std::map<std::wstring, HRESULT> calls;
    HKEY key = nullptr;
    if (RegOpenKeyExW(faults, L"Calls", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return calls;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Reset on every pass, because RegEnumValueW overwrites the lengths with those of the
        // value it returned.
        DWORD nameLength = ARRAYSIZE(name), type = 0, value = 0, size = sizeof(value);
        LONG rc = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        // Values of other types are skipped. A DWORD of 0x80004005 becomes E_FAIL for the
        // operation named by the value.
        if (rc == ERROR_SUCCESS && type == REG_DWORD)
            calls[name] = static_cast<HRESULT>(value);
    }
    RegCloseKey(key);
    return calls;
}

} // namespace

KrdxFaults KrdxFaults::FromRegistry()
{
    KrdxFaults faults;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, FaultKeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return faults;
    faults.monikerDelay = ReadDword(key, L"MonikerDelay", 0);
    faults.revision = ReadText(key, L"Revision");
    faults.failingCalls = ReadCalls(key);
    faults.runErrorCode = static_cast<long>(ReadDword(key, L"RunErrorCode", 0));
    // The fallback is 1, so that an absent value leaves macro runs successful.
    faults.runSuccess = ReadDword(key, L"RunSuccess", 1) != 0;
    faults.runDialog = ReadText(key, L"RunDialog");
    faults.runDialogParent = ReadText(key, L"RunDialogParent");
    faults.startDialog = ReadText(key, L"StartDialog");
    faults.startDialogParent = ReadText(key, L"StartDialogParent");
    faults.runGrowMegabytes = ReadDword(key, L"RunGrowMegabytes", 0);
    faults.runHangs = ReadDword(key, L"RunHangs", 0) != 0;
    faults.runDies = ReadDword(key, L"RunDies", 0) != 0;
    faults.noFrame = ReadDword(key, L"NoFrame", 0) != 0;
    faults.startDies = ReadDword(key, L"StartDies", 0) != 0;
    RegCloseKey(key);
    return faults;
}

HRESULT KrdxFaults::CallFault(const std::wstring &operation) const
{
    auto found = failingCalls.find(operation);
    return found != failingCalls.end() ? found->second : S_OK;
}

} // namespace krdx
