/*
 * Holds what the command types share: texts looked up on request, an editor default that confirms
 * at once, and the head of the stream form.
 */
#include "Cmd.h"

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

bool Cmd::mbEdit(CWnd *)
{
    return true;
}

void Cmd::Serialize(CArchive &ar)
{
    if (ar.IsStoring())
        ar << miType;
    // One call serves both directions, which keeps the field order the same for storing and
    // loading.
    gvSerializeField(ar, msText);
}
