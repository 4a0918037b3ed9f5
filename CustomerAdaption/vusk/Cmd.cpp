#include "Cmd.h"

#include "ActionData.h"
#include "StreamFields.h"
#include "VuskText.h"

Cmd::Cmd(Action *pOwner, CmdTypeId type, const CString &sName, const CString &sDescription)
    : miType(type), msDescription(sDescription), msName(sName), mpOwner(pOwner)
{
}

void Cmd::Serialize(CArchive &ar)
{
    if (ar.IsStoring())
        ar << miType;
    gvSerializeField(ar, msText);
}

bool Cmd::mbReportNotAvailable(ActionData &run)
{
    CString sMessage = moGetName() + L": " +
                       goVuskText(190, L"This command cannot run in this version of the add-in.");
    MessageBoxW(run.mhParent, sMessage, gszVuskCaption, MB_OK | MB_ICONWARNING);
    return false;
}
