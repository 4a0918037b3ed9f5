// Loading the add-ins by class id and asking each what it is and what it wants (DescribeAddIn).
#pragma once
#include "AddInRegistration.h"
#include <atlcomcli.h>

struct LoadedAddIn
{
    CLSID classId{};
    HRESULT loadResult = E_FAIL;          // of creating the object, or of DescribeAddIn
    ATL::CComPtr<IZemAddIn5> addIn;
    std::wstring name;
    std::wstring company;
    std::wstring description;
    long version = 0;
    long requiredMajor = 0;
    long requiredMinor = 0;
    std::vector<RegisteredMenuCommand> menuCommands;
    std::vector<RegisteredHook> hooks;

    bool WantsHook(long kind) const;
    bool HasMenuCommand(long id) const;
};

// Creates the add-in's object in process and has it describe itself to this vault.
LoadedAddIn LoadAddIn(IDispatch *vault, REFCLSID classId);
std::vector<LoadedAddIn> LoadAddIns(IDispatch *vault, const std::vector<CLSID> &classIds);

std::wstring TextOfGuid(REFGUID guid);
