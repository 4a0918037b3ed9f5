/*
 * Lets the user gather vault files and folders and hands them over as an array of records. The
 * browse handlers pass each result through mlAddFile or mlAddFolder to mvAddItem, which adds it to
 * m_selection and to the list control together. A row's text is its key in the map, so the two
 * must change together, and removal finds the entry through that text. Keys are paths without the
 * vault root read in OnInitDialog; mlGetSelection puts the root back in front of them.
 */
#include "CSelectionDlg.h"
#include "HarnockStrings.h"
#include <DefaultFileGuard.h>
#include <VaultErrorTexts.h>
#include <VaultRecords.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace
{
struct FileKind
{
    unsigned stringId;
    const wchar_t *label;
    const wchar_t *extensions; // separated by blanks
};

const FileKind kFileKinds[] = {
    {145, L"Kadrix Files", L"kdxasm kdxprt kdxdrw"},
    {146, L"Part", L"prt kdxprt"},
    {147, L"Assembly", L"asm kdxasm"},
    {148, L"Drawing", L"drw kdxdrw"},
    {149, L"DXF", L"dxf"},
    {150, L"DWG", L"dwg"},
    {151, L"Adobe Photoshop Files", L"psd"},
    {152, L"Adobe Illustrator Files", L"ai"},
    {153, L"Lib Feat Part", L"lfp kdxlfp"},
    {154, L"Template", L"prtdot asmdot drwdot"},
    {155, L"Parasolid", L"x_t x_b xmt_txt xmt_bin"},
    {156, L"IGES", L"igs iges"},
    {157, L"STEP AP203/214/242", L"step stp"},
    {158, L"ACIS", L"sat"},
    {159, L"VDAFS", L"vda"},
    {171, L"VRML", L"wrl"},
    {172, L"STL", L"stl"},
    {173, L"Brevik Graphics", L"cgr"},
    {174, L"ProE Part", L"prt prt xpr"},
    {175, L"ProE Assembly", L"asm asm xas"},
    {176, L"UGII", L"prt"},
    {177, L"Inventor Part", L"ipt"},
    {178, L"Inventor Assembly", L"iam"},
    {179, L"Solid Edge Part", L"par psm"},
    {180, L"Solid Edge Assembly", L"asm"},
    {181, L"CADKEY", L"prt ckd"},
    {182, L"IDF", L"emn brd bdf idb"},
    {183, L"Rhino", L"3dm"},
    {184, L"All files", L"*"},
};

// "*.a;*.b" for the label, "*.a; *.b" for the pattern part.
CString patternsOf(const wchar_t *extensions, const wchar_t *separator)
{
    CString list(extensions), patterns;
    int start = 0;
    // Tokenize sets start to -1 once no word is left, which ends the loop. "prt kdxprt" with the
    // separator ";" gives "*.prt;*.kdxprt".
    for (CString extension = list.Tokenize(L" ", start); start >= 0; extension = list.Tokenize(L" ", start))
    {
        if (!patterns.IsEmpty())
            patterns += separator;
        patterns += L"*." + extension;
    }
    return patterns;
}
} // namespace

CString gsSelectionFileFilter()
{
    CString filter;
    // With its English label the second kind adds "Part (*.prt;*.kdxprt)|*.prt; *.kdxprt|"; the
    // bar added after the loop makes the closing "||".
    for (const FileKind &kind : kFileKinds)
        filter += gsHarnockText(kind.stringId, kind.label) + L" (" + patternsOf(kind.extensions, L";") + L")|" +
                  patternsOf(kind.extensions, L"; ") + L"|";
    return filter + L"|";
}

IMPLEMENT_DYNAMIC(CSelectionDlg, CDialog)

BEGIN_MESSAGE_MAP(CSelectionDlg, CDialog)
    ON_BN_CLICKED(IDC_SEL_ADD_FILES, &CSelectionDlg::OnAddFiles)
    ON_BN_CLICKED(IDC_SEL_ADD_FOLDER, &CSelectionDlg::OnAddFolder)
    ON_BN_CLICKED(IDC_SEL_REMOVE, &CSelectionDlg::OnRemove)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_SEL_LIST, &CSelectionDlg::OnListItemChanged)
    ON_NOTIFY(LVN_KEYDOWN, IDC_SEL_LIST, &CSelectionDlg::OnListKeyDown)
END_MESSAGE_MAP()

CSelectionDlg::CSelectionDlg(IZemVault5 *vault, const CString &taskName, CWnd *parent)
    : CDialog(IDD, parent), m_vault(vault), m_taskName(taskName)
{
}

CSelectionDlg::~CSelectionDlg() = default;

void CSelectionDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SEL_LIST, m_list);
}

BOOL CSelectionDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which binds m_list; the list cannot be used before it.
    BOOL result = CDialog::OnInitDialog();
    SHFILEINFOW info = {};
    auto systemIcons = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON));
    // SHGFI_ICON creates an icon that the caller must destroy. The image list belongs to the
    // system and must not be destroyed here.
    if (info.hIcon)
        DestroyIcon(info.hIcon);
    m_list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(systemIcons));
    // One column of whole paths, as wide as the list.
    CRect client;
    m_list.GetClientRect(&client);
    m_list.SetColumnWidth(0, client.Width());

    CComBSTR root;
    HRESULT hr = m_vault ? m_vault->QueryRootPath(&root) : E_POINTER;
    // Without a root the text is empty, and mvAddItem then keeps whole paths as keys.
    m_vaultRoot = root.m_str ? root.m_str : L"";

    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    mbInitStrWnd(this, L"SelectionDlg", e_strWndLocalise, L"", L"", L"");
    if (!m_taskName.IsEmpty())
    {
        CString caption;
        caption.Format(TSS_internal(161, L"TS", L"Harnock", L"Select Files and Folders for %s"), m_taskName);
        SetWindowText(caption);
    }
    // Without the root no key can be made: tell the user, the dialog stays (an empty list is refused).
    if (FAILED(hr))
        mvShowError(hr);
    return result;
}

void CSelectionDlg::mvShowError(HRESULT hr)
{
    gvShowErrorMessage(hr);
}

void CSelectionDlg::OnAddFiles()
{
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    CComPtr<IZemStringList> paths;
    HRESULT hr = m_vault->BrowseForFiles(HandleToLong(m_hWnd), 10, CComBSTR(gsSelectionFileFilter()), nullptr,
                                         nullptr, nullptr, CComBSTR(gsHarnockText(5, L"Select Files")), &paths);
    if (hr != S_OK || !paths)
        return;
    CComPtr<IZemPosition> position;
    hr = paths->FirstNamePosition(&position);
    // Goes on only while PositionIsNull answers S_FALSE; an error from it ends the loop too. The
    // first file that fails also stops the loop, and the files added before it stay in the list.
    while (SUCCEEDED(hr) && position && position->PositionIsNull(nullptr) == S_FALSE)
    {
        CComBSTR path;
        hr = paths->NextName(position, &path);
        if (SUCCEEDED(hr))
            hr = mlAddFile(path);
    }
    if (FAILED(hr))
        mvShowError(hr);
}

HRESULT CSelectionDlg::mlAddFile(const CComBSTR &path)
{
    CComPtr<IZemFolder> folder;
    CComPtr<IZemFile> file;
    HRESULT hr = m_vault->LookUpFileByPath(path, &folder, &file);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK; // not a vault file: skipped
    if (!file)
        return E_POINTER; // found, yet no file handed back: a fault of the vault
    // folderId stays 0 when the vault returns no folder with the file.
    long fileId = 0, folderId = 0, version = 0;
    hr = file->FileId(&fileId);
    if (SUCCEEDED(hr) && folder)
        hr = folder->FolderId(&folderId);
    if (FAILED(hr))
        return hr;
    // A failure to read the version does not keep the file out of the list.
    file->CurrentVersion(&version);
    mvAddItem(CString(path.m_str), false, {ULONG(fileId), 1, ULONG(folderId), ULONG(version)});
    return S_OK;
}

void CSelectionDlg::OnAddFolder()
{
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    CComPtr<IZemFolder> folder;
    HRESULT hr = m_vault->BrowseForFolder(HandleToLong(m_hWnd), CComBSTR(gsHarnockText(6, L"Please select a folder:")),
                                          &folder);
    if (hr == S_OK && folder)
        hr = mlAddFolder(folder);
    if (FAILED(hr))
        mvShowError(hr);
}

HRESULT CSelectionDlg::mlAddFolder(IZemFolder *folder)
{
    long folderId = 0;
    CComBSTR path;
    HRESULT hr = folder->FolderId(&folderId);
    if (SUCCEEDED(hr))
        hr = folder->FolderLocalPath(&path);
    if (SUCCEEDED(hr))
        mvAddItem(CString(path.m_str), true, {ULONG(folderId), 2, 0, 0});
    return hr;
}

void CSelectionDlg::mvAddItem(const CString &path, bool isFolder, const SelectionEntry &entry)
{
    // With a root of "C:\Vault", the path "C:\Vault\Parts\a.prt" gets the key "\Parts\a.prt".
    CString key = path;
    if (!m_vaultRoot.IsEmpty())
        key.Replace(m_vaultRoot, L"");
    // emplace refuses a key that is already there, so an item picked twice gets no second row, and
    // rows and map entries stay one to one.
    if (!m_selection.emplace(key.GetString(), entry).second)
        return;
    SHFILEINFOW info = {};
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and the attribute alone and does not
    // look at the disk, so the icon is found even when there is no local copy. For a file the
    // extension is enough.
    if (isFolder)
        SHGetFileInfoW(path, FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES);
    else
        SHGetFileInfoW(PathFindExtensionW(path), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                       SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES);
    // The icon index refers to the system image list that OnInitDialog attached.
    m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE, m_list.GetItemCount(), key, 0, 0, info.iIcon, 0);
}

void CSelectionDlg::OnRemove()
{
    mvRemoveSelectedRows();
}

void CSelectionDlg::mvRemoveSelectedRows()
{
    // The search starts again from the top after each deletion, since the rows below have moved up
    // and the old index no longer fits them.
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(-1, LVNI_SELECTED))
    {
        // Read before DeleteItem, because afterwards the same index would name another row or
        // none.
        CString key = m_list.GetItemText(row, 0);
        m_list.DeleteItem(row);
        m_selection.erase(key.GetString());
    }
}

void CSelectionDlg::OnListItemChanged(NMHDR *, LRESULT *pResult)
{
    GetDlgItem(IDC_SEL_REMOVE)->EnableWindow(m_list.GetSelectedCount() != 0);
    *pResult = 0;
}

void CSelectionDlg::OnListKeyDown(NMHDR *pNMHDR, LRESULT *pResult)
{
    if (reinterpret_cast<NMLVKEYDOWN *>(pNMHDR)->wVKey == VK_DELETE)
        mvRemoveSelectedRows();
    *pResult = 0;
}

void CSelectionDlg::OnOK()
{
    // Rows and map entries match, so an empty list means mlGetSelection would have nothing to
    // deliver; the dialog stays open.
    if (m_list.GetItemCount() == 0)
    {
        gvPushDefaultFile(L"Harnock");
        DefaultFileGuard pop;
        AfxMessageBox(gsHarnockText(7, L"Please select at least one folder or file."), MB_OK);
        return;
    }
    EndDialog(IDOK);
}

long CSelectionDlg::mlGetSelection(SAFEARRAY **items)
{
    SafeArr<SelectionItemRecord> records(static_cast<ULONG>(m_selection.size()));
    long index = 0;
    for (const auto &[key, entry] : m_selection)
    {
        SelectionItemRecord &record = records[index++];
        record.mlObjectID = static_cast<long>(entry.objectId);
        record.mlFolderID = static_cast<long>(entry.parentFolderId);
        record.mbsPath = SysAllocString(m_vaultRoot + key.c_str());
        // For a text that is not null, SysAllocString returns null only when memory runs out.
        if (!record.mbsPath)
            _com_issue_error(E_OUTOFMEMORY);
        record.mlKind = static_cast<long>(entry.kind);
        record.mlVersion = static_cast<long>(entry.version);
    }
    // The caller's old array goes only after all records are filled, so an error raised while
    // filling them leaves it intact.
    if (*items)
        SafeArrayDestroy(*items);
    // The out proxy unlocks the array and gives it up; emptying its slot keeps it from coming back.
    SafeArrOut<SelectionItemRecord> out(records);
    SAFEARRAY **slot = out;
    *items = *slot;
    *slot = nullptr;
    return 0;
}
