#pragma once
// A benchmark's own stand-in vaults, taken away again when it is done.
#include <windows.h>
#include <string>

// Deletes the vault's folder with everything in it and forgets the vault's name on this computer.
// Whoever holds the vault's objects releases them first.
void gvRemoveBenchVault(const std::wstring &root, const std::wstring &name);
