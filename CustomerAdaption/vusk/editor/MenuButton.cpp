/*
 * Shows a popup menu when the button is clicked and puts the chosen text into a field. The
 * constructors fill a map from command id to text, including two ids per serial-number generator
 * read from the vault; the menu is built anew on each click from the same ids. A choice is looked
 * up in that map, except for variables, which are found by their position in the list. The text
 * replaces the selection of either the pattern control or the dialog item miTargetId. The action,
 * variables, vault and pattern control are borrowed and must outlive the button.
 */
#include "MenuButton.h"

#include <Blob.h>
#include <comdef.h>
#include <vector>

#include "Action.h"
#include "CmdSetVar.h"
#include "ComErrorBox.h"
#include "SetVariablesDlg.h"
#include "Variable.h"
#include "VuskText.h"

using ATL::CComPtr;
using ATL::CComQIPtr;

namespace
{
// Ties a menu command id to the text it inserts; the caption is kept apart in MenuEntry.
struct Insertion
{
    int iId;
    const wchar_t *pszText;
};

// The ids must match those in the menu tables below, or a choice finds no text. The texts are
// inserted as written, doubled percent signs included.
const Insertion gInsertions[] = {
    {10, L"Left(abc, 2)"},
    {11, L"Right(abc, 2)"},
    {12, L"Mid(abc, 1, 2)"},
    {13, L"Length(abc)"},
    {14, L"Reverse(abc)"},
    {15, L"Find(abc, b)"},
    {16, L"ReverseFind(abc, b)"},
    {17, L"CurrentTime(%%Y-%%m-%%d %%H:%%M:%%S)"},
    {20, L"Add(3, 2)"},
    {21, L"Sub(3, 2)"},
    {101, L"%NameOfLoggedInUser%"},
    {102, L"%NameOfSelectedFile%"},
    {103, L"%PathToSelectedFile%"},
    {104, L"%NameOfCurrentFolder%"},
    {105, L"%CurrentFolderPath%"},
    {106, L"%RootFolderPath%"},
    {107, L"%SelectedFileCurrentWorkflowState%"},
    {109, L"%NameOfUserCreatedFile%"},
    {110, L"%CurrentVersionOfFile%"},
    {111, L"%CurrentRevisionOfFile%"},
    {112, L"%TimeFileCreated%"},
    {113, L"%TimeFileModified%"},
    {117, L"%DirOfSelectedFile%"},
    {118, L"%CurrentConfig%"},
    {120, L"%NameOfCurrentVault%"},
};

// One menu line: the command id that is returned when it is chosen, and its caption.
struct MenuEntry
{
    int iId;
    // Zero means the caption is pszText itself; otherwise pszText goes to goVuskText along with
    // the id.
    UINT nTextId;
    const wchar_t *pszText;
};

const MenuEntry gStringFunctions[] = {{10, 0, L"Left"},    {11, 0, L"Right"},   {12, 0, L"Mid"},
                                      {13, 0, L"Length"},  {14, 0, L"Reverse"}, {15, 0, L"Find"},
                                      {16, 0, L"ReverseFind"}, {17, 0, L"CurrentTime"}};
const MenuEntry gArithmeticFunctions[] = {{20, 0, L"Add"}, {21, 0, L"Sub"}};
// Command ids and text ids are separate numberings. The entry {117, 114} inserts the text of
// insertion 117, "%DirOfSelectedFile%", but takes its caption from text 114.
const MenuEntry gSelectedFile[] = {
    {102, 61, L"Name of selected file(s)"},
    {103, 60, L"Path to selected file(s)"},
    {117, 114, L"Directory of selected file(s)"},
    {111, 54, L"Current revision of selected file(s)"},
    {110, 55, L"Current version of selected file(s)"},
    {107, 58, L"Selected file(s) current workflow state"},
    {109, 56, L"Name of user who created selected file(s)"},
    {112, 53, L"Time when selected file(s) was created"},
    {113, 52, L"Time when selected file(s) was modified"},
    {118, 138, L"Current configuration"},
};
const MenuEntry gFolders[] = {
    {106, 110, L"Path to Quenra root folder"},
    {105, 101, L"Path to current folder"},
    {104, 59, L"Name of current folder"},
    {120, 155, L"Name of current vault"},
};

CString entryText(const MenuEntry &entry)
{
    return entry.nTextId ? goVuskText(entry.nTextId, entry.pszText) : CString(entry.pszText);
}

// The array is taken by reference so that its length is deduced and needn't be passed.
template <size_t N> void appendEntries(CMenu &menu, const MenuEntry (&entries)[N])
{
    for (const MenuEntry &entry : entries)
        menu.AppendMenu(MF_STRING, entry.iId, entryText(entry));
}

void appendPopup(CMenu &menu, CMenu &popup, const CString &sText)
{
    // Detach hands the submenu to the parent menu, which destroys it along with itself; otherwise
    // the CMenu destructor would destroy a menu still in use. The popup object is empty
    // afterwards, so its entries must be added before.
    menu.AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup.Detach()), sText);
}

// A name element of a vault array: a string, or a variant holding one; anything else is no name.
CString elementName(SAFEARRAY *psa, VARTYPE vt, LONG i)
{
    CString sName;
    if (vt == VT_BSTR) {
        BSTR bsName = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(psa, &i, &bsName)))
            sName = goFromBstr(bsName);
        // SafeArrayGetElement returns a copy of the string that the caller must free; freeing null
        // after a failure does nothing.
        SysFreeString(bsName);
    } else if (vt == VT_VARIANT) {
        VARIANT element;
        VariantInit(&element);
        if (SUCCEEDED(SafeArrayGetElement(psa, &i, &element)) && V_VT(&element) == VT_BSTR)
            sName = goFromBstr(V_BSTR(&element));
        // Releases the copied element whatever type it holds, including those that gave no name.
        VariantClear(&element);
    }
    return sName;
}

// Every name of the vault's serial-number generators, apart from the "none" entry.
void readGeneratorNames(IZemVault5 *pVault, CStringList &names)
{
    CComQIPtr<IZemVaultEx> pVaultEx(pVault);
    CComPtr<IUnknown> pUtility;
    // A null vault, a missing interface or a failed call leaves the list as it was, without a
    // message. The menu then has empty serial-number submenus.
    if (!pVaultEx || FAILED(pVaultEx->OpenUtility(ZemUtil_SerialNumbers, &pUtility)) || !pUtility)
        return;
    CComQIPtr<IZemSerialNumbers> pSerialNumbers(pUtility);
    SAFEARRAY *psa = nullptr;
    if (!pSerialNumbers || FAILED(pSerialNumbers->GeneratorNames(&psa)) || !psa)
        return;
    gvAppendGeneratorNames(psa, names);
    // The array is released here, since gvAppendGeneratorNames reads it but doesn't free it.
    SafeArrayDestroy(psa);
}
} // namespace

// Checks the array's shape before reading it: anything but one dimension, or a failed query, adds
// nothing. The array stays the caller's.
void gvAppendGeneratorNames(SAFEARRAY *psa, CStringList &names)
{
    VARTYPE vt = VT_EMPTY;
    LONG lLower = 0, lUpper = -1;
    if (SafeArrayGetDim(psa) != 1 || FAILED(SafeArrayGetVartype(psa, &vt)) ||
        FAILED(SafeArrayGetLBound(psa, 1, &lLower)) || FAILED(SafeArrayGetUBound(psa, 1, &lUpper)))
        return;
    // Both bounds are inclusive and the lower one needn't be 0. An empty array has an upper bound
    // below the lower, so the loop doesn't run.
    for (LONG i = lLower; i <= lUpper; i++) {
        CString sName = elementName(psa, vt, i);
        // Adding at the head reverses the order: A, B, C ends up as C, B, A. Elements without a
        // readable name come back empty and are dropped here.
        if (!sName.IsEmpty() && sName.CompareNoCase(L"No Serialnumber") != 0)
            names.AddHead(sName);
    }
}

// The click notification goes to the parent window; reflection brings it back, so the button
// handles it without an entry in the dialog's own message map.
BEGIN_MESSAGE_MAP(CMenuButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, &CMenuButton::OnClicked)
END_MESSAGE_MAP()

CMenuButton::CMenuButton(Action *pAction, IZemVault5 *pVault, int iTargetId)
    : miTargetId(iTargetId), mpAction(pAction), mpVariables(pAction ? &pAction->mVariables : nullptr),
      mpVault(pVault), mSerialNames(10), mInsertMap(10)
{
    mvFillInsertMap();
}

CMenuButton::CMenuButton(Action *pAction, IZemVault5 *pVault, int iTargetId, Blob *pBlob)
    : CMenuButton(pAction, pVault, iTargetId)
{
    mpBlob = pBlob;
    // The delegated constructor has filled the map by now, and mpBlob must be set first because
    // the patterns are added to it.
    mvRegisterPatterns();
}

CMenuButton::CMenuButton(CSetVariablesDlg *pSetVariables, IZemVault5 *pVault, int iTargetId)
    : miTargetId(iTargetId), mpSetVariables(pSetVariables), mpVault(pVault), mSerialNames(10), mInsertMap(10)
{
    // mpAction stays null here, which leaves out the "Edit Variables..." entry. The variable list
    // is set at each click.
    mvFillInsertMap();
}

void CMenuButton::mvFillInsertMap()
{
    for (const Insertion &insertion : gInsertions)
        mInsertMap.SetAt(insertion.iId, insertion.pszText);
    // Without a vault there are no generator names, and the fixed insertions alone are available.
    if (mpVault)
        readGeneratorNames(mpVault, mSerialNames);
    int k = 0;
    for (POSITION pos = mSerialNames.GetHeadPosition(); pos; k++) {
        const CString &sName = mSerialNames.GetNext(pos);
        // Generator k takes two ids, even for a new number and odd for reuse: k = 1 gives 2002 and
        // 2003. mvBuildMenu walks the same list with the same formula, so the two must change
        // together.
        mInsertMap.SetAt(e_FirstSerialNumberId + 2 * k, L"%SerialNumber(" + sName + L")%");
        mInsertMap.SetAt(e_FirstSerialNumberId + 2 * k + 1, L"%ReuseSerialNumber(" + sName + L")%");
    }
}

void CMenuButton::mvRegisterPatterns()
{
    for (POSITION pos = mInsertMap.GetStartPosition(); pos;) {
        int iId = 0;
        CString sText;
        mInsertMap.GetNextAssoc(pos, iId, sText);
        // Only texts wrapped in percent signs become patterns: "%CurrentConfig%" is added with the
        // inner name "CurrentConfig", while "Left(abc, 2)" is passed over.
        if (sText.GetLength() >= 2 && sText[0] == L'%' && sText[sText.GetLength() - 1] == L'%') {
            CString sInner = sText.Mid(1, sText.GetLength() - 2);
            mpBlob->mvAddPattern(sText, 0, sInner, sInner, sInner);
        }
    }
    // The standard patterns are registered even when there is no action to supply variables.
    if (!mpVariables)
        return;
    for (POSITION pos = mpVariables->GetHeadPosition(); pos;) {
        const Variable *pVariable = mpVariables->GetNext(pos);
        if (pVariable)
            mpBlob->mvAddPattern(L"%" + pVariable->moGetName() + L"%", 0, pVariable->moGetName(),
                                 pVariable->moGetName(), pVariable->moGetName());
    }
}

void CMenuButton::OnClicked()
{
    CWnd *pOwner = GetParent();
    if (!pOwner)
        return;
    try {
        if (mpSetVariables) {
            // The dialog's rows are stored before its list is fetched, so that the menu is built
            // from the rows as they stand now.
            mpSetVariables->mbStoreRows(false);
            mpVariables = &mpSetVariables->moGetVariables();
        }
        if (miMenuKind == e_EnvironmentMenu)
            mvShowEnvironmentMenu(pOwner);
        else
            mvShowInsertionMenu(pOwner);
    } catch (const _com_error &error) {
        // COM errors raised while the menu is shown or its choice carried out end here in a
        // message box; other exceptions pass on.
        gvShowComError(pOwner, error);
    }
}

void CMenuButton::mvBuildMenu(CMenu &menu) const
{
    menu.CreatePopupMenu();
    CMenu strings, arithmetic, variables, selected, serial, reuse;
    strings.CreatePopupMenu();
    appendEntries(strings, gStringFunctions);
    appendPopup(menu, strings, goVuskText(118, L"String Functions"));
    arithmetic.CreatePopupMenu();
    appendEntries(arithmetic, gArithmeticFunctions);
    appendPopup(menu, arithmetic, goVuskText(119, L"Arithmetic Functions"));
    menu.AppendMenu(MF_SEPARATOR);

    variables.CreatePopupMenu();
    // Counts listed variables, not list positions: null entries get no id. mpVariableAt skips them
    // the same way, which keeps ids and variables in step.
    int iListed = 0;
    if (mpVariables) {
        for (POSITION pos = mpVariables->GetHeadPosition(); pos;) {
            const Variable *pVariable = mpVariables->GetNext(pos);
            if (pVariable)
                variables.AppendMenu(MF_STRING, e_FirstVariableId + iListed++, pVariable->moGetName());
        }
    }
    // Editing needs an action to work on. The separator is left out when no variable stands above
    // it.
    if (mpAction) {
        if (iListed > 0)
            variables.AppendMenu(MF_SEPARATOR);
        variables.AppendMenu(MF_STRING, e_EditVariablesId, goVuskText(117, L"Edit Variables..."));
    }
    appendPopup(menu, variables, goVuskText(120, L"User Variables"));

    selected.CreatePopupMenu();
    appendEntries(selected, gSelectedFile);
    appendPopup(menu, selected, goVuskText(133, L"Selected File"));
    menu.AppendMenu(MF_SEPARATOR);
    appendEntries(menu, gFolders);
    menu.AppendMenu(MF_SEPARATOR);
    // Id 101 has no table entry of its own but is in gInsertions, so it takes the same path as the
    // others.
    menu.AppendMenu(MF_STRING, 101, goVuskText(62, L"Name of logged-in user"));
    menu.AppendMenu(MF_SEPARATOR);

    serial.CreatePopupMenu();
    reuse.CreatePopupMenu();
    int k = 0;
    for (POSITION pos = mSerialNames.GetHeadPosition(); pos; k++) {
        const CString &sName = mSerialNames.GetNext(pos);
        serial.AppendMenu(MF_STRING, e_FirstSerialNumberId + 2 * k, sName);
        reuse.AppendMenu(MF_STRING, e_FirstSerialNumberId + 2 * k + 1, sName);
    }
    appendPopup(menu, serial, goVuskText(181, L"Serial Number"));
    appendPopup(menu, reuse, goVuskText(182, L"Reuse Serial Number"));
}

UINT CMenuButton::mnTrack(CMenu &menu, CWnd *pOwner) const
{
    CRect rcButton;
    GetWindowRect(&rcButton);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command to the owner;
    // 0 means nothing was chosen. The menu opens at the button's upper right corner.
    return static_cast<UINT>(
        menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, rcButton.right, rcButton.top, pOwner));
}

const Variable *CMenuButton::mpVariableAt(int iIndex) const
{
    if (!mpVariables)
        return nullptr;
    for (POSITION pos = mpVariables->GetHeadPosition(); pos;) {
        const Variable *pVariable = mpVariables->GetNext(pos);
        // The index is lowered only for non-null entries, as the null test comes first. In a list
        // of A, null, B, index 1 gives B.
        if (pVariable && iIndex-- == 0)
            return pVariable;
    }
    return nullptr;
}

void CMenuButton::mvShowInsertionMenu(CWnd *pOwner)
{
    CMenu menu;
    mvBuildMenu(menu);
    UINT nChosen = mnTrack(menu, pOwner);
    if (nChosen == 0)
        return;
    // This id is handled before the lookups because it inserts nothing: it opens the variable
    // editor for the action and leaves the field alone.
    if (nChosen == e_EditVariablesId && mpAction) {
        CmdSetVar setVar(mpAction);
        setVar.mvSetVault(mpVault);
        setVar.mbEdit(pOwner);
        return;
    }
    CString sText;
    // Ids 1000 to 1999 stand for variables, so 1005 is the sixth one listed. Lower ids and those
    // from 2000 up are looked up in the map.
    if (nChosen >= e_FirstVariableId && nChosen < e_FirstSerialNumberId) {
        const Variable *pVariable = mpVariableAt(static_cast<int>(nChosen) - e_FirstVariableId);
        if (!pVariable)
            return;
        sText = L"%" + pVariable->moGetName() + L"%";
        // The variable may have been added after the constructor registered the patterns, so its
        // pattern is added again before the text goes in.
        if (mpBlob)
            mpBlob->mvAddPattern(sText, 0, pVariable->moGetName(), pVariable->moGetName(), pVariable->moGetName());
    } else if (!mInsertMap.Lookup(static_cast<int>(nChosen), sText)) {
        AfxMessageBox(L"Variable not found in map", 0);
        return;
    }
    mvInsertText(pOwner, sText);
}

// The names of the process environment, in the block's order; the per-drive entries, whose
// names are empty, are left out.
void CMenuButton::mvShowEnvironmentMenu(CWnd *pOwner)
{
    CMenu menu;
    menu.CreatePopupMenu();
    // Keeps the names in menu order, so that the returned id leads back to the name.
    std::vector<CString> names;
    if (LPWCH pBlock = GetEnvironmentStringsW()) {
        // The block is a run of null-terminated strings closed by an empty one; the step of length
        // plus one skips the terminator.
        for (LPCWSTR p = pBlock; *p; p += wcslen(p) + 1) {
            LPCWSTR pEquals = wcschr(p, L'=');
            if (!pEquals)
                break;
            if (pEquals == p)
                continue;
            // Copies the part before the equals sign, because the block is freed before the user
            // chooses.
            names.emplace_back(p, static_cast<int>(pEquals - p));
            // The name is already in the vector, so its size serves as an id counted from 1, and 0
            // stays free for a cancelled menu.
            menu.AppendMenu(MF_STRING, names.size(), names.back());
        }
        FreeEnvironmentStringsW(pBlock);
    }
    UINT nChosen = mnTrack(menu, pOwner);
    // The bare name is inserted, without percent signs around it.
    if (nChosen >= 1 && nChosen <= names.size())
        mvInsertText(pOwner, names[nChosen - 1]);
}

void CMenuButton::mvInsertText(CWnd *pOwner, const CString &sText)
{
    if (mpBlob) {
        BlobRichEdit &edit = mpBlob->mroGetCtrl();
        // Replaces the selection, or inserts at the caret if there is none; TRUE lets the user
        // undo it.
        edit.ReplaceSel(sText, TRUE);
        edit.SetFocus();
        return;
    }
    CWnd *pTarget = pOwner->GetDlgItem(miTargetId);
    if (!pTarget)
        return;
    DWORD dwStart = 0, dwEnd = 0;
    // Start and end are equal when nothing is selected, and the deletion below then removes
    // nothing.
    pTarget->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
    CString sWhole;
    pTarget->GetWindowText(sWhole);
    int iStart = static_cast<int>(dwStart), iEnd = static_cast<int>(dwEnd);
    // With "abcdef", characters 2 to 4 selected and "%X%" to insert, the text becomes "ab%X%ef"
    // and the caret goes to 5, right behind the insertion.
    sWhole.Delete(iStart, iEnd - iStart);
    sWhole.Insert(iStart, sText);
    pTarget->SetWindowText(sWhole);
    int iCaret = iStart + sText.GetLength();
    // Must follow SetWindowText, which replaces the whole text and loses the caret position.
    pTarget->SendMessage(EM_SETSEL, iCaret, iCaret);
    pTarget->SetFocus();
}
