/*
 * Edits the default paper size, orientation and scale of a print task, together with the flags for
 * what may be changed at launch. OnInitDialog fills the combo box, which must happen before
 * mlLoadFromTask can select a stored size in it. The load leaves the enabling of the scale
 * controls to the next OnPaint, through m_bEnablePending. A save takes the paper size from the
 * combo box itself and the rest from the members, so UpdateData(TRUE) has to come first.
 */
#include "CPaperSizeDlg.h"
#include "ComBoundary.h"
#include "HarnockStringScope.h"
#include "PaperSizeTable.h"
#include "PrintValues.h"
#include "TaskValues.h"

IMPLEMENT_DYNAMIC(CPaperSizeDlg, CDialog)

BEGIN_MESSAGE_MAP(CPaperSizeDlg, CDialog)
    ON_BN_CLICKED(IDC_PORTRAIT, &CPaperSizeDlg::OnPortrait)
    ON_BN_CLICKED(IDC_LANDSCAPE, &CPaperSizeDlg::OnLandscape)
    ON_BN_CLICKED(IDC_SCALE_TO_FIT, &CPaperSizeDlg::OnScaleToFit)
    ON_BN_CLICKED(IDC_SCALE_VALUE, &CPaperSizeDlg::OnScaleValue)
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {
using namespace PrintValue;
} // namespace

CPaperSizeDlg::CPaperSizeDlg(CWnd *pParent) : CDialog(IDD, pParent)
{
}

void CPaperSizeDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_PORTRAIT, m_nOrientation);
    DDX_Control(pDX, IDC_PAPER_SIZE, m_cboPaperSize);
    DDX_Check(pDX, IDC_USE_DRAWING_INFO, m_nUseDrawingInfo);
    DDX_Check(pDX, IDC_ALLOW_SIZE_CHANGE, m_nAllowSizeChange);
    DDX_Check(pDX, IDC_ALLOW_ORIENTATION_CHANGE, m_nAllowOrientationChange);
    DDX_Check(pDX, IDC_ALLOW_SCALE_CHANGE, m_nAllowScaleChange);
    DDX_Text(pDX, IDC_SCALE, m_nScale);
    DDX_Radio(pDX, IDC_SCALE_TO_FIT, m_nScaleType);
}

BOOL CPaperSizeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HarnockStringScope strings;
    mbInitStrWnd(this, L"PaperSizeDlg", 1, L"", L"", L"");
    for (const PaperSizeEntry &entry : PaperSizeTable) {
        if (!gbIsListedPaperSize(entry.id))
            continue;
        int item = m_cboPaperSize.AddString(entry.name);
        // The item data carries the paper id, so load and save do not depend on the item's
        // position or name.
        m_cboPaperSize.SetItemData(item, static_cast<DWORD_PTR>(entry.id));
        if (entry.id == DefaultPaperSize)
            m_cboPaperSize.SetCurSel(item);
    }
    // Making the scale field the spin control's buddy lets the arrows change its number, within 0
    // to 999.
    if (HWND spin = ::GetDlgItem(m_hWnd, IDC_SCALE_SPIN)) {
        ::SendMessageW(spin, UDM_SETRANGE32, 0, 999);
        ::SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_SCALE)), 0);
    }
    return TRUE;
}

// Only a value that is stored (S_OK) changes the page; any other answer leaves it and the load
// goes on.
HRESULT CPaperSizeDlg::mlLoadFromTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        ATL::CComPtr<IZemTaskSetup> task(pTask);
        HRESULT hr = S_OK;
        // Each read overwrites hr, so the method returns the answer for UserScaleChange, the last
        // one.
        auto read = [&](const wchar_t *name, auto apply) {
            ATL::CComVariant value;
            hr = glReadTaskValue(task, false, name, &value);
            if (hr == S_OK)
                apply(value);
        };
        read(UseDrawingInfo, [&](const VARIANT &v) { m_nUseDrawingInfo = gbTaskBoolLow16(v); });
        read(DefaultPaperSizeValue, [&](const VARIANT &v) {
            // An id that no item carries leaves the selection as it was.
            long id = glTaskLong(v);
            for (int i = 0; i < m_cboPaperSize.GetCount(); ++i)
                if (static_cast<long>(m_cboPaperSize.GetItemData(i)) == id)
                    m_cboPaperSize.SetCurSel(i);
        });
        read(UserSizeChange, [&](const VARIANT &v) { m_nAllowSizeChange = gbTaskBoolLow16(v); });
        read(DefaultOrientation, [&](const VARIANT &v) { m_nOrientation = glTaskLong(v); });
        read(UserOrientationChange, [&](const VARIANT &v) { m_nAllowOrientationChange = gbTaskBoolLow16(v); });
        // Stored as a flag but shown as a radio index: true is button 0, false is button 1.
        // mlSaveToTask turns it back with m_nScaleType == 0.
        read(ScaleFit, [&](const VARIANT &v) { m_nScaleType = gbTaskBoolLow16(v) ? 0 : 1; });
        read(ScaleValue, [&](const VARIANT &v) { m_nScale = glTaskLong(v); });
        read(UserScaleChange, [&](const VARIANT &v) { m_nAllowScaleChange = gbTaskBoolLow16(v); });
        UpdateData(FALSE);
        m_bEnablePending = true;
        Invalidate();
        return hr;
    });
}

HRESULT CPaperSizeDlg::mlSaveToTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        ATL::CComPtr<IZemTaskSetup> task(pTask);
        int selected = m_cboPaperSize.GetCurSel();
        // Without a selection there is no item data to ask for, so the default size is written.
        long paperSize = selected == CB_ERR ? DefaultPaperSize : static_cast<long>(m_cboPaperSize.GetItemData(selected));
        return glWriteTaskValues(task, false, {
            {UseDrawingInfo, ATL::CComVariant(m_nUseDrawingInfo > 0)},
            {DefaultPaperSizeValue, ATL::CComVariant(paperSize, VT_I4)},
            {UserSizeChange, ATL::CComVariant(m_nAllowSizeChange > 0)},
            {DefaultOrientation, ATL::CComVariant(static_cast<long>(m_nOrientation), VT_I4)},
            {UserOrientationChange, ATL::CComVariant(m_nAllowOrientationChange > 0)},
            {ScaleFit, ATL::CComVariant(m_nScaleType == 0)},
            {ScaleValue, ATL::CComVariant(static_cast<long>(m_nScale), VT_I4)},
            {UserScaleChange, ATL::CComVariant(m_nAllowScaleChange > 0)},
        });
    });
}

void CPaperSizeDlg::mvEnableScale(bool bEnable)
{
    for (int id : {IDC_SCALE, IDC_SCALE_SPIN, IDC_ALLOW_SCALE_CHANGE})
        mbEnableCtrl(id, bEnable);
}

void CPaperSizeDlg::OnPortrait()
{
    m_nOrientation = 0;
}

void CPaperSizeDlg::OnLandscape()
{
    m_nOrientation = 1;
}

// Only the enabled state changes here; unlike the orientation, which its handlers store at once,
// m_nScaleType gets the new choice at the next UpdateData(TRUE).
void CPaperSizeDlg::OnScaleToFit()
{
    mvEnableScale(false);
}

void CPaperSizeDlg::OnScaleValue()
{
    mvEnableScale(true);
}

void CPaperSizeDlg::OnPaint()
{
    // The flag is cleared so that the scale controls are set once per load; later repaints leave
    // alone what the clicks have set.
    if (m_bEnablePending) {
        m_bEnablePending = false;
        mvEnableScale(m_nScaleType != 0);
    }
    // The default handling of WM_PAINT validates the window; without it the system would go on
    // sending the message.
    Default();
}
