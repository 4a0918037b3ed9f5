/*
 * Lists an action's variables of one kind in a combo and selects the current one. A current name
 * that is not among them is added, so it stays visible and selected.
 */
#include "VariableComboBox.h"

#include "Action.h"
#include "Variable.h"

// The combo's own exact search ignores case, but the run tells names apart by case.
int giSelectOrAddExact(CComboBox &combo, const CString &sText)
{
    if (sText.IsEmpty())
        return CB_ERR;
    int iFound = CB_ERR;
    // With only "name" listed, asking for "Name" finds no match and adds a second entry.
    for (int iEntry = 0; iFound == CB_ERR && iEntry < combo.GetCount(); iEntry++) {
        CString sEntry;
        combo.GetLBText(iEntry, sEntry);
        if (sEntry == sText)
            iFound = iEntry;
    }
    if (iFound == CB_ERR)
        iFound = combo.AddString(sText);
    if (iFound != CB_ERR)
        combo.SetCurSel(iFound);
    return iFound;
}

void CVariableComboBox::mvFill(Action *pAction, const CString &sCurrent, int iType, bool bPercent)
{
    // Without an action only the current name is listed. Old entries are not cleared here, so a
    // refill needs ResetContent first.
    if (pAction) {
        for (POSITION pos = pAction->mVariables.GetHeadPosition(); pos;) {
            const Variable *pVariable = pAction->mVariables.GetNext(pos);
            if (pVariable && pVariable->miGetType() == iType)
                AddString(bPercent ? L"%" + pVariable->moGetName() + L"%" : pVariable->moGetName());
        }
    }
    giSelectOrAddExact(*this, sCurrent);
}
