#include "CmdGenerateFile.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdGenerateFile::CmdGenerateFile(Action *pOwner)
    : Cmd(pOwner, e_CmdGenerateFile, 31, L"Generate parameter file", 32, L"Generate file based on template")
{
}

void CmdGenerateFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msOutputFile, msTemplate, msAssignTo, miUseCounter, miAppend);
}

bool CmdGenerateFile::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
