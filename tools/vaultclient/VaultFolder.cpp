#include "VaultFolder.h"
#include "RegKey.h"
#include "ZemVaultApi.h"

namespace {

const wchar_t VaultsKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults";

bool SamePath(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

} // namespace

std::wstring VaultFolderPath(const std::wstring &folder)
{
    wchar_t full[MAX_PATH];
    DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    std::wstring path = length && length < MAX_PATH ? std::wstring(full, length) : folder;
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
        DWORD size = 256;
        if (RegEnumKeyExW(vaults.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        wchar_t location[MAX_PATH];
        DWORD bytes = sizeof location;
        if (RegGetValueW(vaults.Get(), name, L"Location", RRF_RT_REG_SZ, nullptr, location, &bytes) == ERROR_SUCCESS
            && SamePath(VaultFolderPath(location), path))
            found = name;
    }
    return found;
}

HRESULT OpenVaultFolder(const std::wstring &folder, ATL::CComPtr<IZemVaultEx> &vault)
{
    std::wstring name = KnownVaultName(folder);
    if (name.empty())
        return E_FVC_VAULT_DOESNT_EXIST;
    ATL::CComPtr<IZemVaultEx> opened;
    HRESULT hr = opened.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr))
        hr = opened->LoginAuto(ATL::CComBSTR(name.c_str()), 0);
    if (SUCCEEDED(hr))
        vault = opened;
    return hr;
}

HRESULT CreateDemoVaultFolder(const std::wstring &folder, const std::wstring &name)
{
    std::wstring path = VaultFolderPath(folder);
    if (!KnownVaultName(path).empty())
        return S_FALSE;
    std::wstring vaultName = name.empty() ? path.substr(path.find_last_of(L'\\') + 1) : name;
    return ZemCreateDemoVault(path.c_str(), vaultName.c_str());
}
