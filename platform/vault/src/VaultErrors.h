// The vault's result codes: their names and descriptions, and the error information that goes
// with a failure.
#pragma once
#include <windows.h>
#include <string>

// Remembers a description for the failure being returned and returns the code.
HRESULT VaultFail(HRESULT hr, const std::wstring &description);
// A Windows error's system text with its number, for a description: "Access is denied (Windows error 5)".
std::wstring WindowsErrorText(DWORD error);
// Name and description of a code; false for a code the vault does not know.
bool DescribeVaultError(HRESULT hr, std::wstring &name, std::wstring &description);
// Sets the thread's error information for a failed call (the remembered description, else the
// code's own) and forgets the remembered description.
void ReportVaultError(HRESULT hr, const GUID &iid);
void ClearVaultError();
