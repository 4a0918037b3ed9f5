// The client's list of add-ins on this computer: one key per add-in class under
// HKCU\Software\Kadrix\Applications\Malvetta Enterprise\AddIns\<CLSID> (default value: its DLL),
// written when the client registers the add-in servers of its folder.
#pragma once
#include "ClientOutput.h"
#include <string>
#include <vector>

extern const wchar_t gszAddInsKey[];

// The class ids of the listed add-ins, in the registry's order.
std::vector<CLSID> RegisteredAddInClasses();

// Registers ZemVault.dll and the add-in DLLs of the program's folder with regsvr32 /s, lists each
// class of an add-in DLL that answers IZemAddIn5, and records the client's installation folder
// (where the maker's libraries are) as an installer does.
HRESULT RegisterClientServers(const ClientOutput &out);

// The folder of the running program, ending in a backslash.
std::wstring ProgramFolder();
