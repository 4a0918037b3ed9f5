// What ZemVault.dll offers a vault client besides its COM classes.
#pragma once
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// The longest vault name (a registry key's name).
#define MaxVaultName 255
// Makes a new vault in a folder (created when missing) and makes it known on this computer under
// a name, for IZemVault::LoginAuto; E_INVALIDARG for an empty name, one with a backslash or one
// longer than MaxVaultName, before anything is written. Its first user, the administrator, is the Windows user who
// creates it. E_FVC_VAULT_EXISTS when the folder holds a vault, lies inside another vault's folder or
// holds one below it, or the name names another vault. A failure sets the thread's error information.
HRESULT WINAPI ZemCreateVault(LPCWSTR rootPath, LPCWSTR vaultName);

// Makes a demo vault as ZemCreateVault does and fills it: folders Parts, Assemblies, Drawings and
// Documents with a few files of the CAD types (checked in), the users "Admin", "Designer" and
// "Checker", the groups "Engineering" and "Quality", the card variables "Description" (text),
// "Number" (text), "Weight" (float) and "Approved" (yes/no), the workflow "Release" (states
// "Work in progress", "Approved"; transition "Approve" and back "Rework"), the serial number
// "Drawing" (DRW-0001 on) and an empty dictionary "VuskAddInDict".
HRESULT WINAPI ZemCreateDemoVault(LPCWSTR rootPath, LPCWSTR vaultName);

// Whether two paths reach one folder (or file): compared by the volume and the file index, so that
// another drive letter, a link or a short name is known as the same. FALSE when either is missing.
BOOL WINAPI ZemIsSameFolder(LPCWSTR first, LPCWSTR second);

#ifdef __cplusplus
}
#endif
