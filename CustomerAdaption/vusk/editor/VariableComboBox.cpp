#include "VariableComboBox.h"

#include "Action.h"
#include "Variable.h"

int giSelectOrAddExact(CComboBox &combo, const CString &sText)
{
    int iFound = combo.FindStringExact(-1, sText);
    if (iFound == CB_ERR && !sText.IsEmpty())
        iFound = combo.AddString(sText);
    if (iFound != CB_ERR)
        combo.SetCurSel(iFound);
    return iFound;
}

void CVariableComboBox::mvFill(Action *pAction, const CString &sCurrent, int iType, bool bPercent)
{
    if (pAction) {
        for (POSITION pos = pAction->mVariables.GetHeadPosition(); pos;) {
            const Variable *pVariable = pAction->mVariables.GetNext(pos);
            if (pVariable && pVariable->miGetType() == iType)
                AddString(bPercent ? L"%" + pVariable->moGetName() + L"%" : pVariable->moGetName());
        }
    }
    giSelectOrAddExact(*this, sCurrent);
}
