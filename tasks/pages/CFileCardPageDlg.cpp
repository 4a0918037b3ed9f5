/*
 * Edits the rows that pair a file card variable with the source of its value, either a built-in
 * kind, a free text or another card variable. The list control is the working store: column 0
 * holds the source text, column 1 the destination and the item data the source kind.
 * Initialisation reads the vault's variables and fills both combo boxes, so it has to run before a
 * task is loaded. Selecting a row copies it into the controls below the list, and their change
 * handlers write back to that row. Loading and saving turn the rows into one text with a
 * "destination;kind;text" line per row.
 */
#include "CFileCardPageDlg.h"
#include <CDPIHelper.h>
#include "ComBoundary.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"
#include "PrintValues.h"
#include "TaskValues.h"
#include "WorkflowIcons.h"

IMPLEMENT_DYNAMIC(CFileCardPageDlg, CDialog)

BEGIN_MESSAGE_MAP(CFileCardPageDlg, CDialog)
    ON_BN_CLICKED(IDC_CARD_ADD, &CFileCardPageDlg::OnAddVariable)
    ON_BN_CLICKED(IDC_CARD_REMOVE, &CFileCardPageDlg::OnRemoveVariable)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_CARD_LIST, &CFileCardPageDlg::OnItemChanged)
    ON_CBN_SELCHANGE(IDC_CARD_SOURCE, &CFileCardPageDlg::OnSourceChanged)
    ON_CBN_SELCHANGE(IDC_CARD_DESTINATION, &CFileCardPageDlg::OnDestinationChanged)
    ON_EN_CHANGE(IDC_CARD_FREE_TEXT, &CFileCardPageDlg::OnFreeTextChanged)
END_MESSAGE_MAP()

namespace {

// Controls that act on the selected row; the group is disabled while no row is selected.
constexpr int kSelectedGroup = 0;
constexpr int kImageUseType = 3;
constexpr int kPngSizeClass = 3;

// Ties a built-in source kind to its list text and its icon. Card variables have no entry, because
// their text is their own name.
struct KindLook
{
    // This number goes into the item data of rows and source entries and into the stored text, so
    // changing it alters the meaning of saved tasks.
    int kind;
    unsigned textId;
    const wchar_t *english;
    const wchar_t *png; // null: the workflow icon by number
};

// In the order of the image list and of the source list.
constexpr KindLook kKinds[] = {
    {e_cardSourceFileName, 23, L"Source File Name", L"PNG_FILE"},
    {e_cardSourceFilePath, 81, L"Source File Path", nullptr},
    {e_cardSourceConfiguration, 82, L"Source Configuration", L"PNG_CONFIG_SELECTED"},
    {e_cardSourceRevision, 83, L"Source Revision Number", L"PNG_CHECK_MARK"},
    {e_cardSourceLatestRevision, 194, L"Source Latest Revision Number", L"PNG_LATEST_REVISION"},
    {e_cardSourceVersion, 84, L"Source Version Number", L"PNG_VERSION_NUMBER"},
    {e_cardSourceWorkflowState, 85, L"Source Workflow State", L"PNG_WORKFLOW"},
    {e_cardSourceDateTime, 86, L"Conversion Date and Time", L"PNG_DATE_TIME"},
    {e_cardSourceFreeText, 87, L"Free Text", L"PNG_FILE_MODIFIED"},
};
constexpr int kFilePathIconId = 122;

// Variables the CAD application keeps for itself; no task writes them.
constexpr const wchar_t *kInternalVariables[] = {L"_KX_Last_Saved_With_", L"_KX_Detailing_Mode_",
                                                 L"_KX_Last_Open_Time_", L"_KX_LDR_Mode_"};

// Ignores case. The names are kept out of the combo boxes but stay in m_idsByName.
bool IsInternalVariable(const CString &name)
{
    for (const wchar_t *internal : kInternalVariables)
        if (name.CompareNoCase(internal) == 0)
            return true;
    return false;
}

// Tells whether a row's source text carries data. For other kinds the number says everything and
// the text is looked up again.
bool HasText(int kind)
{
    return kind == e_cardSourceFreeText || kind == e_cardSourceVariable;
}

// Compares with case, so names differing in case stay apart. CB_ERR is -1, and passing it on to
// SetCurSel clears the selection.
int FindExact(CComboBoxEx &list, const CString &text)
{
    wchar_t buffer[512];
    for (int i = 0; i < list.GetCount(); ++i) {
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT;
        item.iItem = i;
        item.pszText = buffer;
        item.cchTextMax = _countof(buffer);
        if (list.SendMessage(CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) && text == buffer)
            return i;
    }
    return CB_ERR;
}

CString ItemText(CComboBoxEx &list, int index)
{
    // Starts empty so that a failed request yields an empty string.
    wchar_t buffer[512] = L"";
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT;
    item.iItem = index;
    item.pszText = buffer;
    item.cchTextMax = _countof(buffer);
    list.SendMessage(CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return buffer;
}

} // namespace

// Returns an empty string for card variables and for numbers not in the table, such as an unknown
// kind read from a task.
CString gsFileCardKindText(int kind)
{
    for (const KindLook &look : kKinds)
        if (look.kind == kind)
            return gsHarnockText(look.textId, look.english);
    return CString();
}

CFileCardPageDlg::CFileCardPageDlg(IZemVault5 *pVault, CWnd *pParent) : CDialog(IDD, pParent), m_pVault(pVault)
{
}

// The process-wide DPI helper stays: other pages of the same set-up still use it.
CFileCardPageDlg::~CFileCardPageDlg() = default;

void CFileCardPageDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CARD_LIST, m_list);
    DDX_Control(pDX, IDC_CARD_DESTINATION, m_destinations);
    DDX_Control(pDX, IDC_CARD_SOURCE, m_sources);
    DDX_Control(pDX, IDC_CARD_FREE_TEXT, m_freeText);
}

// The order matters: images come first because each combo box entry looks up its image index when
// added, and the variables must be read before either combo box is filled from them.
BOOL CFileCardPageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HarnockStringScope strings;
    mbInitStrWnd(this, L"FileCardPageDlg", 1, L"", L"", L"");
    for (int id : {IDC_CARD_DESTINATION, IDC_CARD_SOURCE, IDC_CARD_FREE_TEXT, IDC_CARD_REMOVE})
        mvAddControl(kSelectedGroup, id);
    mvEnableGroup(kSelectedGroup, FALSE);
    mvBuildImages();

    CRect client;
    m_list.GetWindowRect(&client);
    // Two equal columns with 10 pixels to spare: a list 410 wide gives 200 each.
    int width = (client.Width() - 10) / 2;
    m_list.InsertColumn(0, gsHarnockText(79, L"Destination Variable"), LVCFMT_LEFT, width);
    // Also inserted at 0, which pushes the destination to column 1. The rest of the code relies on
    // source being 0 and destination 1.
    m_list.InsertColumn(0, gsHarnockText(80, L"Source"), LVCFMT_LEFT, width);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    m_list.SetImageList(&m_images, LVSIL_SMALL);

    mvReadCardVariables();
    mvAddVariables(m_destinations);
    m_destinations.SetCurSel(-1);
    m_destinations.SendMessage(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images.GetSafeHandle()));
    // The entry's data is the kind, which OnSourceChanged reads back; variables are added after
    // these with one shared kind.
    for (const KindLook &look : kKinds)
        mvAddItem(m_sources, look.kind, gsHarnockText(look.textId, look.english));
    mvAddVariables(m_sources);
    m_sources.SetCurSel(-1);
    m_sources.SendMessage(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images.GetSafeHandle()));
    // A row needs a destination: without card variables there is nothing to add.
    GetDlgItem(IDC_CARD_ADD)->EnableWindow(m_destinations.GetCount() > 0);
    return TRUE;
}

void CFileCardPageDlg::mvBuildImages()
{
    int size = CDPIHelper::get()->getDesiredBitmapImageSz(kImageUseType);
    m_images.Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 0);
    // Notes the index for the kind and then destroys the icon, which is owned here. With all icons
    // added, the indices follow the table: the nine built-in kinds get 0 to 8 and the card
    // variable 9.
    auto add = [&](int kind, HICON icon) {
        m_imageByKind[kind] = m_images.Add(icon);
        if (icon)
            DestroyIcon(icon);
    };
    for (const KindLook &look : kKinds)
        add(look.kind, look.png ? ghLoadWorkflowPngIcon(look.png, kPngSizeClass)
                                : static_cast<HICON>(ghLoadWorkflowIconById(kFilePathIconId, 1, 0x8000, 0, 0)));
    add(e_cardSourceVariable, ghLoadWorkflowPngIcon(L"PNG_ALL_CARD", kPngSizeClass));
}

// A failing call ends the walk; what was read before stays listed.
void CFileCardPageDlg::mvReadCardVariables()
{
    ATL::CComQIPtr<IZemVariableManager> manager(m_pVault);
    ATL::CComPtr<IZemPosition> position;
    if (!manager || FAILED(manager->FirstVariablePosition(&position)))
        return;
    VARIANT_BOOL atEnd = VARIANT_TRUE;
    // The return value steers the loop, not atEnd: S_FALSE means the position still points at a
    // variable, while S_OK or an error ends the walk.
    while (position && position->PositionIsNull(&atEnd) == S_FALSE) {
        ATL::CComPtr<IZemVariable> variable;
        ATL::CComBSTR name;
        long id = 0;
        if (FAILED(manager->NextVariable(position, &variable)) || !variable || FAILED(variable->VariableName(&name))
            || FAILED(variable->VariableId(&id)))
            return;
        m_idsByName[CString(name.m_str)] = id;
    }
}

// Falls back to the first image for a kind without one.
int CFileCardPageDlg::miImageOf(int kind) const
{
    auto image = m_imageByKind.find(kind);
    return image == m_imageByKind.end() ? 0 : image->second;
}

void CFileCardPageDlg::mvAddItem(CComboBoxEx &list, int kind, const CString &text)
{
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
    item.iItem = list.GetCount();
    item.pszText = const_cast<wchar_t *>(text.GetString());
    item.iImage = item.iSelectedImage = miImageOf(kind);
    item.lParam = kind;
    list.InsertItem(&item);
}

void CFileCardPageDlg::mvAddVariables(CComboBoxEx &list)
{
    for (const auto &variable : m_idsByName)
        if (!IsInternalVariable(variable.first))
            mvAddItem(list, e_cardSourceVariable, variable.first);
}

bool CFileCardPageDlg::mbIsVariable(const CString &name) const
{
    return m_idsByName.count(name) != 0;
}

// The new row is not selected here. A caller that selects it must do so afterwards, since
// OnItemChanged reads the texts and the kind set here.
void CFileCardPageDlg::mvAppendRow(const CString &destination, const CString &source, int kind)
{
    int row = m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE, m_list.GetItemCount(), L"", 0, 0, 0, 0);
    m_list.SetItem(row, 1, LVIF_TEXT | LVIF_IMAGE, destination, miImageOf(e_cardSourceVariable), 0, 0, 0);
    m_list.SetItem(row, 0, LVIF_TEXT | LVIF_IMAGE, source, miImageOf(kind), 0, 0, 0);
    m_list.SetItemData(row, static_cast<DWORD_PTR>(kind));
}

// Gives -1 when nothing is selected.
int CFileCardPageDlg::miSelectedRow() const
{
    return m_list.GetNextItem(-1, LVNI_SELECTED);
}

// Appends to the list without clearing it, and needs m_idsByName filled, otherwise every row would
// be dropped as unknown. Any result but S_OK from reading the value is returned as it is and adds
// no row.
HRESULT CFileCardPageDlg::mlLoadFromTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        ATL::CComVariant value;
        HRESULT hr = gpRequired(pTask)->ReadSetupValue(ATL::CComBSTR(TaskValue::FileCardData), &value);
        if (hr != S_OK)
            return hr;
        CString text = gsTaskText(value);
        int start = 0;
        // Cuts the text at line feeds; a missing last one is tolerated. "A;1;" and "B;2;", each
        // with its line feed, make 10 characters, so start goes 0, 5, 10 and the loop ends without
        // an empty row.
        while (start < text.GetLength()) {
            int end = text.Find(L'\n', start);
            if (end < 0)
                end = text.GetLength();
            CString line = text.Mid(start, end - start);
            start = end + 1;
            if (line.IsEmpty())
                continue;
            // Splits at the first two semicolons and no further, so the last field may hold more
            // of them: "Title;N;a;b" gives destination "Title", kind N and text "a;b". A line
            // without any gives kind 0 and an empty text.
            int first = line.Find(L';');
            CString destination = first < 0 ? line : line.Left(first);
            CString rest = first < 0 ? CString() : line.Mid(first + 1);
            int second = rest.Find(L';');
            int kind = _wtoi(rest.Left(second < 0 ? rest.GetLength() : second));
            rest = second < 0 ? CString() : rest.Mid(second + 1);
            // A row naming a variable the vault does not have is left out, and so is missing from
            // the next save. Internal variables pass this test, but the combo boxes then show no
            // selection for them.
            if (!mbIsVariable(destination) || (kind == e_cardSourceVariable && !mbIsVariable(rest)))
                continue;
            // Built-in kinds get their current display text, which OnItemChanged later needs to
            // find the entry in the source list.
            mvAppendRow(destination, HasText(kind) ? rest : gsFileCardKindText(kind), kind);
        }
        return hr;
    });
}

// Gives the variable an empty entry in the task when reading reports S_FALSE. An existing value, a
// read error or an unknown name leaves the task untouched.
void CFileCardPageDlg::mvEnsureVariableEntry(IZemTaskSetup *pTask, const CString &name)
{
    auto id = m_idsByName.find(name);
    if (id == m_idsByName.end())
        return;
    ATL::CComVariant entry;
    if (pTask->ReadSetupVariable(id->second, &entry) == S_FALSE)
        pTask->WriteSetupVariable(id->second, ATL::CComVariant(L""));
}

// Stops at the first destination holding a semicolon, since loading would cut the name there.
// Source names need no such test because they are the last field of the line.
bool CFileCardPageDlg::mbRowsStorable()
{
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        CString destination = m_list.GetItemText(row, 1);
        if (destination.Find(L';') < 0)
            continue;
        CString text;
        text.Format(gsHarnockText(640, L"The destination variable \"%s\" cannot be stored: its name holds a \";\". "
                                       L"Please choose another destination variable."),
                    destination.GetString());
        AfxMessageBox(text, MB_OK);
        m_list.SetItemState(-1, 0, LVIS_SELECTED);
        // Selecting the row makes OnItemChanged enable the combo box, which could not take the
        // focus while disabled.
        m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_destinations.SetFocus();
        return false;
    }
    return true;
}

// Returns S_FALSE when a row cannot be stored. That test comes before any write, so the task is
// then unchanged. An empty list stores an empty text in place of the former rows.
HRESULT CFileCardPageDlg::mlSaveToTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        gpRequired(pTask);
        if (!mbRowsStorable())
            return S_FALSE;
        CString text;
        for (int row = 0; row < m_list.GetItemCount(); ++row) {
            CString destination = m_list.GetItemText(row, 1);
            CString source = m_list.GetItemText(row, 0);
            int kind = static_cast<int>(m_list.GetItemData(row));
            CString line;
            // For built-in kinds the last field stays empty, as in "Title;N;", so no display text
            // gets into the task.
            line.Format(L"%s;%d;%s\n", destination.GetString(), kind, HasText(kind) ? source.GetString() : L"");
            text += line;
            mvEnsureVariableEntry(pTask, destination);
            if (kind == e_cardSourceVariable)
                mvEnsureVariableEntry(pTask, source);
        }
        return pTask->WriteSetupValue(ATL::CComBSTR(TaskValue::FileCardData), ATL::CComVariant(text.GetString()));
    });
}

void CFileCardPageDlg::OnAddVariable()
{
    if (m_destinations.GetCount() == 0)
        return;
    // A new row starts as an empty free text for the first destination, which keeps it loadable
    // even if the user changes nothing.
    mvAppendRow(ItemText(m_destinations, 0), L"", e_cardSourceFreeText);
    int row = m_list.GetItemCount() - 1;
    m_list.SetItemState(-1, 0, LVIS_SELECTED);
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_destinations.SetFocus();
}

void CFileCardPageDlg::OnRemoveVariable()
{
    int row = miSelectedRow();
    if (row >= 0)
        m_list.DeleteItem(row);
}

void CFileCardPageDlg::OnItemChanged(NMHDR *pNMHDR, LRESULT *pResult)
{
    *pResult = 0;
    auto *change = reinterpret_cast<NMLISTVIEW *>(pNMHDR);
    int row = miSelectedRow();
    // Tested before the kind of change, so that losing the selection clears and disables the
    // controls whatever the notification says.
    if (row < 0) {
        m_freeText.SetWindowText(L"");
        mvEnableGroup(kSelectedGroup, FALSE);
        m_destinations.SetCurSel(-1);
        m_sources.SetCurSel(-1);
        return;
    }
    // Writing a text into the selected row also raises this notification. Without the test, each
    // key typed in the free text box would refill that box through OnFreeTextChanged.
    if (!(change->uChanged & LVIF_STATE) || !(change->uNewState & LVIS_SELECTED))
        return;
    // This enables the free text box too, so the branch for other kinds has to disable it again.
    mvEnableGroup(kSelectedGroup, TRUE);
    m_destinations.SetCurSel(FindExact(m_destinations, m_list.GetItemText(row, 1)));
    int kind = static_cast<int>(m_list.GetItemData(row));
    CString source = m_list.GetItemText(row, 0);
    if (kind == e_cardSourceFreeText) {
        m_sources.SetCurSel(FindExact(m_sources, gsFileCardKindText(e_cardSourceFreeText)));
        m_freeText.EnableWindow(TRUE);
        m_freeText.SetWindowText(source);
    } else {
        m_sources.SetCurSel(FindExact(m_sources, source));
        m_freeText.SetWindowText(L"");
        m_freeText.EnableWindow(FALSE);
    }
}

// Setting the selection from code sends no CBN_SELCHANGE, so filling the controls from a row does
// not come back through here.
void CFileCardPageDlg::OnDestinationChanged()
{
    int row = miSelectedRow();
    int chosen = m_destinations.GetCurSel();
    if (row >= 0 && chosen >= 0)
        m_list.SetItem(row, 1, LVIF_TEXT | LVIF_IMAGE, ItemText(m_destinations, chosen),
                       miImageOf(e_cardSourceVariable), 0, 0, 0);
}

void CFileCardPageDlg::OnSourceChanged()
{
    int chosen = m_sources.GetCurSel();
    if (chosen < 0)
        return;
    int kind = static_cast<int>(m_sources.GetItemData(chosen));
    CString source;
    if (kind != e_cardSourceFreeText) {
        source = ItemText(m_sources, chosen);
        // Clearing the box runs OnFreeTextChanged at once, which empties the source cell if the
        // row is still free text. The new source and kind must therefore be written after this.
        m_freeText.SetWindowText(L"");
    }
    int row = miSelectedRow();
    if (row >= 0) {
        m_list.SetItem(row, 0, LVIF_TEXT | LVIF_IMAGE, source, miImageOf(kind), 0, 0, 0);
        m_list.SetItemData(row, static_cast<DWORD_PTR>(kind));
    }
    m_freeText.EnableWindow(kind == e_cardSourceFreeText);
}

// EN_CHANGE also comes when code sets the text. The test of the row's kind keeps clearing the box
// from wiping the source name of a row of another kind.
void CFileCardPageDlg::OnFreeTextChanged()
{
    int row = miSelectedRow();
    if (row < 0 || static_cast<int>(m_list.GetItemData(row)) != e_cardSourceFreeText)
        return;
    CString text;
    m_freeText.GetWindowText(text);
    m_list.SetItemText(row, 0, text);
}
