/*
 * Shows the files and settings of a print launch in a modal dialog and turns the user's choice
 * into task values and a new item array. Opening loads the controls from the task instance and
 * then creates the list control, whose Reload leads to BuildItemList, where shared FileInfo rows
 * are built from the vault's listing. The control walks these rows through positions and item
 * objects, and check marks come back through mvOnPrintFlagChanged. OK writes the margins tab
 * first, then DoDataExchange writes the values and replaces the items. When bShow is false, the
 * opening itself accepts the settings and ends the dialog.
 */
#include "PrintUIDlg.h"
#include "ComBoundary.h"
#include "FileRefItemImp.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"
#include "KnownExtensions.h"
#include "PaperSizeTable.h"
#include "PrintUIPos.h"
#include "PrintValues.h"
#include "SafeArr.h"
#include "TaskValues.h"
#include "VaultErrorTexts.h"
#include "VaultRecords.h"
#include "WorkflowIcons.h"
#include <CDPIHelper.h>
#include <algorithm>
#include <comdef.h>
#include <vector>

IMPLEMENT_DYNAMIC(PrintUIDlg, CDllDlg)

BEGIN_MESSAGE_MAP(PrintUIDlg, CDllDlg)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_NOTIFY(TCN_SELCHANGE, IDC_FILE_TABS, &PrintUIDlg::OnTabChanged)
    ON_BN_CLICKED(IDC_REF_AS_BUILT, &PrintUIDlg::OnVersionClicked)
    ON_BN_CLICKED(IDC_REF_LATEST, &PrintUIDlg::OnVersionClicked)
    ON_EN_CHANGE(IDC_COPIES, &PrintUIDlg::OnCopiesChanged)
    ON_CBN_SELCHANGE(IDC_PAPER_COMBO, &PrintUIDlg::OnPaperChanged)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

using namespace PrintValue;

// Indexes into m_images, so they must match the order in which OnInitDialog adds the two icons.
constexpr int ImagePrinter = 0;
constexpr int ImageFile = 1;
constexpr int MinTrackWidth = 500;
constexpr int MinTrackHeight = 540;

const long ColumnIds[] = {0, 1, 2, FileRefItemImp::PrintColumn, 29, 19, 4};

// Column types of the listing.
enum ListColumn : long { e_colName = 1, e_colPath = 5, e_colConfiguration = 21, e_colParentId = 28,
                         e_colParentConfiguration = 29, e_colListFlags = 30, e_colVersion = 10000 };

void ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

CString ErrorText(HRESULT hr)
{
    return CString(static_cast<const wchar_t *>(goGetErrorMessage(hr)));
}

void InsertComboItem(CComboBoxEx &combo, const wchar_t *text, int image, LPARAM data)
{
    COMBOBOXEXITEMW item = {CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM};
    item.iItem = -1;
    item.pszText = const_cast<wchar_t *>(text);
    item.iImage = item.iSelectedImage = image;
    item.lParam = data;
    combo.InsertItem(&item);
}

LPARAM ComboItemData(CComboBoxEx &combo, int index)
{
    COMBOBOXEXITEMW item = {CBEIF_LPARAM};
    item.iItem = index;
    return combo.GetItem(&item) ? item.lParam : 0;
}

CString ComboItemText(CComboBoxEx &combo, int index)
{
    wchar_t text[512] = L"";
    COMBOBOXEXITEMW item = {CBEIF_TEXT};
    item.iItem = index;
    item.pszText = text;
    item.cchTextMax = 512;
    return combo.GetItem(&item) ? CString(text) : CString();
}

// The printer names of the list: runs of characters other than CR and LF.
std::vector<CString> SplitLines(const wchar_t *text)
{
    std::vector<CString> names;
    const wchar_t *p = text;
    // Empty lines give no names: a text of A, two line breaks and B becomes A and B.
    while (*p) {
        while (*p == L'\r' || *p == L'\n')
            ++p;
        const wchar_t *start = p;
        while (*p && *p != L'\r' && *p != L'\n')
            ++p;
        // Fails only when the text ends in line breaks, which leave nothing after them.
        if (p > start)
            names.emplace_back(CString(start, static_cast<int>(p - start)));
    }
    return names;
}

// The last-write time of a local file, local time, in whole seconds rounded down to an even
// second, as an automation date.
HRESULT glGetLocalFileDate(const wchar_t *path, DATE *date)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path, &found);
    if (find == INVALID_HANDLE_VALUE) {
        // Read at once, before another call can replace the thread's last error.
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0x80040213 : 0x8004020B;
    }
    FindClose(find);
    FILETIME local;
    SYSTEMTIME time;
    if (!FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &time))
        return 0x8004020B;
    time.wMilliseconds = 0;
    // Clearing the lowest bit rounds down to an even second: 37 becomes 36.
    time.wSecond &= ~1;
    return SystemTimeToVariantTime(&time, date) ? S_OK : 0x8004020B;
}

// A locked view of an array the dialog does not own.
class BorrowedItems
{
public:
    // A null array gives an empty range. Otherwise the data stays locked until the destructor, so
    // the array must outlive this object and must not be destroyed meanwhile.
    explicit BorrowedItems(SAFEARRAY *array) : m_array(array)
    {
        if (!m_array)
            return;
        gvCheckSafeArrLayout<ZemCmdEntry>(m_array);
        ThrowIfFailed(SafeArrayAccessData(m_array, reinterpret_cast<void **>(&m_data)));
        long lower = 0, upper = -1;
        ThrowIfFailed(SafeArrayGetLBound(m_array, 1, &lower));
        ThrowIfFailed(SafeArrayGetUBound(m_array, 1, &upper));
        m_count = upper - lower + 1;
    }
    ~BorrowedItems()
    {
        if (m_data)
            SafeArrayUnaccessData(m_array);
    }
    BorrowedItems(const BorrowedItems &) = delete;
    BorrowedItems &operator=(const BorrowedItems &) = delete;

    const ZemCmdEntry *begin() const { return m_data; }
    const ZemCmdEntry *end() const { return m_data + (m_data ? m_count : 0); }

private:
    SAFEARRAY *m_array;
    ZemCmdEntry *m_data = nullptr;
    long m_count = 0;
};

// The row's text of a column type: empty when the listing did not return the column.
class ColumnTexts
{
public:
    // Maps each column type to its place in the listing, so a row's texts are found whatever the
    // order of the returned columns. If a type comes twice, emplace keeps the first.
    ColumnTexts(const BatchListColumnRecord *columns, long count)
    {
        for (long i = 0; i < count; ++i)
            m_index.emplace(columns[i].mlColumnType, i);
    }

    Str msText(const VARIANT &values, long type) const
    {
        auto found = m_index.find(type);
        if (found == m_index.end() || V_VT(&values) != (VT_ARRAY | VT_BSTR) || !V_ARRAY(&values))
            return Str();
        SAFEARRAY *array = V_ARRAY(&values);
        long lower = 0, upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        // Column places count from 0 but the array may start elsewhere: with lower bound 1, place
        // 2 is element 3.
        long index = lower + found->second;
        BSTR text = nullptr;
        if (index > upper || FAILED(SafeArrayGetElement(array, &index, &text)) || !text)
            return Str();
        Str result(text);
        // SafeArrayGetElement hands out a copy of the BSTR, which has to be freed here.
        SysFreeString(text);
        return result;
    }

private:
    std::map<long, long> m_index;
};

} // namespace

// ---------------------------------------------------------------- running

bool gbRunPrintDialog(IZemVault5 *pVault, ZemCmd *pCmd, SAFEARRAY **ppItems, bool bShow)
{
    if (!pCmd) {
        ::MessageBoxW(nullptr, L"ZemCmd struct is NULL", L"KADRIX Print Add-In", MB_TASKMODAL);
        return false;
    }
    ATL::CComPtr<IZemVault5> vault(pVault);
    HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(pCmd->mlParentWnd));
    // ppItems stays the caller's slot: on OK mbStoreSelection replaces the array in it, so the
    // slot must live as long as the dialog.
    PrintUIDlg dialog(vault, pCmd, ppItems, bShow, CWnd::FromHandle(parent));
    return dialog.DoModal() == IDOK;
}

PrintUIDlg::PrintUIDlg(IZemVault5 *, ZemCmd *pCmd, SAFEARRAY **ppItems, bool bShow, CWnd *pParent)
    : CDllDlg(IDD_PRINT_DIALOG, pParent), m_ppItems(ppItems), m_pCmd(pCmd), m_bShow(bShow)
{
    // A failed query leaves m_pInstance null; OnInitDialog tests for this and ends the dialog.
    if (m_pCmd && m_pCmd->mpoExtra)
        m_pCmd->mpoExtra->QueryInterface(&m_pInstance);
}

PrintUIDlg::~PrintUIDlg()
{
    // The control was given this object as its callback, so it is shut down before its pointer is
    // released and the members go.
    if (m_pList)
        m_pList->DestroyCtrl();
    m_pList.Release();
    for (HICON icon : {m_hLatestIcon, m_hAsBuiltIcon, m_hWindowIcon})
        if (icon)
            DestroyIcon(icon);
}

// No reference is added: the dialog is a local of gbRunPrintDialog, and its life ends with that
// call whatever is still held. Holders of the pointer must let go before then.
STDMETHODIMP PrintUIDlg::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IFileRefCmd)) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IFileRefCmd *>(this);
    return S_OK;
}

// ---------------------------------------------------------------- opening

BOOL PrintUIDlg::OnInitDialog()
{
    HarnockStringScope strings;
    mbInitStrWnd(this, L"PrintUIDlg", 0, L"", L"", L"");
    SetDlgItemText(IDOK, gsHarnockText(92, L"Print"));
    m_hLatestIcon = ghLoadWorkflowPngIcon(L"PNG_REF_LATEST", 3);
    m_hAsBuiltIcon = ghLoadWorkflowPngIcon(L"PNG_REF_AS_BUILT", 3);
    SendDlgItemMessage(IDC_REF_LATEST, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_hLatestIcon));
    SendDlgItemMessage(IDC_REF_AS_BUILT, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_hAsBuiltIcon));
    mbAddToolTip(IDC_REF_AS_BUILT, TSS_internal(123, L"TS", L"RefDlg", L"Referenced version"));
    mbAddToolTip(IDC_REF_LATEST, TSS_internal(124, L"TS", L"RefDlg", L"Latest version"));
    // Checked before the base call, because that call loads the controls through m_pInstance.
    if (!m_pInstance) {
        ::MessageBoxW(m_hWnd, L"Failed to get IZemTaskInstance ptr from ZemCmd", nullptr, MB_OK);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    m_hWindowIcon = ghLoadWorkflowPngIcon(L"PNG_PRINT", 3);
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hWindowIcon));
    // Type 2 leaves the version to the user; otherwise the version controls are hidden and mvSave
    // leaves the stored type as it is.
    m_bVersionChoice = giGetTaskInt(RefVersionType, m_pInstance, 2) == 2;
    // The base call runs DoDataExchange, which attaches the control members and loads the values.
    // The lines below need the attached controls, and the list needs the version button already
    // checked, as the listing reads it.
    BOOL result = CDialog::OnInitDialog();

    int size = CDPIHelper::get()->getDesiredBitmapImageSize(3, 0);
    m_images.Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 1);
    giAddWorkflowPngIcon(&m_images, L"PNG_PRINT", 3);
    giAddWorkflowPngIcon(&m_images, L"PNG_FILE", 3);
    m_cboPrinter.SetImageList(&m_images);
    m_cboPaper.SetImageList(&m_images);
    if (!m_bVersionChoice)
        for (int id : {IDC_REF_VERSION_LABEL, IDC_REF_AS_BUILT, IDC_REF_LATEST})
            mbShowCtrl(id, FALSE);
    m_bMarginsShown = giGetTaskInt(L"__printer_margintype", m_pInstance, 1) == 1 ||
        giGetTaskInt(L"__printer_headertype", m_pInstance, 1) == 1 ||
        giGetTaskInt(L"__printer_footertype", m_pInstance, 1) == 1;
    m_tabs.InsertItem(0, gsHarnockText(16, L"Files"));
    if (m_bMarginsShown)
        m_tabs.InsertItem(1, gsHarnockText(15, L"Margins"));

    try {
        // Creating the control also fills m_rows, which the unseen accept further down needs.
        mvCreateListControl();
    } catch (const _com_error &error) {
        ::MessageBoxW(m_hWnd, CString(L"Could not create the IXRefTreeListCtrl control.\n") + ErrorText(error.Error()),
                   L"Print Task", MB_ICONHAND);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    // The low word is the maximum and the high word the minimum: the scale runs from 0 to 999.
    SendDlgItemMessage(IDC_SCALE_SPIN, UDM_SETRANGE, 0, MAKELPARAM(999, 0));
    SendDlgItemMessage(IDC_SCALE_SPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(m_edtScale.m_hWnd), 0);

    if (!m_bShow) {
        // Accepted unseen: a failed check or write cancels the launch, as Cancel would.
        EndDialog(UpdateData(TRUE) ? IDOK : IDCANCEL);
        return FALSE;
    }
    // Reached only for a visible dialog; the margins window is made in there, so an unseen run has
    // none.
    mvLayout();
    return result;
}

// Creates the control inside the tab control's window at the place of a hidden placeholder, hands
// it this dialog as callback and has it load its rows. A failed step throws, and OnInitDialog
// reports it.
void PrintUIDlg::mvCreateListControl()
{
    m_pList.Release();
    ATL::CComPtr<IUnknown> unknown;
    ThrowIfFailed(unknown.CoCreateInstance(CLSID_FileRefListControl, nullptr, CLSCTX_ALL));
    ThrowIfFailed(OleRun(unknown));
    ThrowIfFailed(unknown->QueryInterface(&m_pList));
    mbShowCtrl(IDC_FILE_LIST_PLACE, FALSE);
    CRect place = moGetCtrlPos(IDC_FILE_LIST_PLACE);
    CRect tabs = moGetCtrlPos(IDC_FILE_TABS);
    // From dialog coordinates to those of the tab control, which is the list's parent: a
    // placeholder at (20, 50) with the tabs at (10, 15) gives (10, 35).
    place.OffsetRect(-tabs.left, -tabs.top);
    ThrowIfFailed(m_pList->CreateCtrl(static_cast<long>(reinterpret_cast<LONG_PTR>(m_tabs.m_hWnd)), place.left,
                                      place.top, place.Width(), place.Height(), this, ATL::CComBSTR(L"PrintUIDlg")));
    long window = 0;
    ThrowIfFailed(m_pList->GetWindowHandle(&window));
    m_hList = reinterpret_cast<HWND>(static_cast<LONG_PTR>(window));
    // A listing that failed is no failure of the control: the dialog stays open without rows.
    HRESULT hr = m_pList->Reload();
    // mlBuildRows set the flag during this Reload; the user has then already seen the listing's
    // message.
    if (!m_bListingFailed)
        ThrowIfFailed(hr);
}

// Registers how the controls follow the dialog's size, creates the margins page and adds the size
// grip. It has to run after mvCreateListControl, because the list's window in m_hList is
// registered too.
void PrintUIDlg::mvLayout()
{
    mvFixCtrl(IDC_FILE_TABS, 15);
    for (int id : {IDC_REF_VERSION_LABEL, IDC_REF_AS_BUILT, IDC_REF_LATEST})
        mvFixCtrl(id, 6);
    mvFixCtrl(IDC_FILE_LIST_PLACE, 15);
    for (int id : {IDC_ORIENTATION_GROUP, IDC_PORTRAIT, IDC_LANDSCAPE, IDC_PRINTER_LABEL, IDC_PAPER_LABEL})
        mvFixCtrl(id, 9);
    for (int id : {IDC_PRINTER_COMBO, IDC_PAPER_COMBO, IDC_TOTAL})
        mvFixCtrl(id, 13);
    for (int id : {IDOK, IDCANCEL, ID_HELP_COMMAND})
        mvFixCtrl(id, 12);
    for (int id : {IDC_COPIES, IDC_COPIES_LABEL, IDC_SCALE_LABEL, IDC_SCALE, IDC_SCALE_SPIN, -1})
        mvFixCtrl(id, 9);
    mvFixCtrl(m_hList, 15);
    if (m_bMarginsShown) {
        m_oMargins.mvSetTaskInstance(m_pInstance);
        if (m_oMargins.Create(IDD_PRINT_MARGINS_TAB, this)) {
            m_oMargins.ShowWindow(SW_HIDE);
            CRect area;
            m_tabs.GetWindowRect(&area);
            ScreenToClient(&area);
            // With FALSE, AdjustRect takes the tab control's outer rectangle to the area below the
            // labels, where the page goes.
            m_tabs.AdjustRect(FALSE, &area);
            m_oMargins.MoveWindow(&area);
            mvFixCtrl(m_oMargins.m_hWnd, 15);
        }
    }
    CRect window;
    GetWindowRect(&window);
    // The window is made 2 pixels smaller and then put back, because moving it to an unchanged
    // size would send no WM_SIZE and OnSize would not place the controls.
    MoveWindow(window.left + 1, window.top + 1, window.Width() - 2, window.Height() - 2, TRUE);
    MoveWindow(&window, TRUE);
    CRect client;
    GetClientRect(&client);
    CRect grip(client.right - m_grip.miGetWidth(), client.bottom - m_grip.miGetHeight(), client.right, client.bottom);
    if (m_grip.Create(L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, grip, this, IDC_SIZE_GRIP))
        m_grip.mvChooseDrawing();
}

// ---------------------------------------------------------------- values

int PrintUIDlg::miSelectionType()
{
    return _wtoi(gsGetTaskText(SelectionType, m_pInstance));
}

void PrintUIDlg::DoDataExchange(CDataExchange *pDX)
{
    CDllDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FILE_TABS, m_tabs);
    DDX_Control(pDX, IDC_PAPER_COMBO, m_cboPaper);
    DDX_Control(pDX, IDC_PRINTER_COMBO, m_cboPrinter);
    DDX_Control(pDX, IDC_SCALE, m_edtScale);
    // The control members must be attached before either branch, since both work through them.
    // UpdateData(TRUE) leads to mvSave, the first exchange on opening to mvLoad.
    if (pDX->m_bSaveAndValidate)
        mvSave(pDX);
    else
        mvLoad();
}

// Fills the controls from the task values and disables or hides those that the task does not let
// the user change. The papers come before mvShowPaperPrinter, which reads the selected size.
void PrintUIDlg::mvLoad()
{
    // With type 2 the printer depends on the paper size, so no list is offered, and the last line
    // of this method shows the printer that belongs to the size.
    if (miSelectionType() == 2) {
        m_cboPrinter.EnableWindow(FALSE);
        mbEnableCtrl(IDC_PRINTER_LABEL, FALSE);
    } else {
        mvLoadPrinters();
    }
    mvLoadPapers();
    if (giGetTaskInt(UserSizeChange, m_pInstance, 1) == 0)
        m_cboPaper.EnableWindow(FALSE);
    // A scale can be typed only if UserScaleChange is not 0 and ScaleFit is 0; mvSave tests the
    // same pair before it writes the scale.
    if (giGetTaskInt(UserScaleChange, m_pInstance, 1) == 0 || giGetTaskInt(ScaleFit, m_pInstance, 1) != 0) {
        m_edtScale.EnableWindow(FALSE);
        mbEnableCtrl(IDC_SCALE_SPIN, FALSE);
    }
    SetDlgItemInt(IDC_SCALE, static_cast<UINT>(giGetTaskInt(ScaleValue, m_pInstance, 0)), TRUE);
    CheckRadioButton(IDC_PORTRAIT, IDC_LANDSCAPE,
                     giGetTaskInt(DefaultOrientation, m_pInstance, 0) == 0 ? IDC_PORTRAIT : IDC_LANDSCAPE);
    if (giGetTaskInt(UserOrientationChange, m_pInstance, 1) == 0)
        for (int id : {IDC_PORTRAIT, IDC_LANDSCAPE, IDC_ORIENTATION_GROUP})
            mbShowCtrl(id, FALSE);
    CheckRadioButton(IDC_REF_LATEST, IDC_REF_AS_BUILT,
                     giGetTaskInt(RefVersionType, m_pInstance, 0) == 0 ? IDC_REF_AS_BUILT : IDC_REF_LATEST);
    SetDlgItemInt(IDC_COPIES, 1, FALSE);
    // SetCurSel sends no CBN_SELCHANGE, so the printer of the preselected paper has to be shown by
    // this call.
    mvShowPaperPrinter();
}

// The names of the list and the stored printer, in ascending order (equal names keep theirs);
// the stored printer is selected.
void PrintUIDlg::mvLoadPrinters()
{
    Str current = gsGetTaskText(PrinterName, m_pInstance);
    std::vector<CString> names = SplitLines(gsGetTaskText(PrinterNames, m_pInstance));
    // The search, the sort and the selection share one comparison that ignores case, so a stored
    // "office" is not added next to a listed "Office".
    bool listed = std::any_of(names.begin(), names.end(), [&](const CString &n) { return lstrcmpiW(n, current) == 0; });
    if (!listed && !current.mbIsEmpty())
        names.emplace_back(current.mpGetText());
    std::stable_sort(names.begin(), names.end(), [](const CString &a, const CString &b) { return lstrcmpiW(a, b) < 0; });
    // For example, the names Office and lab with the stored printer Plot sort to lab, Office,
    // Plot, and index 2 is selected. With no match the first name is selected.
    int selected = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        InsertComboItem(m_cboPrinter, names[i], ImagePrinter, 0);
        if (lstrcmpiW(names[i], current) == 0)
            selected = static_cast<int>(i);
    }
    m_cboPrinter.SetCurSel(selected);
    if (miSelectionType() == 0)
        m_cboPrinter.EnableWindow(FALSE);
}

void PrintUIDlg::mvLoadPapers()
{
    // A stored size that is not offered, such as 1 or 12, leaves the box without a selection, and
    // mvSave then writes no size.
    int wanted = giGetTaskInt(DefaultPaperSizeValue, m_pInstance, DefaultPaperSize);
    for (const PaperSizeEntry &entry : PaperSizeTable) {
        if (!gbIsListedPaperSize(entry.id))
            continue;
        InsertComboItem(m_cboPaper, entry.name, ImageFile, entry.id);
        if (entry.id == wanted)
            m_cboPaper.SetCurSel(m_cboPaper.GetCount() - 1);
    }
}

// Shows the printer assigned to the chosen paper size as the only entry of the printer box, and
// does nothing unless the selection type is 2. A size without a stored printer shows an empty
// name; a failed read keeps what is shown.
void PrintUIDlg::mvShowPaperPrinter()
{
    int selected = m_cboPaper.GetCurSel();
    if (miSelectionType() != 2 || selected == CB_ERR)
        return;
    ATL::CComVariant value;
    ATL::CComBSTR name(gsPaperSizeValueName(static_cast<int>(ComboItemData(m_cboPaper, selected))));
    if (FAILED(m_pInstance->ReadInstanceValue(name, &value)))
        return;
    CString printer = V_VT(&value) == VT_EMPTY || FAILED(value.ChangeType(VT_BSTR)) ? CString() : CString(V_BSTR(&value));
    m_cboPrinter.ResetContent();
    InsertComboItem(m_cboPrinter, printer, ImagePrinter, 0);
    m_cboPrinter.SetCurSel(0);
}

// PrepareCtrl names the control first, so that a failure in the exchange puts the focus on it.
void PrintUIDlg::mvWriteValue(CDataExchange *pDX, int nCtrlId, const wchar_t *pszName, const VARIANT &value)
{
    pDX->PrepareCtrl(nCtrlId);
    gvExchangeTaskValue(pDX, m_pInstance, pszName, value);
}

// Writes the settings that the task leaves open to the user and, last, the item array. pDX->Fail
// throws, so nothing after it runs and UpdateData returns FALSE, which keeps a visible dialog open
// and cancels an unseen launch. Settings the user may not change are not written back.
void PrintUIDlg::mvSave(CDataExchange *pDX)
{
    HarnockStringScope strings;
    if (m_bVersionChoice)
        mvWriteValue(pDX, IDC_REF_AS_BUILT, RefVersionType,
                     ATL::CComVariant(IsDlgButtonChecked(IDC_REF_AS_BUILT) ? 0L : 1L, VT_I4));
    if (giGetTaskInt(UserOrientationChange, m_pInstance, 1) != 0)
        mvWriteValue(pDX, IDC_PORTRAIT, DefaultOrientation,
                     ATL::CComVariant(IsDlgButtonChecked(IDC_PORTRAIT) ? 0L : 1L, VT_I4));
    // Only type 1 lets the user pick a printer, so only then is the name written and an empty one
    // refused.
    if (giGetTaskInt(SelectionType, m_pInstance, 1) == 1) {
        int selected = m_cboPrinter.GetCurSel();
        CString printer = selected == CB_ERR ? CString() : ComboItemText(m_cboPrinter, selected);
        if (printer.IsEmpty()) {
            ::MessageBoxW(m_hWnd, gsHarnockText(168, L"No printer selected."), TSS_internal(0, L"PrintUIDlg", nullptr, L"Print"),
                       MB_ICONINFORMATION);
            pDX->PrepareCtrl(IDC_PRINTER_COMBO);
            pDX->Fail();
        }
        mvWriteValue(pDX, IDC_PRINTER_COMBO, PrinterName, ATL::CComVariant(printer.GetString()));
    }
    int paper = m_cboPaper.GetCurSel();
    if (giGetTaskInt(UserSizeChange, m_pInstance, 1) != 0 && paper != CB_ERR)
        mvWriteValue(pDX, IDC_PAPER_COMBO, DefaultPaperSizeValue,
                     ATL::CComVariant(static_cast<long>(ComboItemData(m_cboPaper, paper)), VT_I4));
    BOOL number = FALSE;
    // Read as signed, so that -2 arrives as -2 and is refused; a box that is empty or holds no
    // number leaves the variable number FALSE.
    long copies = static_cast<long>(GetDlgItemInt(IDC_COPIES, &number, TRUE));
    if (!number || copies < 1) {
        AfxMessageBox(gsHarnockText(125, L"Enter number of copies to print."), MB_OK);
        pDX->PrepareEditCtrl(IDC_COPIES);
        pDX->Fail();
    }
    mvWriteValue(pDX, IDC_COPIES, CopyCount, ATL::CComVariant(copies, VT_I4));
    if (giGetTaskInt(UserScaleChange, m_pInstance, 1) != 0 && giGetTaskInt(ScaleFit, m_pInstance, 1) == 0)
        mvWriteValue(pDX, IDC_SCALE, ScaleValue,
                     ATL::CComVariant(static_cast<long>(GetDlgItemInt(IDC_SCALE, nullptr, TRUE)), VT_I4));
    if (!mbStoreSelection())
        pDX->Fail();
}

// The checked rows become the launch's items: the old array goes only once the new one is made.
bool PrintUIDlg::mbStoreSelection()
{
    long count = 0;
    for (auto *node = m_rows.mpGetHead(); node; node = node->pNext)
        count += node->value->mbPrint ? 1 : 0;
    if (count == 0) {
        AfxMessageBox(gsHarnockText(166, L"Please select at least one file."), MB_OK);
        return false;
    }
    try {
        SafeArr<ZemCmdEntry> items(static_cast<ULONG>(count));
        long i = 0;
        for (auto *node = m_rows.mpGetHead(); node; node = node->pNext) {
            const FileInfo &row = *node->value;
            if (!row.mbPrint)
                continue;
            ZemCmdEntry &entry = items[i++];
            entry.mlObjectID = row.mlFileId;
            entry.mlFolderID = row.mlFolderId;
            // mlBuildRows stored the folder without its trailing backslash, so one is put back.
            CString path = CString(row.msFolderPath.mpGetText()) + L"\\" + row.msFileName.mpGetText();
            entry.mbsPath = SysAllocString(path);
            entry.mbsPath2 = SysAllocString(row.msConfiguration);
            // Throws into the catch below, which leaves the old array in *m_ppItems.
            if (!entry.mbsPath || !entry.mbsPath2)
                _com_issue_error(E_OUTOFMEMORY);
            entry.mlKind = 1;
            entry.mlVersion = row.mlVersion;
        }
        SAFEARRAY *array = nullptr;
        {
            // Hands the array over unlocked: the slot is emptied before the proxy takes it back.
            SafeArrOut<ZemCmdEntry> out(items);
            SAFEARRAY **slot = out;
            array = *slot;
            *slot = nullptr;
        }
        if (*m_ppItems)
            SafeArrayDestroy(*m_ppItems);
        *m_ppItems = array;
        return true;
    } catch (const _com_error &error) {
        AfxMessageBox(ErrorText(error.Error()), MB_OK);
        return false;
    }
}

// Called by the item objects with 1, 0 or -1, which keeps m_lCheckedRows right without counting
// the rows again.
void PrintUIDlg::mvOnPrintFlagChanged(int delta)
{
    m_lCheckedRows += delta;
    mvUpdateTotal();
}

void PrintUIDlg::mvUpdateTotal()
{
    // An empty box reads as 0, so the total shows 0; 2 copies of 3 checked rows show 6.
    long copies = static_cast<long>(GetDlgItemInt(IDC_COPIES, nullptr, FALSE));
    Str number;
    number.mvFormat(L"%d", copies * m_lCheckedRows);
    Str total(gsHarnockText(126, L"Total: %1"));
    total.mvReplaceProtected(L"%1", number, L"%%");
    SetDlgItemText(IDC_TOTAL, total);
}

// ---------------------------------------------------------------- handlers

void PrintUIDlg::OnOK()
{
    if (m_bMarginsShown && m_oMargins.m_hWnd && !m_oMargins.UpdateData(TRUE)) {
        // The tab's write failed: it stays in front with its message, nothing else is written.
        m_tabs.SetCurSel(1);
        mvShowTab(1);
        return;
    }
    if (UpdateData(TRUE))
        CDialog::OnOK();
}

// Shows the list on tab 0 or the margins page on tab 1 and gives the focus to the one in front.
// OnOK calls it by hand after SetCurSel, since that sends no TCN_SELCHANGE.
void PrintUIDlg::mvShowTab(int nTab)
{
    if (m_hList)
        ::ShowWindow(m_hList, nTab == 0 ? SW_SHOW : SW_HIDE);
    if (m_oMargins.m_hWnd)
        m_oMargins.ShowWindow(nTab == 1 ? SW_SHOW : SW_HIDE);
    if (nTab == 1 && m_oMargins.m_hWnd)
        m_oMargins.SetFocus();
    else if (m_hList)
        ::SetFocus(m_hList);
}

void PrintUIDlg::OnTabChanged(NMHDR *, LRESULT *pResult)
{
    *pResult = 0;
    mvShowTab(m_tabs.GetCurSel());
}

// The rows are built again for the version now chosen; a failed listing has shown its message
// and the rows before stay.
void PrintUIDlg::OnVersionClicked()
{
    // The radio button has already changed by now, and Reload leads back to mlListReferences,
    // which reads it.
    if (m_pList)
        m_pList->Reload();
}

void PrintUIDlg::OnCopiesChanged()
{
    mvUpdateTotal();
}

void PrintUIDlg::OnPaperChanged()
{
    mvShowPaperPrinter();
}

void PrintUIDlg::OnSize(UINT, int, int)
{
    Default();
    mvUpdateFixedCtrls();
    if (m_grip.m_hWnd) {
        CRect client;
        GetClientRect(&client);
        m_grip.MoveWindow(client.right - m_grip.miGetWidth(), client.bottom - m_grip.miGetHeight(),
                          m_grip.miGetWidth(), m_grip.miGetHeight(), TRUE);
    }
}

void PrintUIDlg::OnGetMinMaxInfo(MINMAXINFO *lpMMI)
{
    Default();
    lpMMI->ptMinTrackSize.x = MinTrackWidth;
    lpMMI->ptMinTrackSize.y = MinTrackHeight;
}

// The list paints itself: the dialog does not erase under the tab control.
BOOL PrintUIDlg::OnEraseBkgnd(CDC *pDC)
{
    if (m_tabs.m_hWnd && m_tabs.IsWindowVisible()) {
        CRect area;
        m_tabs.GetWindowRect(&area);
        ScreenToClient(&area);
        ::ExcludeClipRect(pDC->m_hDC, area.left, area.top, area.right, area.bottom);
    }
    // The default handling gets the same device context, now with the tab area clipped out.
    return static_cast<BOOL>(Default());
}

// ---------------------------------------------------------------- the list's callbacks

STDMETHODIMP PrintUIDlg::GetColumns(SAFEARRAY **ppsaColumns, SAFEARRAY **ppsaWidths, long *plFlags)
{
    if (!ppsaColumns || !ppsaWidths || !plFlags)
        return E_INVALIDARG;
    for (SAFEARRAY **out : {ppsaColumns, ppsaWidths}) {
        *out = SafeArrayCreateVector(VT_I4, 0, _countof(ColumnIds));
        if (!*out)
            return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(_countof(ColumnIds)); ++i) {
            long id = ColumnIds[i];
            SafeArrayPutElement(*out, &i, &id);
        }
    }
    *plFlags = 1024;
    return S_OK;
}

STDMETHODIMP PrintUIDlg::GetColumnCaption(long lColumnId, BSTR *pbsCaption)
{
    if (lColumnId == 6 && pbsCaption) {
        HarnockStringScope strings;
        *pbsCaption = SysAllocString(gsHarnockText(92, L"Print"));
    }
    return E_NOTIMPL;
}

STDMETHODIMP PrintUIDlg::GetNextItem(long, IUnknown *poPosition, IFileRefItem **ppoItem)
{
    return FileRefItemImp::mlNextItem(poPosition, this, ppoItem);
}

STDMETHODIMP PrintUIDlg::BuildItemList(long, IUnknown **ppoPosition)
{
    if (!ppoPosition)
        return E_INVALIDARG;
    // The allocations below can throw and the caller is a COM control, so the work runs inside
    // glCallGuarded.
    return glCallGuarded([&] {
        HRESULT hr = mlBuildRows();
        if (FAILED(hr))
            return hr;
        auto *position = new PrintUIPos(m_topRows);
        position->AddRef();
        *ppoPosition = static_cast<IUnknown *>(position);
        mvUpdateTotal();
        return S_OK;
    });
}

// The launch's files and folders with their references and drawings, from the vault's listing.
HRESULT PrintUIDlg::mlListReferences(SafeArr<BatchListRowRecord> &rows, SafeArr<BatchListColumnRecord> &columns)
{
    // Each file or folder of the launch goes into the listing, and its id into m_fileIds or
    // m_folderIds, by which mlBuildRows later knows the rows to check from the start. Kinds other
    // than 1 and 2 are passed over. A failure is shown here and returned as an HRESULT.
    try {
        ATL::CComQIPtr<IZemVault> vault(m_pCmd->mpoVault);
        if (!vault)
            _com_issue_error(E_NOINTERFACE);
        ATL::CComPtr<IUnknown> utility;
        ThrowIfFailed(vault->OpenUtility(13, &utility));
        ATL::CComQIPtr<IZemBatchListing2> listing(utility);
        if (!listing)
            _com_issue_error(E_NOINTERFACE);
        BorrowedItems items(m_ppItems ? *m_ppItems : nullptr);
        for (const ZemCmdEntry &item : items) {
            if (item.mlKind == 1) {
                DATE date = 0;
                // A file with no local copy or no readable date goes in with date 0 instead of
                // stopping the listing.
                if (item.mbsPath && FAILED(glGetLocalFileDate(item.mbsPath, &date)))
                    date = 0;
                m_fileIds.insert(item.mlObjectID);
                ATL::CComVariant path(item.mbsPath ? item.mbsPath : L"");
                ThrowIfFailed(listing->AddFileToListEx(path, date, 0, ATL::CComBSTR(L""), 1));
            } else if (item.mlKind == 2) {
                m_folderIds.insert(item.mlObjectID);
                ThrowIfFailed(listing->AddFolderToList(ATL::CComVariant(item.mlObjectID, VT_I4), -1, 1));
            }
        }
        // Read at each build, so a click on a version button takes effect with the next Reload.
        long versions = IsDlgButtonChecked(IDC_REF_LATEST) ? 14 : 30;
        // These seven columns are the ones in ListColumn, by whose types they are found in the
        // reply; a new column needs an entry in both places.
        ATL::CComBSTR columnNames(L"\n#ZemCol_Name\n#ZemCol_Path\n#ZemCol_Configuration\n#ZemCol_ParentFileID"
                           L"\n#ZemCol_ParentFileConfiguration\n#ZemCol_ZemListRetFileFlag\n#ZemCol_AttachedVersion");
        ThrowIfFailed(listing->CreateListEx(columnNames, versions, SafeArrOut<BatchListColumnRecord>(columns), 0));
        ThrowIfFailed(listing->GetListRows(SafeArrOut<BatchListRowRecord>(rows)));
        return S_OK;
    } catch (const _com_error &error) {
        ::MessageBoxW(m_hWnd, CString(L"Failed to read information about selected files.\n") + ErrorText(error.Error()), nullptr,
                   MB_OK);
        return error.Error();
    }
}

std::wstring PrintUIDlg::msRowKey(long fileId, const wchar_t *configuration)
{
    // Lower case makes the match ignore case: file 12 with configuration Default gives 12|default.
    // The separator keeps the id apart from a configuration that starts with digits.
    std::wstring key = std::to_wstring(fileId) + L"|" + (configuration ? configuration : L"");
    CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

// Gives a pointer without a reference; m_rows keeps the row alive, and m_rowIndex is cleared
// together with it.
FileInfo *PrintUIDlg::mpFindRow(long fileId, const wchar_t *configuration) const
{
    auto found = m_rowIndex.find(msRowKey(fileId, configuration));
    return found == m_rowIndex.end() ? nullptr : found->second;
}

// Rows in listing order, each file and configuration once; a row keeps the check mark it had in
// the build before. A relation that would put a row below itself is left out.
HRESULT PrintUIDlg::mlBuildRows()
{
    // mlListReferences only adds ids, so those of the build before are removed first.
    m_fileIds.clear();
    m_folderIds.clear();
    SafeArr<BatchListRowRecord> records;
    SafeArr<BatchListColumnRecord> columns;
    HRESULT hr = mlListReferences(records, columns);
    m_bListingFailed = FAILED(hr);
    // Left before m_rows is touched, which is what keeps the former rows on show.
    if (FAILED(hr))
        return hr;
    ColumnTexts texts(columns.mpGetData(), columns.mpGetArray() ? columns.mlGetCount() : 0);
    int autoSelect = giGetTaskInt(AutoSelect, m_pInstance, 1);
    std::map<std::wstring, FileInfo *> previous;
    // This list holds references, so the plain pointers in the map stay valid after m_rows is
    // emptied.
    m_previousRows = m_rows;
    for (auto *node = m_previousRows.mpGetHead(); node; node = node->pNext)
        previous.emplace(msRowKey(node->value->mlFileId, node->value->msConfiguration), node->value.mpGet());
    m_rows.mvRemoveAll();
    m_topRows.mvRemoveAll();
    m_rowIndex.clear();
    struct Relation { long file; Str configuration; long parent; Str parentConfiguration; };
    // Relations are collected first and linked after the loop, because a parent may be listed
    // after its child.
    std::vector<Relation> relations;
    long count = records.mpGetArray() ? records.mlGetCount() : 0;
    for (long i = 0; i < count; ++i) {
        const BatchListRowRecord &record = records[i];
        // A record whose values are not an array of strings gives neither a row nor a relation.
        if ((V_VT(&record.mvColumnValues) & (VT_ARRAY | VT_BSTR)) != (VT_ARRAY | VT_BSTR))
            continue;
        RefPtr<FileInfo> row(new FileInfo);
        row->mlFileId = record.mlFileID;
        row->msConfiguration = texts.msText(record.mvColumnValues, e_colConfiguration);
        // An empty parent id reads as 0 and means a top-level row.
        long parent = _wtoi(texts.msText(record.mvColumnValues, e_colParentId));
        if (parent != 0)
            relations.push_back({row->mlFileId, row->msConfiguration, parent,
                                 texts.msText(record.mvColumnValues, e_colParentConfiguration)});
        // A file used by two parents comes in two records: both relations are kept, but only one
        // row is made.
        if (mpFindRow(row->mlFileId, row->msConfiguration))
            continue;
        row->mlFolderId = record.mlFolderID;
        row->mlListFlags = _wtoi(texts.msText(record.mvColumnValues, e_colListFlags));
        row->msFileName = texts.msText(record.mvColumnValues, e_colName);
        row->mbPrint = false;
        bool printable = gbIsSupportedSourceFile(row->msFileName, 2);
        row->mlState = printable ? FileInfo::e_printable : FileInfo::e_unsupported;
        if (!printable)
            row->msStatusText = L"Unsupported File Format";
        row->mlVersion = _wtoi(texts.msText(record.mvColumnValues, e_colVersion));
        row->mlRowValue = record.mlVersion;
        if (printable) {
            bool launched = m_fileIds.count(row->mlFileId) || m_folderIds.count(row->mlFolderId);
            bool drawing = row->mbIsDrawing();
            // Launched rows are checked at once. For the others AutoSelect decides: 1 checks
            // drawings, 2 the other files, 3 both; with 2, a drawing that is only referenced stays
            // clear.
            row->mbPrint = launched || (drawing ? autoSelect == 1 || autoSelect == 3 : autoSelect == 2 || autoSelect == 3);
        }
        if (parent == 0)
            m_topRows.mvAddTail(row);
        m_rows.mvAddTail(row);
        m_rowIndex.emplace(msRowKey(row->mlFileId, row->msConfiguration), row.mpGet());
        Str path = texts.msText(record.mvColumnValues, e_colPath);
        if (path.mlGetLength() > 1) {
            // The name is cut off the end by length: C:\Jobs\a.prt has 13 characters and the name
            // 5, so the first 8 remain, and dropping the trailing backslash gives C:\Jobs. The max
            // keeps the length from going below 0 when the name is longer than the path.
            std::wstring folder(path.mpGetText(), std::max(0L, path.mlGetLength() - row->msFileName.mlGetLength()));
            while (!folder.empty() && folder.back() == L'\\')
                folder.pop_back();
            row->msFolderPath = folder.c_str();
        }
        auto before = previous.find(msRowKey(row->mlFileId, row->msConfiguration));
        // The mark from the build before wins over AutoSelect, but an unsupported file stays
        // unchecked.
        if (before != previous.end() && printable)
            row->mbPrint = before->second->mbPrint;
    }
    // Released only now, as the pointers in the map lead to these rows.
    m_previousRows.mvRemoveAll();
    // Counted afresh here, since mvOnPrintFlagChanged only adjusts the number.
    m_lCheckedRows = 0;
    for (auto *node = m_rows.mpGetHead(); node; node = node->pNext)
        m_lCheckedRows += node->value->mbPrint ? 1 : 0;
    for (const Relation &relation : relations) {
        FileInfo *row = mpFindRow(relation.file, relation.configuration);
        FileInfo *parent = mpFindRow(relation.parent, relation.parentConfiguration);
        // If the parent already lies below the row, the link would close a ring: the counted
        // references would keep each other alive and the tree would have no end. With A above B, a
        // later relation that puts A under B is dropped.
        if (!row || !parent || row->mbIsSelfOrAbove(parent))
            continue;
        (row->mbIsDrawing() ? parent->moDrawings : parent->moChildren).mvAddTail(RefPtr<FileInfo>(row));
    }
    return S_OK;
}
