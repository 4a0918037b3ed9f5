/*
 * Turns a folder into a vault by way of the registry: each subkey of the Vaults key is a vault
 * name, and its Location value holds the folder. Opening a vault looks up that name and logs in
 * with it, so a folder without a matching subkey cannot be opened even when its state file is
 * there. Making a demo vault weighs both signs, the state file on disk and the registered name, to
 * choose between reopening, registering again and creating. Paths go through VaultFolderPath
 * first, so that lookups and stored locations share one form.
 */
#include "VaultFolder.h"
#include "RegKey.h"
#include "ZemVaultApi.h"

namespace {

const wchar_t VaultsKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults";

// One folder by any spelling (another drive letter, a link); a folder that is gone by its text.
bool SameFolder(const std::wstring &a, const std::wstring &b)
{
    return ZemIsSameFolder(a.c_str(), b.c_str())
        || CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

} // namespace

std::wstring VaultFolderPath(const std::wstring &folder)
{
    wchar_t full[MAX_PATH];
    DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    // A result of MAX_PATH or more is the size needed, not a length written, and 0 is a failure;
    // in both cases the text is kept as given.
    std::wstring path = length && length < MAX_PATH ? std::wstring(full, length) : folder;
    // Stops at three characters so that a drive root keeps its backslash: "C:\" stays, while
    // "C:\Plant\" becomes "C:\Plant".
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

std::wstring KnownVaultName(const std::wstring &folder)
{
    std::wstring path = VaultFolderPath(folder);
    RegKey vaults;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, VaultsKey, 0, KEY_READ, vaults.Put()) != ERROR_SUCCESS)
        return std::wstring();
    std::wstring found;
    wchar_t name[256];
    for (DWORD i = 0; found.empty(); ++i) {
        // The call overwrites size with the length of the name it read, so it is set again for
        // each subkey.
        DWORD size = 256;
        if (RegEnumKeyExW(vaults.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        wchar_t location[MAX_PATH];
        DWORD bytes = sizeof location;
        if (RegGetValueW(vaults.Get(), name, L"Location", RRF_RT_REG_SZ, nullptr, location, &bytes) == ERROR_SUCCESS
            && SameFolder(VaultFolderPath(location), path))
            found = name;
    }
    return found;
}

HRESULT OpenVaultFolder(const std::wstring &folder, ATL::CComPtr<IZemVaultEx> &vault)
{
    std::wstring name = KnownVaultName(folder);
    if (name.empty())
        return E_FVC_VAULT_DOESNT_EXIST;
    // The caller's pointer is set only after the login succeeds; on failure it stays as it was.
    ATL::CComPtr<IZemVaultEx> opened;
    HRESULT hr = opened.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr))
        hr = opened->LoginAuto(ATL::CComBSTR(name.c_str()), 0);
    if (SUCCEEDED(hr))
        vault = opened;
    return hr;
}

bool HoldsVault(const std::wstring &folder)
{
    return GetFileAttributesW((VaultFolderPath(folder) + L"\\.zemvault\\state.zem").c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Nothing in it but, perhaps, what is left of a vault (its .zemvault folder) and its files.
bool MayHoldDemoVault(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (GetFileAttributesW((path + L"\\.zemvault").c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    bool empty = true;
    if (find != INVALID_HANDLE_VALUE) {
        do
            empty = !wcscmp(data.cFileName, L".") || !wcscmp(data.cFileName, L"..");
        while (empty && FindNextFileW(find, &data));
        FindClose(find);
    }
    return empty;
}

HRESULT RegisterVault(const std::wstring &name, const std::wstring &path)
{
    RegKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(VaultsKey) + L"\\" + name).c_str(), 0, nullptr, 0,
                                     KEY_WRITE, nullptr, key.Put(), nullptr);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key.Get(), L"Location", 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                                static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(status);
}

} // namespace

HRESULT CreateDemoVaultFolder(const std::wstring &folder, const std::wstring &name, std::wstring &message)
{
    std::wstring path = VaultFolderPath(folder);
    // "C:\Demo\Plant" gives "Plant"; a drive root gives an empty name, which the length check
    // below refuses.
    std::wstring vaultName = name.empty() ? path.substr(path.find_last_of(L'\\') + 1) : name;
    std::wstring known = KnownVaultName(path);
    // Comes before the name check, so a known vault is reopened whatever name was passed.
    if (HoldsVault(path) && !known.empty()) {
        message = L"The vault \"" + known + L"\" is already in " + path + L": reopened as it is";
        return S_FALSE;
    }
    if (vaultName.empty() || vaultName.size() > MaxVaultName || vaultName.find(L'\\') != std::wstring::npos) {
        message = L"A vault name has 1 to " + std::to_wstring(MaxVaultName) + L" characters and no backslash.";
        return E_INVALIDARG;
    }
    // A state file here means that no name was found above, so only the registry entry is written.
    if (HoldsVault(path)) {
        HRESULT hr = RegisterVault(vaultName, path);
        message = SUCCEEDED(hr) ? L"The vault in " + path + L" was not known on this computer: known again as \"" + vaultName + L"\""
                                : L"Cannot make the vault in " + path + L" known on this computer";
        return FAILED(hr) ? hr : S_FALSE;
    }
    if (!MayHoldDemoVault(path)) {
        message = L"The folder " + path + L" holds other files: a demo vault is made only in a new or empty folder.";
        return HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY);
    }
    HRESULT hr = ZemCreateDemoVault(path.c_str(), vaultName.c_str());
    message = SUCCEEDED(hr) ? L"Demo vault made in " + path : L"Cannot make the demo vault in " + path;
    return hr;
}
