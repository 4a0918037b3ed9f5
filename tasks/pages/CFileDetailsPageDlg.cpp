/*
 * Shows the files of a task instance in a list and keeps the user's column widths between
 * openings. mvInsertColumns picks a layout from the task mode and the ended flag and records the
 * column kinds in m_columns; a FileDetailsRow looks its column up there when the list asks for a
 * text or an image. OnInitDialog needs a fixed order: columns, image list, rows, then stored
 * widths. OnDestroy writes the widths back, and the destructor triggers it if the window is still
 * open.
 */
#include "CFileDetailsPageDlg.h"
#include "ComBoundary.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"
#include "Registry.h"
#include "SharedListIcons.h"
#include "TaskValues.h"
#include "WorkflowIcons.h"

IMPLEMENT_DYNAMIC(CFileDetailsPageDlg, CDialog)

BEGIN_MESSAGE_MAP(CFileDetailsPageDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

const wchar_t kWidthsKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Harnock\\";
constexpr int kPrinterIconId = 257;

struct ColumnLook
{
    e_detailsColumn kind;
    unsigned textId;
    const wchar_t *english;
    int tenths; // of the list's width
};

// SHGFI_USEFILEATTRIBUTES makes the shell go by the extension without touching the disk, so a file
// with no local copy still gets an icon. "part.v2.pdf" is looked up as ".pdf", a name without a
// dot as a whole; -1 means no image.
int ShellIconOf(const CString &name)
{
    int dot = name.ReverseFind(L'.');
    CString extension = dot < 0 ? name : name.Mid(dot);
    SHFILEINFOW info = {};
    if (!SHGetFileInfoW(extension, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES))
        return -1;
    return info.iIcon;
}

// A stored width that is no number (an empty string of a damaged value) keeps the layout's width:
// read as 0 it would hide the column, and closing would store the 0 for good.
bool ReadWidth(const CString &text, int &width)
{
    wchar_t *end = nullptr;
    long value = wcstol(text, &end, 10);
    if (end == text.GetString())
        return false;
    width = static_cast<int>(value);
    return true;
}

// "C:\Vault\a.pdf" gives "C:\Vault" and "a.pdf". Without a backslash slash is -1, so Mid(0) takes
// the whole path as the name and the folder stays empty.
void SplitPath(const CString &path, CString &folder, CString &name)
{
    int slash = path.ReverseFind(L'\\');
    folder = slash < 0 ? CString() : path.Left(slash);
    name = path.Mid(slash + 1);
}

} // namespace

// A version of 0 or -1 counts as not given and the listed version takes its place: 0 with listed 7
// shows as "7/7", while 5 with listed 7 shows as "5/7". The extra text doubles as the output path
// in convert mode.
FileDetailsRow::FileDetailsRow(CFileDetailsPageDlg *pPage, const ZemManager::File &file)
    : m_pPage(pPage), m_sConfiguration(file.configuration), m_sExtra(file.extra),
      m_version(file.version == 0 || file.version == static_cast<unsigned long>(-1)
                    ? static_cast<unsigned long>(file.listedVersion) : file.version),
      m_listedVersion(file.listedVersion)
{
    SplitPath(file.path, m_sFolder, m_sName);
    if (pPage->mlMode() == e_taskConvert)
        m_sOutput = file.extra;
}

CString FileDetailsRow::msVersionText() const
{
    CString text;
    if (m_listedVersion == -1)
        text.Format(L"%d/-", static_cast<int>(m_version));
    else
        text.Format(L"%d/%d", static_cast<int>(m_version), static_cast<int>(m_listedVersion));
    return text;
}

// A column outside the layout gives an empty text, so the buffer is filled in any case where it
// has room. lstrcpynW cuts a long text to bufferSize - 1 characters plus the terminator.
void FileDetailsRow::mvGetText(int column, wchar_t *pszBuffer, int bufferSize)
{
    if (bufferSize <= 0)
        return;
    CString text;
    const auto &columns = m_pPage->moColumns();
    if (column >= 0 && column < static_cast<int>(columns.size())) {
        switch (columns[column]) {
        case e_detailsName: text = m_sName; break;
        case e_detailsConfiguration: text = m_sConfiguration; break;
        case e_detailsPrinter: text = m_sExtra; break;
        case e_detailsVersion: text = msVersionText(); break;
        case e_detailsFolder: text = m_sFolder; break;
        case e_detailsOutput: text = m_sOutput; break;
        }
    }
    lstrcpynW(pszBuffer, text, bufferSize);
}

// The indexes refer to the shell's system image list, which mvTakeImages gives to the list
// control; -1 stands for no image, as in a row without a printer or output.
int FileDetailsRow::miGetImage(int column)
{
    const auto &columns = m_pPage->moColumns();
    if (column < 0 || column >= static_cast<int>(columns.size()))
        return -1;
    switch (columns[column]) {
    case e_detailsName: return ShellIconOf(m_sName);
    case e_detailsPrinter: return m_sExtra.IsEmpty() ? -1 : m_pPage->miPrinterIcon();
    case e_detailsFolder: return m_pPage->miFolderIcon();
    case e_detailsOutput: return m_sOutput.IsEmpty() ? -1 : ShellIconOf(m_sOutput);
    default: return -1;
    }
}

CFileDetailsPageDlg::CFileDetailsPageDlg(IZemVault5 *pVault, IZemTaskInstance *pInstance, unsigned long mode,
                                         bool ended, CWnd *pParent)
    : CDialog(IDD, pParent), m_pInstance(pInstance), m_mode(mode), m_pVault(pVault), m_bEnded(ended)
{
}

// The widths are saved while the window still exists.
CFileDetailsPageDlg::~CFileDetailsPageDlg()
{
    // This cannot be left to the base destructor: by then the object is no longer a
    // CFileDetailsPageDlg, so its message map is out of reach and OnDestroy would not save the
    // widths.
    if (GetSafeHwnd())
        DestroyWindow();
}

CString CFileDetailsPageDlg::msWidthsValueName(unsigned long mode)
{
    switch (mode) {
    case e_taskConvert: return L"Col_Conv";
    case e_taskPrint: return L"Col_Print";
    case e_taskGeneral: return L"Col_General";
    default: return L"Col_NA";
    }
}

void CFileDetailsPageDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DETAILS_LIST, m_list);
}

BOOL CFileDetailsPageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HarnockStringScope strings;
    mbInitStrWnd(this, L"", 1, L"", L"", L"");
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    mvFixCtrl(IDC_DETAILS_LIST, 15);
    // Rows read m_columns and the icon indexes, so columns and images come before them. The stored
    // widths come last because they replace those given at insertion.
    mvInsertColumns();
    mvTakeImages();
    mvFillRows();
    mvFlushWindowSize(FALSE);
    mvLoadWidths();
    return TRUE;
}

void CFileDetailsPageDlg::mvInsertColumns()
{
    const ColumnLook name = {e_detailsName, 117, L"File Name", 3};
    const ColumnLook source = {e_detailsName, 116, L"Source File", 3};
    const ColumnLook configuration = {e_detailsConfiguration, 118, L"Configuration", 3};
    const ColumnLook printer = {e_detailsPrinter, 119, L"Printer", 3};
    const ColumnLook version = {e_detailsVersion, 120, L"Version", 1};
    const ColumnLook folder = {e_detailsFolder, 121, L"Found in", 6};
    const ColumnLook output = {e_detailsOutput, 122, L"Output File", 8};
    std::vector<ColumnLook> layout = {name, version, folder};
    if (m_bEnded && m_mode == e_taskConvert)
        layout = {source, configuration, version, folder, output};
    else if (m_bEnded && m_mode == e_taskPrint)
        layout = {name, configuration, printer, version, folder};
    CRect window;
    m_list.GetWindowRect(&window);
    // A list 600 pixels wide gives a unit of 60: name 180, version 60 and folder 360 fill it
    // exactly. The ended convert and print layouts add up to 21 and 16 tenths, so they scroll
    // sideways.
    int unit = window.Width() / 10;
    for (const ColumnLook &look : layout) {
        // The size of m_columns is the next free index, which keeps list columns and recorded
        // kinds in step; a column inserted without its kind would shift the texts of the later
        // ones.
        m_list.InsertColumn(static_cast<int>(m_columns.size()), gsHarnockText(look.textId, look.english), LVCFMT_LEFT,
                            unit * look.tenths);
        m_columns.push_back(look.kind);
    }
}

void CFileDetailsPageDlg::mvTakeImages()
{
    SHFILEINFOW info = {};
    m_hImages = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON));
    // SHGFI_ICON hands over an icon that the caller must destroy; only the returned image list is
    // wanted here.
    if (info.hIcon)
        DestroyIcon(info.hIcon);
    m_printerIcon = giSharedListIcon(m_hImages, L"printer", [] {
        return static_cast<HICON>(ghLoadWorkflowIconById(kPrinterIconId, 1, 0x8000, 0, 0));
    });
    m_folderIcon = giSharedListIcon(m_hImages, L"vault folder", [] { return ghLoadWorkflowPngIcon(L"PNG_FOLDER_VAULT", 3); });
    if (m_hImages)
        m_list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_hImages));
}

// A list that cannot be read or listed shows no rows and no message.
void CFileDetailsPageDlg::mvFillRows()
{
    ZemManager manager;
    std::vector<ZemManager::File> files;
    if (FAILED(manager.mlReadFileList(m_pInstance, files, m_bEnded)))
        return;
    // The listing raises as well as returns its failures: nothing may leave the window procedure.
    HRESULT hr = glCallGuarded([&] {
        HRESULT bound = manager.mlInit(m_pVault, 0, false);
        return FAILED(bound) ? bound : manager.mlListFiles(files);
    });
    if (FAILED(hr))
        return;
    // The list keeps the rows; inserted at the top, they show in the reverse of the list's order.
    for (const ZemManager::File &file : files)
        m_list.mlInsertItem(new FileDetailsRow(this, file), 0);
    // The flag holds back the repaint that a new count would cause, so the list is invalidated by
    // hand once the count is set.
    m_list.SetItemCountEx(static_cast<int>(m_list.maItems.GetSize()), LVSICF_NOINVALIDATEALL);
    m_list.Invalidate();
    m_list.UpdateWindow();
}

int CFileDetailsPageDlg::miColumnCount()
{
    CWnd *header = m_list.GetHeaderCtrl();
    return header ? static_cast<int>(header->SendMessage(HDM_GETITEMCOUNT)) : 0;
}

void CFileDetailsPageDlg::mvLoadWidths()
{
    Registry key;
    CStringList widths;
    if (!key.mbOpen(HKEY_CURRENT_USER, kWidthsKey, KEY_READ, TRUE)
        || !key.mbQueryStringList(msWidthsValueName(m_mode), widths) || widths.IsEmpty())
        return;
    int column = 0;
    int columns = miColumnCount();
    for (POSITION at = widths.GetHeadPosition(); at && column < columns; ++column) {
        int width = 0;
        // GetNext moves on even when the text is no number, so entries and columns stay paired:
        // "100", "", "80" sets columns 0 and 2 and leaves 1 alone.
        if (ReadWidth(widths.GetNext(at), width))
            m_list.SendMessage(LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0));
    }
}

void CFileDetailsPageDlg::mvSaveWidths()
{
    CStringList widths;
    for (int column = 0; column < miColumnCount(); ++column) {
        CString width;
        width.Format(L"%d", m_list.GetColumnWidth(column));
        widths.AddTail(width);
    }
    Registry key;
    if (key.mbOpen(HKEY_CURRENT_USER, kWidthsKey, KEY_WRITE, TRUE))
        key.mbSetStringList(msWidthsValueName(m_mode), widths);
}

void CFileDetailsPageDlg::mvOnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    mvUpdateFixedCtrls();
    mvFlushWindowSize(TRUE);
}

void CFileDetailsPageDlg::OnSize(UINT nType, int cx, int cy)
{
    mvOnSize(nType, cx, cy);
}

void CFileDetailsPageDlg::OnDestroy()
{
    // WM_DESTROY reaches the page before its child windows are destroyed, so the list can still
    // tell its widths here.
    mvSaveWidths();
    CDialog::OnDestroy();
}
