/*
 * Writes one string or DWORD value into the Windows registry. mbEdit stores the key path, value
 * text and type, and Serialize carries them. mbExecute expands variables in the path and the
 * value, has VarHandler split the path into root, subkey and value name, and writes according to
 * the type. failWrite gives a bad path and a failed write the same kind of warning.
 */
#include "CmdRegistry.h"

#include <stdlib.h>

#include "ActionData.h"
#include "CmdSupport.h"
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

namespace
{
// A failed write is told with the key, and fails the command; the run goes on.
bool failWrite(const ActionData &run, const CString &sKeyPath, const CString &sCause)
{
    gvShowCmdWarning(run, goVuskText(212, L"Error writing registry value") + L" : " + sKeyPath + L"\n" + sCause);
    return false;
}
} // namespace

bool CmdRegistry::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sKeyPath = handler.moExpandVariables(msKeyPath, false);
    CString sValue = handler.moExpandVariables(msValue, false);
    HKEY hRoot = nullptr;
    CString sSubKey, sName;
    if (!VarHandler::mbParseRegistryPath(sKeyPath, hRoot, sSubKey, sName))
        return failWrite(run, sKeyPath,
                         goVuskText(213, L"The key does not begin with HKEY_LOCAL_MACHINE, HKEY_CURRENT_CONFIG, "
                                         L"HKEY_CURRENT_USER, HKEY_CLASSES_ROOT or HKEY_USERS."));
    VuskRegistry registry;
    bool bWritten = true;
    // The DWORD branch parses with _wtol: 12abc gives 12, text without leading digits gives 0, and
    // -1 is stored as 0xFFFFFFFF.
    if (miValueType == e_RegistryString)
        bWritten = registry.mbWriteString(hRoot, sSubKey, sName, sValue);
    else if (miValueType == e_RegistryDword)
        bWritten = registry.mbWriteDword(hRoot, sSubKey, sName, static_cast<DWORD>(_wtol(sValue)));
    // The short circuit keeps GetLastError for a failed write; failWrite returns false, which
    // becomes the result.
    return bWritten || failWrite(run, sKeyPath, goSystemErrorText(GetLastError()));
}

bool CmdRegistry::mbEdit(CWnd *pParent)
{
    CRegistryDlg dlg(msKeyPath, msValue, miValueType, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msKeyPath = dlg.msKey;
    msValue = dlg.msValue;
    miValueType = dlg.miType;
    // Both tables are indexed by the value type, so type 2 gives text id 46; type 3 has no entry
    // and gets no suffix.
    static const UINT textIds[] = {44, 45, 46};
    static const wchar_t *const texts[] = {L" (String)", L" (Binary)", L" (DWORD)"};
    msText = msKeyPath + L" : " + msValue;
    if (miValueType >= 0 && miValueType <= 2)
        msText += goVuskText(textIds[miValueType], texts[miValueType]);
    return true;
}
