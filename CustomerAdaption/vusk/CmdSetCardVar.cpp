#include "CmdSetCardVar.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdSetCardVar::CmdSetCardVar(Action *pOwner)
    : Cmd(pOwner, e_CmdSetCardVar, goVuskText(158, L"Set card variables"), goVuskText(159, L"Sets file and folder variables"))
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
