/*
 * Lets the user choose how a print task finds its printer: one name, a list of printers, or a
 * printer for each paper size. The selection type decides which of the three matching controls is
 * enabled. OnInitDialog builds the paper size rows, and both load and save walk them, so the
 * dialog must be initialised before either. The rows' printer names are edited in one shared
 * editor, m_edit, which mbEditPrinterCell moves from cell to cell.
 */
#include "CPrinterDlg.h"
#include "ComBoundary.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"
#include "PaperSizeRow.h"
#include "PaperSizeTable.h"
#include "PrintValues.h"
#include "TaskValues.h"
#include "WorkflowIcons.h"
#include <CDPIHelper.h>
#include <vector>
#include <winspool.h>

IMPLEMENT_DYNAMIC(CPrinterDlg, CDialog)

BEGIN_MESSAGE_MAP(CPrinterDlg, CDialog)
    ON_BN_CLICKED(IDC_FIXED_PRINTER, &CPrinterDlg::OnFixedPrinter)
    ON_BN_CLICKED(IDC_PROMPT_PRINTER, &CPrinterDlg::OnPromptPrinter)
    ON_BN_CLICKED(IDC_PRINTER_BY_PAPER, &CPrinterDlg::OnPrinterByPaperSize)
END_MESSAGE_MAP()

namespace {
using namespace PrintValue;
} // namespace

CPrinterDlg::CPrinterDlg(CWnd *pParent) : CDialog(IDD, pParent)
{
}

CPrinterDlg::~CPrinterDlg()
{
    // The image list made its own copy of the icon, so this handle is still the dialog's to
    // destroy.
    if (m_hFileIcon)
        DestroyIcon(m_hFileIcon);
}

void CPrinterDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_FIXED_PRINTER, m_nSelectionType);
    DDX_Control(pDX, IDC_PAPER_PRINTERS, m_list);
    DDX_Text(pDX, IDC_PRINTER_NAME, m_sPrinterName);
    DDX_Text(pDX, IDC_PRINTER_LIST, m_sPrinterList);
    // The same combo box is bound twice: its text to m_sPrinterName, and the control to
    // m_cboPrinter for adding printer names.
    DDX_Control(pDX, IDC_PRINTER_NAME, m_cboPrinter);
}

BOOL CPrinterDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HarnockStringScope strings;
    mbInitStrWnd(this, L"PrinterDlg", 1, L"", L"", L"");
    int size = CDPIHelper::get()->getDesiredBitmapImageSize(3, 0);
    m_images.Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 0);
    m_hFileIcon = ghLoadWorkflowPngIcon(L"PNG_FILE", 3);
    if (m_hFileIcon)
        m_images.Add(m_hFileIcon);
    m_list.SetImageList(&m_images, LVSIL_NORMAL);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.mlEventMask |= VListCtrl::e_maskLButtonDown;
    CRect window;
    m_list.GetWindowRect(&window);
    // A list 500 pixels wide gets columns of 100 and 400.
    int first = window.Width() / 5;
    m_list.InsertColumn(0, gsHarnockText(17, L"Paper Size"), LVCFMT_LEFT, first);
    m_list.InsertColumn(1, gsHarnockText(18, L"Printer Name"), LVCFMT_LEFT, window.Width() - first);
    for (const PaperSizeEntry &entry : PaperSizeTable)
        if (gbIsListedPaperSize(entry.id))
            m_list.maItems.Add(new PaperSizeRow(this, entry.id, entry.name));
    // The extra row with id -1 shows the name of the table's first entry; its printer is stored
    // under the value name built from -1.
    m_list.maItems.Add(new PaperSizeRow(this, -1, PaperSizeTable[0].name));
    for (INT_PTR i = 0; i < m_list.maItems.GetSize(); ++i)
        m_list.maItems[i]->AddRef();
    m_list.SetItemCountEx(static_cast<int>(m_list.maItems.GetSize()), LVSICF_NOINVALIDATEALL);
    m_list.Invalidate();
    mvAddInstalledPrinters();
    mvEnableControls();
    return TRUE;
}

void CPrinterDlg::mvAddInstalledPrinters()
{
    DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, needed = 0, count = 0;
    // The first call only reports the buffer size; 0 means there is nothing to list. If the list
    // grows before the second call, that call fails and no names are added.
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    if (needed == 0)
        return;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count))
        return;
    // The names lie in the same buffer as the structures, so the buffer must outlive the loop.
    const auto *printers = reinterpret_cast<const PRINTER_INFO_4W *>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        m_cboPrinter.AddString(printers[i].pPrinterName);
}

PaperSizeRow *CPrinterDlg::mpRow(INT_PTR index) const
{
    // The cast holds only while PaperSizeRow objects, as added by OnInitDialog, are the only items
    // in the list; index must be within it.
    return static_cast<PaperSizeRow *>(m_list.maItems[index]);
}

// The first three values change the page only when stored (S_OK); a failing read ends the load
// before the controls are refreshed. Every row takes what its read answers.
HRESULT CPrinterDlg::mlLoadFromTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        ATL::CComPtr<IZemTaskSetup> task(pTask);
        ATL::CComVariant value;
        HRESULT hr = glReadTaskValue(task, false, SelectionType, &value);
        if (FAILED(hr))
            return hr;
        if (hr == S_OK)
            m_nSelectionType = glTaskLong(value);
        const struct { const wchar_t *name; CString *member; } texts[] = {
            {PrinterName, &m_sPrinterName}, {PrinterNames, &m_sPrinterList}};
        for (const auto &text : texts) {
            value.Clear();
            hr = glReadTaskValue(task, false, text.name, &value);
            if (FAILED(hr))
                return hr;
            if (hr == S_OK)
                *text.member = gsTaskText(value);
        }
        UpdateData(FALSE);
        for (INT_PTR i = 0; i < m_list.maItems.GetSize(); ++i) {
            value.Clear();
            hr = glReadTaskValue(task, false, gsPaperSizeValueName(mpRow(i)->miGetId()), &value);
            // A failed row read ends the loop but not the method: the rows read so far are still
            // drawn, and the failure is returned.
            if (FAILED(hr))
                break;
            mpRow(i)->mvSetPrinter(gsTaskText(value));
        }
        m_list.SetItemCountEx(static_cast<int>(m_list.maItems.GetSize()), LVSICF_NOINVALIDATEALL);
        m_list.Invalidate();
        mvEnableControls();
        return hr;
    });
}

HRESULT CPrinterDlg::mlSaveToTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        ATL::CComPtr<IZemTaskSetup> task(pTask);
        HRESULT hr = glWriteTaskValues(task, false, {
            {SelectionType, ATL::CComVariant(static_cast<long>(m_nSelectionType), VT_I4)},
            {PrinterName, ATL::CComVariant(m_sPrinterName.GetString())},
            {PrinterNames, ATL::CComVariant(m_sPrinterList.GetString())},
        });
        // The first failed write ends the save, so the rows after it are not written.
        for (INT_PTR i = 0; i < m_list.maItems.GetSize() && SUCCEEDED(hr); ++i)
            hr = glWriteTaskValue(task, false, gsPaperSizeValueName(mpRow(i)->miGetId()),
                                  ATL::CComVariant(mpRow(i)->msGetPrinter().GetString()));
        return hr;
    });
}

bool CPrinterDlg::mbEditPrinterCell(PaperSizeRow *pRow, int row)
{
    // One editor serves all the rows, so an edit still open is committed before the editor moves
    // to another cell.
    if (m_edit.m_hWnd)
        m_edit.mvCommit();
    CRect cell;
    m_list.GetSubItemRect(row, 1, LVIR_BOUNDS, cell);
    if (!m_edit.mbBeginEdit(pRow, cell, &m_list, EditorId, true, true, true))
        return false;
    pRow->mvSetEditRow(row);
    return true;
}

bool CPrinterDlg::mbClickPrinterCell(int row, int column)
{
    m_list.SetFocus();
    if (row >= 0 && row < m_list.GetItemCount()) {
        CRect cell;
        m_list.GetSubItemRect(row, column, LVIR_BOUNDS, cell);
        // Posted, not sent, so the list handles the click after the current message. A cell with
        // left 100 and width 400 is clicked at x = 300. For a row outside the list only the focus
        // moves.
        m_list.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.left + cell.Width() / 2, cell.top + cell.Height() / 2));
    }
    return true;
}

void CPrinterDlg::mvSetSelectionType(int type)
{
    m_nSelectionType = type;
    mvEnableControls();
}

// The types 0, 1 and 2 enable one control each; any other value disables all three.
void CPrinterDlg::mvEnableControls()
{
    mbEnableCtrl(IDC_PRINTER_NAME, m_nSelectionType == 0);
    mbEnableCtrl(IDC_PRINTER_LIST, m_nSelectionType == 1);
    mbEnableCtrl(IDC_PAPER_PRINTERS, m_nSelectionType == 2);
}

void CPrinterDlg::OnFixedPrinter()
{
    mvSetSelectionType(0);
}

void CPrinterDlg::OnPromptPrinter()
{
    mvSetSelectionType(1);
}

void CPrinterDlg::OnPrinterByPaperSize()
{
    mvSetSelectionType(2);
}
