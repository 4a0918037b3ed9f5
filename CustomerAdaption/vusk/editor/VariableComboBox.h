// A drop-down list of the action's variables of one kind, from which an editor picks the variable
// that receives a value.
#pragma once

#include <afxwin.h>

class Action;

class CVariableComboBox : public CComboBox
{
public:
    // Adds the action's variables of the kind in list order (with percent signs when asked),
    // then selects the current name: its own entry when the list has it (whole text, same case),
    // else a new entry for it; an empty name selects nothing.
    void mvFill(Action *pAction, const CString &sCurrent, int iType, bool bPercent);
};

// Selects the entry whose whole text equals the text, case included; adds the text when no entry
// has it. An empty text selects nothing. The index selected, or CB_ERR.
int giSelectOrAddExact(CComboBox &combo, const CString &sText);
