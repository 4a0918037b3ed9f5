// What ZemVault.dll offers a vault client besides its COM classes.
#pragma once
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Makes a new vault in a folder (created when missing) and makes it known on this computer under
// a name, for IZemVault::LoginAuto. Its first user, the administrator, is the Windows user who
// creates it. E_FVC_VAULT_EXISTS when the folder holds a vault, or the name names another vault.
HRESULT WINAPI ZemCreateVault(LPCWSTR rootPath, LPCWSTR vaultName);

#ifdef __cplusplus
}
#endif
