#include "Cmd.h"

#include "ActionData.h"
#include "StreamFields.h"
#include "VuskText.h"

Cmd::Cmd(Action *pOwner, CmdTypeId type, UINT nNameId, const wchar_t *pszName, UINT nDescriptionId,
         const wchar_t *pszDescription)
    : miType(type), mnNameId(nNameId), mpszName(pszName), mnDescriptionId(nDescriptionId),
      mpszDescription(pszDescription), mpOwner(pOwner)
{
}

CString Cmd::moGetName() const
{
    return goVuskText(mnNameId, mpszName);
}

CString Cmd::moGetDescription() const
{
    return mpszDescription ? goVuskText(mnDescriptionId, mpszDescription) : CString();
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
