#include "CmdRegistry.h"

#include <stdlib.h>

#include "ActionData.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskRegistry.h"
#include "VuskText.h"

CmdRegistry::CmdRegistry(Action *pOwner)
    : Cmd(pOwner, e_CmdRegistry, 42, L"Write registry value", 43, L"Writes a value to the windows registry")
{
}

void CmdRegistry::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msKeyPath, msValue, miValueType);
}

bool CmdRegistry::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sKeyPath = handler.moExpandVariables(msKeyPath, false);
    CString sValue = handler.moExpandVariables(msValue, false);
    HKEY hRoot = nullptr;
    CString sSubKey, sName;
    if (!VarHandler::mbParseRegistryPath(sKeyPath, hRoot, sSubKey, sName))
        return false;
    VuskRegistry registry;
    if (miValueType == e_RegistryString)
        registry.mbWriteString(hRoot, sSubKey, sName, sValue);
    else if (miValueType == e_RegistryDword)
        registry.mbWriteDword(hRoot, sSubKey, sName, static_cast<DWORD>(_wtol(sValue)));
    return true;
}
