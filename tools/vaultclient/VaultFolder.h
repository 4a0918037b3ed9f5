// A vault by its folder: the client finds the vault name this computer knows the folder under
// (HKCU ...\Malvetta Enterprise\Vaults\<name>, value Location) and logs in as the Windows user.
#pragma once
#include <windows.h>
#include <atlbase.h>
#include <atlcomcli.h>
#include "ZemVault.h"
#include <string>

// The folder as an absolute Windows path, without a trailing backslash.
std::wstring VaultFolderPath(const std::wstring &folder);

// The name the folder's vault is known under, by whatever path it was registered; empty when none.
std::wstring KnownVaultName(const std::wstring &folder);

// E_FVC_VAULT_DOESNT_EXIST when no vault is known at the folder.
HRESULT OpenVaultFolder(const std::wstring &folder, ATL::CComPtr<IZemVaultEx> &vault);

// Whether the folder holds a vault's state file.
bool HoldsVault(const std::wstring &folder);

// Makes the demo vault in the folder, named after the folder unless a name is given, and says
// what it did. S_FALSE when the folder already holds a vault, which is left as it is (and made
// known again when this computer had lost its name). A folder that holds anything else is refused:
// only a new or empty folder, or one whose vault was taken away, gets a demo vault.
HRESULT CreateDemoVaultFolder(const std::wstring &folder, const std::wstring &name, std::wstring &message);
