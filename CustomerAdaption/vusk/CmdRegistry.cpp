#include "CmdRegistry.h"

#include <stdlib.h>

#include "ActionData.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskRegistry.h"
#include "VuskText.h"
#include "editor/RegistryDlg.h"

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
    // A write that fails is a failure of the command, though it stays silent as for an unknown root.
    VuskRegistry registry;
    if (miValueType == e_RegistryString)
        return registry.mbWriteString(hRoot, sSubKey, sName, sValue);
    if (miValueType == e_RegistryDword)
        return registry.mbWriteDword(hRoot, sSubKey, sName, static_cast<DWORD>(_wtol(sValue)));
    return true;
}

bool CmdRegistry::mbEdit(CWnd *pParent)
{
    CRegistryDlg dlg(msKeyPath, msValue, miValueType, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msKeyPath = dlg.msKey;
    msValue = dlg.msValue;
    miValueType = dlg.miType;
    static const UINT textIds[] = {44, 45, 46};
    static const wchar_t *const texts[] = {L" (String)", L" (Binary)", L" (DWORD)"};
    msText = msKeyPath + L" : " + msValue;
    if (miValueType >= 0 && miValueType <= 2)
        msText += goVuskText(textIds[miValueType], texts[miValueType]);
    return true;
}
