/*
 * Offers the states of all workflows in the vault in one combo and hands back the id of the chosen
 * one. Each entry reads "workflow.state" and carries the state's id as item data, which OnOK reads
 * back. The listing also returns the text of the entry for the stored id, by which OnInitDialog
 * selects it. A failing vault call travels as _com_error to OnInitDialog, which shows a message
 * and cancels the dialog.
 */
#include "StateCondDlg.h"

#include <comdef.h>

#include "VaultErrorTexts.h"
#include "VuskText.h"

using ATL::CComBSTR;
using ATL::CComPtr;

namespace
{
// The walks of the vault: go on while the position's end test answers S_FALSE.
bool more(IZemPosition *pPos)
{
    // A null position ends the walk, and so does a failing end test.
    VARIANT_BOOL bIsNull = VARIANT_TRUE;
    return pPos && pPos->PositionIsNull(&bIsNull) == S_FALSE;
}

// Catches a call that reports success but hands back null, and turns it into the same _com_error
// as a failed call. The pointer is returned so that the check can stand inside an expression.
template <class T> T *required(T *p)
{
    if (!p)
        _com_issue_error(E_POINTER);
    return p;
}
} // namespace

CStateCondDlg::CStateCondDlg(const CString &sPath, int iStateId, bool bAfter, IZemVault5 *pVault, CWnd *pParent)
    : CEditorDlg(IDD_STATE_COND, pParent, nullptr, pVault), msPath(sPath), miActivation(bAfter ? 0 : 1),
      miStateId(iStateId)
{
}

void CStateCondDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COND_STATE, m_states);
    DDX_Text(pDX, IDC_COND_PATH, msPath);
    // The member is the index within the radio group that begins at IDC_STATE_AFTER, so 0 is that
    // button itself.
    DDX_Radio(pDX, IDC_STATE_AFTER, miActivation);
}

CString CStateCondDlg::moListStates()
{
    IZemWorkflowManager *pManager = nullptr;
    // Without a vault the dialog takes the same error path as a failed query.
    HRESULT hr = mpVault ? mpVault->QueryInterface(IID_IZemWorkflowManager, reinterpret_cast<void **>(&pManager))
                         : E_POINTER;
    if (FAILED(hr))
        _com_issue_error(hr);
    CComPtr<IZemWorkflowManager> pWorkflows;
    // Attach takes over the reference that QueryInterface added, without adding another.
    pWorkflows.Attach(pManager);
    CString sCurrent;
    CComPtr<IZemPosition> pPos;
    _com_util::CheckError(pWorkflows->FirstWorkflowPosition(&pPos));
    while (more(pPos)) {
        CComPtr<IZemWorkflow> pWorkflow;
        CComBSTR bsWorkflow;
        _com_util::CheckError(pWorkflows->NextWorkflow(pPos, &pWorkflow));
        _com_util::CheckError(required(pWorkflow.p)->WorkflowName(&bsWorkflow));
        CComPtr<IZemPosition> pStatePos;
        _com_util::CheckError(pWorkflow->FirstStatePosition(&pStatePos));
        while (more(pStatePos)) {
            CComPtr<IZemState> pState;
            CComBSTR bsState;
            long lId = 0;
            _com_util::CheckError(pWorkflow->NextState(pStatePos, &pState));
            _com_util::CheckError(required(pState.p)->StateName(&bsState));
            _com_util::CheckError(pState->StateId(&lId));
            CString sEntry = goFromBstr(bsWorkflow) + L"." + goFromBstr(bsState);
            // The id is set at the index AddString returns, since a sorted combo need not put the
            // entry last. Later entries can shift that index, so the text is remembered and not
            // the position.
            m_states.SetItemData(m_states.AddString(sEntry), static_cast<DWORD_PTR>(lId));
            if (lId == miStateId)
                sCurrent = sEntry;
        }
    }
    return sCurrent;
}

BOOL CStateCondDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    mvInitLayout(L"CStateCondDlg", 0);
    try {
        CString sCurrent = moListStates();
        // A stored state that is not listed falls back to the first entry; an empty list gets no
        // selection.
        int iFound = sCurrent.IsEmpty() ? CB_ERR : m_states.FindStringExact(-1, sCurrent);
        m_states.SetCurSel(iFound != CB_ERR ? iFound : (m_states.GetCount() > 0 ? 0 : -1));
    } catch (const _com_error &error) {
        // The vault's text for the code; one it does not know gets the system's text.
        CComBSTR bsDescription;
        if (mpVault)
            mpVault->DescribeErrorCode(error.Error(), nullptr, &bsDescription);
        CString sText = goFromBstr(bsDescription);
        if (sText.IsEmpty())
            sText = static_cast<const wchar_t *>(goGetErrorMessage(error.Error()));
        AfxMessageBox(sText, 0);
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

void CStateCondDlg::OnOK()
{
    int iChosen = m_states.GetCurSel();
    // With no selection the id becomes -1.
    miStateId = iChosen >= 0 ? static_cast<int>(m_states.GetItemData(iChosen)) : -1;
    CDialog::OnOK();
}
