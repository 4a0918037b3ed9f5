// The in-process server ZemVault.dll: its module, its exports and the creation of a vault folder.
#include "ZemVaultObject.h"
#include "ZemStringService.h"

class CZemVaultModule : public CAtlDllModuleT<CZemVaultModule>
{
public:
    DECLARE_LIBID(LIBID_ZemInterfaceLib)
};

CZemVaultModule _AtlModule;

OBJECT_ENTRY_AUTO(CLSID_ZemVault, CZemVault)
OBJECT_ENTRY_AUTO(CLSID_VaultStringService, CZemStringService)

STDAPI DllCanUnloadNow()
{
    return _AtlModule.DllCanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

// Registers the classes and the type library, so that the add-ins find the vault's records.
STDAPI DllRegisterServer()
{
    return _AtlModule.DllRegisterServer(TRUE);
}

STDAPI DllUnregisterServer()
{
    return _AtlModule.DllUnregisterServer(TRUE);
}

namespace {

std::wstring RegisteredLocation(const std::wstring &key)
{
    wchar_t path[MAX_PATH];
    DWORD size = sizeof path;
    return RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Location", RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS
        ? std::wstring(path) : std::wstring();
}

} // namespace

extern "C" HRESULT WINAPI ZemCreateVault(LPCWSTR rootPath, LPCWSTR vaultName)
{
    if (!rootPath || !*rootPath || !vaultName || !*vaultName || wcschr(vaultName, L'\\'))
        return E_INVALIDARG;
    std::wstring key = std::wstring(VaultsKey) + L"\\" + vaultName;
    std::wstring registered = RegisteredLocation(key);
    if (!registered.empty() && GetFileAttributesW((registered + L"\\.zemvault\\state.zem").c_str()) != INVALID_FILE_ATTRIBUTES)
        return E_FVC_VAULT_EXISTS;
    HRESULT hr = VaultStore::Create(rootPath, vaultName);
    if (FAILED(hr))
        return hr;
    std::shared_ptr<VaultStore> store;
    std::wstring error;
    hr = VaultStore::Open(rootPath, store, error);
    if (FAILED(hr))
        return hr;
    wchar_t user[256];
    DWORD size = 256;
    if (!GetUserNameW(user, &size))
        return HRESULT_FROM_WIN32(GetLastError());
    hr = store->Write([&](VaultState &state) {
        long id = state.NewId();
        state.principals[id] = VaultPrincipal{id, user, false, {}};
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    HKEY vaultKey = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &vaultKey, nullptr);
    if (status == ERROR_SUCCESS) {
        const std::wstring &root = store->Root();
        status = RegSetValueExW(vaultKey, L"Location", 0, REG_SZ, reinterpret_cast<const BYTE *>(root.c_str()),
                                static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(vaultKey);
    }
    return HRESULT_FROM_WIN32(status);
}
