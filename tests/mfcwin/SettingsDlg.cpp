/*
 * Runs a settings dialog whose values live in public members and whose change handlers log to
 * m_events. OnInitDialog first lets the base class attach the controls and load the members, then
 * fills the combo boxes and the list. OnOK copies the controls back, checks the name and the
 * count, and reads the format and row itself, because DoDataExchange does not carry them. The
 * insert and browse handlers write into the name field, which in turn raises the name change
 * handler.
 */
#include "SettingsDlg.h"

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
    ON_EN_CHANGE(IDC_NAME, &CSettingsDlg::OnNameChange)
    ON_CBN_SELCHANGE(IDC_FORMAT, &CSettingsDlg::OnFormatChange)
    ON_CBN_SELCHANGE(IDC_PRINTER, &CSettingsDlg::OnPrinterChange)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_MODE_A, IDC_MODE_C, &CSettingsDlg::OnModeClicked)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_FILES, &CSettingsDlg::OnFilesChanged)
    ON_BN_CLICKED(IDC_INSERT, &CSettingsDlg::OnInsert)
    ON_BN_CLICKED(IDC_BROWSE, &CSettingsDlg::OnBrowse)
END_MESSAGE_MAP()

void CSettingsDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FORMAT, m_formatCombo);
    DDX_Control(pDX, IDC_FILES, m_files);
    DDX_Control(pDX, IDC_PRINTER, m_printer);
    DDX_Text(pDX, IDC_NAME, m_name);
    // The check must directly follow the exchange of the same field, since it puts the focus on
    // the control handled last. m_name has already taken the text when it is rejected.
    DDV_MaxChars(pDX, m_name, 20);
    DDX_Text(pDX, IDC_COUNT, m_count);
    DDX_Text(pDX, IDC_RATIO, m_ratio);
    DDX_Check(pDX, IDC_ENABLED, m_enabled);
    DDX_Radio(pDX, IDC_MODE_A, m_mode);
}

BOOL CSettingsDlg::OnInitDialog()
{
    // Must come first: its UpdateData(FALSE) runs DDX_Control, without which the combo boxes and
    // the list have no window to fill.
    CDialog::OnInitDialog();
    for (const wchar_t *format : {L"PDF", L"DXF", L"STEP"})
        m_formatCombo.AddString(format);
    m_formatCombo.SetCurSel(m_format);
    const wchar_t *printers[] = {L"Office laser", L"Plotter"};
    for (int i = 0; i < 2; ++i) {
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT | CBEIF_LPARAM;
        item.iItem = i;
        item.pszText = const_cast<LPWSTR>(printers[i]);
        item.lParam = 500 + i;
        m_printer.InsertItem(&item);
    }
    m_printer.SetCurSel(0);
    m_files.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_files.InsertColumn(0, L"File", LVCFMT_LEFT, 150);
    m_files.InsertColumn(1, L"Size", LVCFMT_RIGHT, 80);
    const wchar_t *rows[][2] = {{L"bracket.prt", L"12 KB"}, {L"frame.asm", L"20 KB"}, {L"frame.drw", L"7 KB"}};
    for (int row = 0; row < 3; ++row) {
        m_files.InsertItem(row, rows[row][0]);
        m_files.SetItemText(row, 1, rows[row][1]);
        m_files.SetItemData(row, 100 + row);
    }
    return TRUE;
}

// A name is needed; many copies are confirmed.
void CSettingsDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_name.IsEmpty()) {
        AfxMessageBox(IDS_NAME_MISSING, MB_OK);
        GotoDlgCtrl(GetDlgItem(IDC_NAME));
        return;
    }
    // A count of 100 passes without a question, 101 asks; an answer other than Yes leaves the
    // dialog open.
    if (m_count > 100 && AfxMessageBox(L"Print more than 100 copies?", MB_YESNO) != IDYES)
        return;
    // Read after the checks have passed, so a refused OK leaves both members as they were. Either
    // becomes -1 when nothing is selected.
    m_format = m_formatCombo.GetCurSel();
    m_selectedRow = m_files.GetNextItem(-1, LVNI_SELECTED);
    EndDialog(IDOK);
}

void CSettingsDlg::OnNameChange()
{
    m_events.push_back(L"name changed");
}

void CSettingsDlg::OnPrinterChange()
{
    wchar_t text[64] = L"";
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT | CBEIF_LPARAM;
    item.iItem = m_printer.GetCurSel();
    item.pszText = text;
    item.cchTextMax = ARRAYSIZE(text);
    m_printer.GetItem(&item);
    m_events.push_back(L"printer " + std::wstring(text) + L" " + std::to_wstring(item.lParam));
}

void CSettingsDlg::OnFormatChange()
{
    CString text;
    m_formatCombo.GetLBText(m_formatCombo.GetCurSel(), text);
    m_events.push_back(L"format " + std::wstring(text.GetString()));
}

void CSettingsDlg::OnModeClicked(UINT nID)
{
    m_events.push_back(L"mode " + std::to_wstring(nID));
}

void CSettingsDlg::OnFilesChanged(NMHDR *pNMHDR, LRESULT *pResult)
{
    auto change = reinterpret_cast<NMLISTVIEW *>(pNMHDR);
    // Only a change from unselected to selected is logged; losing the selection or moving the
    // focus also sends this notification.
    if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
        m_events.push_back(L"row " + std::to_wstring(change->iItem) + L" data " +
                           std::to_wstring(m_files.GetItemData(change->iItem)));
    *pResult = 0;
}

// The variables menu opens at the button's upper right corner and inserts the chosen name.
void CSettingsDlg::OnInsert()
{
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 201, L"File name");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 202, L"Date");
    menu.AppendMenu(MF_STRING, 203, L"Time");
    CRect rect;
    GetDlgItem(IDC_INSERT)->GetWindowRect(&rect);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, and 0 when
    // nothing is chosen.
    UINT command = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, rect.right, rect.top, this);
    if (command == 0)
        return;
    CString text;
    menu.GetMenuString(command, text, MF_BYCOMMAND);
    SetDlgItemText(IDC_NAME, L"%" + text + L"%");
}

void CSettingsDlg::OnBrowse()
{
    CFileDialog dialog(TRUE, L"acn", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       L"Action files (*.acn)|*.acn|All files (*.*)|*.*||", this);
    if (dialog.DoModal() == IDOK)
        SetDlgItemText(IDC_NAME, dialog.GetPathName());
}
