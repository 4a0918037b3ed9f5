#include "CmdRegistry.h"

#include "StreamFields.h"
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
    return mbReportNotAvailable(run);
}
