#include "CmdSetCardVar.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdSetCardVar::CmdSetCardVar(Action *pOwner)
    : Cmd(pOwner, e_CmdSetCardVar, 158, L"Set card variables", 159, L"Sets file and folder variables")
{
}

void CmdSetCardVar::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, miTargetKind, msFilePath, msFolderPath, msValue, msVariable, miVariableType, mConfigs);
}

bool CmdSetCardVar::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
