/*
 * Edits a task's script, KADRIX version and task type, either as an embedded page or as a modal
 * dialog. mlLoadFromTask must fill the members before the window is created, because OnInitDialog
 * copies them into the controls; mvCollectControls reads them back and mlSaveToTask writes them to
 * the set-up object. A page collects its controls during the save, while the dialog collects them
 * in OnOK, when its window still exists. m_shownType and m_sShown remember what the editor was
 * given, which is how an edited script is told from an untouched one.
 */
#include "CScriptPageDlg.h"
#include <msi.h>
#include <vector>
#include "ComBoundary.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"
#include "PrintValues.h"
#include "TaskValues.h"
#include "WorkflowIcons.h"

IMPLEMENT_DYNAMIC(CScriptPageDlg, CDialog)

BEGIN_MESSAGE_MAP(CScriptPageDlg, CDialog)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_SCRIPT_INSERT, &CScriptPageDlg::OnInsertMacro)
    ON_BN_CLICKED(IDC_SCRIPT_RESET, &CScriptPageDlg::OnReset)
    ON_EN_CHANGE(IDC_SCRIPT_EDITOR, &CScriptPageDlg::OnScriptChanged)
    ON_CBN_SELCHANGE(IDC_SCRIPT_TYPE, &CScriptPageDlg::OnTypeChanged)
END_MESSAGE_MAP()

namespace {

constexpr int kConvertTemplate = 209;
constexpr int kPrintTemplate = 210;
constexpr int kGeneralTemplate = 211;
constexpr int kWindowIconId = 442;

// Any type other than convert or print, an unknown one included, gets the general template.
int TemplateOf(unsigned long uiType)
{
    switch (uiType) {
    case e_taskConvert: return kConvertTemplate;
    case e_taskPrint: return kPrintTemplate;
    default: return kGeneralTemplate;
    }
}

CString TemplateText(unsigned long uiType)
{
    return gsLoadScriptTemplate(TemplateOf(uiType));
}

// The editor keeps paragraphs, not line ends: texts compare by their lines.
CString Lines(CString text)
{
    // The pair has to go first: if lone carriage returns were replaced before it, "a\r\nb" would
    // become two line feeds and count as an extra line.
    text.Replace(L"\r\n", L"\n");
    text.Replace(L"\r", L"\n");
    return text;
}

// textId and english make the menu label; text is what is inserted into the script.
struct Placeholder
{
    unsigned textId;
    const wchar_t *english;
    const wchar_t *text;
};

constexpr Placeholder kPlaceholders[] = {
    {23, L"Source File Name", L"<Filename>"},       {24, L"Source File Extension", L"<Extension>"},
    {25, L"Configuration Name", L"<Configuration>"}, {26, L"Source Folder Path", L"<Path>"},
    {27, L"Vault Root Folder Path", L"<VaultPath>"}, {88, L"Task Instance GUID", L"<TaskInstanceGuid>"},
    {160, L"Source File Path", L"<Filepath>"},
};

// Cuts the first word off rest and returns it: "2024 SP1.0" gives "2024" and leaves "SP1.0".
// Without a blank the whole text is the word and rest becomes empty. A leading blank would give an
// empty word, so rest must come in trimmed on the left.
CString FirstWord(CString &rest)
{
    int blank = rest.Find(L' ');
    CString word = blank < 0 ? rest : rest.Left(blank);
    rest = blank < 0 ? CString() : rest.Mid(blank);
    rest.Trim();
    return word;
}

// Only S_OK changes member; another success code leaves the caller's default standing, and a
// failure is passed back.
HRESULT ReadNumber(IZemTaskSetup *task, const wchar_t *name, unsigned long &member)
{
    ATL::CComVariant value;
    HRESULT hr = task->ReadSetupValue(ATL::CComBSTR(name), &value);
    if (hr == S_OK)
        member = static_cast<unsigned long>(glTaskLong(value));
    return hr;
}

} // namespace

CString gsLoadScriptTemplate(int resourceId)
{
    HMODULE module = AfxGetResourceHandle();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), L"Script");
    const wchar_t *failure = nullptr;
    DWORD size = 0;
    HGLOBAL loaded = nullptr;
    const char *bytes = nullptr;
    // Each step runs only if the one before it succeeded, so failure names the first step that
    // went wrong, and bytes and size can be used when it is null.
    if (!found)
        failure = L"Could not find Script resource!";
    else if ((size = SizeofResource(module, found)) == 0)
        failure = L"Error getting size of Script resource.";
    else if (!(loaded = LoadResource(module, found)))
        failure = L"Error loading Script resource.";
    else if (!(bytes = static_cast<const char *>(LockResource(loaded))))
        failure = L"Error locking Script resource.";
    if (failure) {
        AfxMessageBox(failure, MB_OK);
        return CString();
    }
    // The first call only measures. Because the byte count is passed, no closing null is added to
    // the result, so ReleaseBuffer must be told the length.
    int length = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, static_cast<int>(size), nullptr, 0);
    CString text;
    MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, static_cast<int>(size), text.GetBuffer(length), length);
    text.ReleaseBuffer(length);
    return text + L"\n";
}

bool gbParseKadrixProduct(const CString &productName, CString &entry, long &year)
{
    CString rest = productName;
    rest.TrimLeft();
    if (FirstWord(rest).CompareNoCase(L"KADRIX") != 0)
        return false;
    CString yearText = FirstWord(rest);
    // Skips the platform mark and the word after it: from "KADRIX 2024 x64 Edition SP1.0" the rest
    // is "x64 Edition SP1.0", then "Edition SP1.0", then "SP1.0".
    if (rest.Left(3).CompareNoCase(L"x64") == 0) {
        rest = rest.Mid(3);
        rest.Trim();
        FirstWord(rest);
    }
    bool release = false;
    // The release word must open what is left, so "KADRIX 2024 Viewer SP1.0" is refused. Unlike
    // the two comparisons above, this one heeds case.
    for (const wchar_t *kind : {L"SP", L"Alpha", L"Beta", L"Pre"})
        release = release || rest.Find(kind) == 0;
    if (!release || yearText.IsEmpty())
        return false;
    entry = L"KADRIX " + yearText;
    // A second word that is not a number gives year 0, which mvFillVersions drops through its
    // lower limit of 2008.
    year = _wtol(yearText);
    return true;
}

// defaultType stays in force unless mlLoadFromTask reads a stored type.
CScriptPageDlg::CScriptPageDlg(bool bPageForm, unsigned long defaultType, CWnd *pParent)
    : CDialog(bPageForm ? IDD_SCRIPT_PAGE : IDD_SCRIPT_DIALOG, pParent), m_uiType(defaultType), m_bPageForm(bPageForm)
{
}

// The window goes before the icon it shows.
CScriptPageDlg::~CScriptPageDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CScriptPageDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCRIPT_VERSION, m_versions);
    DDX_Control(pDX, IDC_SCRIPT_TYPE, m_types);
    DDX_Control(pDX, IDC_SCRIPT_EDITOR, m_editor);
}

HRESULT CScriptPageDlg::mlLoadFromTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        gpRequired(pTask);
        ATL::CComVariant script;
        HRESULT hr = pTask->ReadSetupValue(ATL::CComBSTR(TaskValue::Script), &script);
        if (FAILED(hr))
            return hr;
        // A script that is not delivered leaves m_sScript empty, and OnInitDialog then takes the
        // template of the type.
        if (hr == S_OK)
            m_sScript = gsTaskText(script);
        if (FAILED(hr = ReadNumber(pTask, TaskValue::KxVersion, m_version)))
            return hr;
        if (FAILED(hr = ReadNumber(pTask, TaskValue::Type, m_uiType)))
            return hr;
        return S_OK;
    });
}

BOOL CScriptPageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HarnockStringScope strings;
    mbInitStrWnd(this, L"ScriptPageDlg", 1, L"", L"", L"");
    long limit = static_cast<long>(m_editor.SendMessage(EM_GETLIMITTEXT));
    m_editor.LimitText(limit * 2);
    // A rich edit control reports EN_CHANGE only when its event mask asks for it; without this
    // OnScriptChanged would not run.
    m_editor.SetEventMask(m_editor.GetEventMask() | ENM_CHANGE);
    mvFixCtrl(IDC_SCRIPT_EDITOR, 15);
    for (int id : {IDC_SCRIPT_VERSION, IDC_SCRIPT_VERSION_LABEL, IDC_SCRIPT_INSERT, IDC_SCRIPT_TYPE_LABEL, IDC_SCRIPT_TYPE})
        mvFixCtrl(id, 12);
    if (!m_bPageForm)
        for (int id : {IDOK, IDCANCEL, IDC_SCRIPT_HELP, IDC_SCRIPT_RESET})
            mvFixCtrl(id, 12);

    CString templateText = TemplateText(m_uiType);
    // Must be worked out before the empty script is replaced below; a stored script that differs
    // from its template can be reset from the start.
    bool changed = !m_sScript.IsEmpty() && m_sScript != templateText;
    if (m_sScript.IsEmpty())
        m_sScript = templateText;
    m_shownType = m_uiType;
    mvShowScript(m_sScript);
    // Comes after mvShowScript, because setting the text can itself raise OnScriptChanged, which
    // enables the button.
    if (!m_bPageForm)
        mbEnableCtrl(IDC_SCRIPT_RESET, changed);

    const struct { unsigned long type; unsigned textId; const wchar_t *english; } types[] = {
        {e_taskConvert, 89, L"File Conversion"}, {e_taskPrint, 90, L"Printing"}, {e_taskGeneral, 91, L"General"}};
    for (const auto &type : types) {
        int index = m_types.AddString(gsHarnockText(type.textId, type.english));
        m_types.SetItemData(index, type.type);
    }
    // Finds the row by its item data, as a sorted list may order the rows differently from the
    // table. A type that is not in the list leaves nothing selected, and mlChosenType then answers
    // with m_uiType.
    for (int index = 0; index < m_types.GetCount(); ++index)
        if (m_types.GetItemData(index) == m_uiType)
            m_types.SetCurSel(index);
    mvFillVersions();

    // A new icon at every opening: the dialog frees it when it goes.
    m_icon.reset(static_cast<HICON>(ghLoadWorkflowIconById(kWindowIconId, 1, 0x8000, 0, 0)));
    if (m_icon) {
        SetIcon(m_icon.get(), FALSE);
        SetIcon(m_icon.get(), TRUE);
    }
    return TRUE;
}

void CScriptPageDlg::mvFillVersions()
{
    std::vector<std::pair<CString, long>> entries;
    // A product code is a GUID in braces, 38 characters, plus the closing null.
    wchar_t product[39];
    for (DWORD index = 0; MsiEnumProductsW(index, product) == ERROR_SUCCESS; ++index) {
        wchar_t name[260];
        DWORD length = _countof(name);
        // A name that cannot be read, or is too long for the buffer, is passed over without ending
        // the enumeration.
        if (MsiGetProductInfoW(product, INSTALLPROPERTY_PRODUCTNAME, name, &length) != ERROR_SUCCESS)
            continue;
        CString entry;
        long year = 0;
        // Two installed products can yield the same entry, such as "KADRIX 2024 SP1.0" and "KADRIX
        // 2024 x64 Edition SP1.0"; only the first is added.
        if (!gbParseKadrixProduct(name, entry, year) || year < 2008
            || m_versions.FindString(-1, entry) != CB_ERR)
            continue;
        int added = m_versions.AddString(entry);
        m_versions.SetItemData(added, static_cast<DWORD_PTR>(year));
        if (static_cast<unsigned long>(year) == m_version)
            m_versions.SetCurSel(added);
    }
    // Carries 0, the same value mvCollectControls stores when no version is selected.
    int useDefault = m_versions.AddString(gsHarnockText(1, L"<Use default>"));
    m_versions.SetItemData(useDefault, 0);
    if (m_versions.GetCurSel() == CB_ERR)
        m_versions.SetCurSel(0);
}

// Keeps the text beside the control, since the rich edit may return it with other line ends.
// m_shownType is not touched here: a caller that shows another type's template sets it as well.
void CScriptPageDlg::mvShowScript(const CString &script)
{
    m_sShown = script;
    m_editor.SetWindowText(script);
}

CString CScriptPageDlg::msEditorText() const
{
    CString text;
    m_editor.GetWindowText(text);
    return text;
}

unsigned long CScriptPageDlg::mlChosenType() const
{
    int chosen = m_types.GetCurSel();
    return chosen == CB_ERR ? m_uiType : static_cast<unsigned long>(m_types.GetItemData(chosen));
}

bool CScriptPageDlg::mbScriptEdited() const
{
    // The measure is the template, not m_sShown, so a stored script that differs from the template
    // counts as edited even if nobody typed in this window.
    return Lines(msEditorText()) != Lines(TemplateText(m_shownType));
}

bool CScriptPageDlg::mbDiscardAgreed() const
{
    return AfxMessageBox(gsHarnockText(127, L"Are you sure you want to discard any changes you have made to the script?"),
                         MB_YESNO) == IDYES;
}

// A new type brings its own template; an edited script is discarded only when the user agrees.
void CScriptPageDlg::OnTypeChanged()
{
    unsigned long chosen = mlChosenType();
    if (chosen == m_shownType || (m_bPageForm && chosen == m_uiType))
        return;
    if (mbScriptEdited() && !mbDiscardAgreed()) {
        // The script stays, so the list returns to the type it belongs to. SetCurSel sends no
        // CBN_SELCHANGE, so this handler is not entered again.
        for (int index = 0; index < m_types.GetCount(); ++index)
            if (m_types.GetItemData(index) == m_shownType)
                m_types.SetCurSel(index);
        return;
    }
    // The dialog stops here with the editor and m_shownType untouched, so that mvCollectControls
    // can judge the same text at OK.
    if (!m_bPageForm)
        return;
    m_shownType = chosen;
    mvShowScript(TemplateText(chosen));
    AfxMessageBox(gsHarnockText(124, L"You must restart the task property dialog box in order to see the new user interface."),
                  MB_OK);
}

// In the dialog a new type brings its template at OK; a macro the user edited is replaced only when
// the user agrees, otherwise it is kept under the new type.
void CScriptPageDlg::mvCollectControls()
{
    unsigned long chosen = mlChosenType();
    if (!m_bPageForm && chosen != m_uiType) {
        if (!mbScriptEdited() || mbDiscardAgreed()) {
            m_shownType = chosen;
            mvShowScript(TemplateText(chosen));
        }
        AfxMessageBox(gsHarnockText(124, L"You must restart the task property dialog box in order to see the new user interface."),
                      MB_OK);
    }
    // Read after the possible template change above, so that a new template is what gets stored.
    CString text = msEditorText();
    // Texts with equal lines mean nothing was changed: the text as it was given is kept, and
    // saving does not alter its line ends.
    m_sScript = Lines(text) == Lines(m_sShown) ? m_sShown : text;
    int version = m_versions.GetCurSel();
    m_version = version == CB_ERR ? 0 : static_cast<unsigned long>(m_versions.GetItemData(version));
    // Assigned last, because the test for a changed type above needs the loaded type.
    m_uiType = chosen;
}

HRESULT CScriptPageDlg::mlSaveToTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        gpRequired(pTask);
        // A page whose window was never created has no controls to read and writes the members as
        // they were loaded. The dialog's window is already gone when gvRunAdvancedScripting saves.
        if (m_bPageForm && GetSafeHwnd())
            mvCollectControls();
        // A failure here stops the save before version and type are written.
        HRESULT hr = pTask->WriteSetupValue(ATL::CComBSTR(TaskValue::Script), ATL::CComVariant(m_sScript.GetString()));
        if (FAILED(hr))
            return hr;
        // The type decides the task's pages: it is written even when the version could not be.
        HRESULT version = pTask->WriteSetupValue(ATL::CComBSTR(TaskValue::KxVersion),
                                                 ATL::CComVariant(static_cast<long>(m_version), VT_I4));
        HRESULT type = pTask->WriteSetupValue(ATL::CComBSTR(TaskValue::Type),
                                              ATL::CComVariant(static_cast<long>(m_uiType), VT_I4));
        // Both writes have been tried by now; if both failed, the version's error is the one
        // reported.
        return FAILED(version) ? version : type;
    });
}

void CScriptPageDlg::OnOK()
{
    // EndDialog suits only the modal form, so a page ignores Enter here and Escape in OnCancel.
    if (m_bPageForm)
        return;
    mvCollectControls();
    mvDeInitialize();
    EndDialog(IDOK);
}

void CScriptPageDlg::OnCancel()
{
    if (m_bPageForm)
        return;
    mvDeInitialize();
    EndDialog(IDCANCEL);
}

void CScriptPageDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive while the dialog is still being created, before mbInitStrWnd has run.
    if (mbIsStrWndInitialized())
        mvUpdateFixedCtrls();
}

void CScriptPageDlg::OnInsertMacro()
{
    HarnockStringScope strings;
    CMenu menu;
    menu.CreatePopupMenu();
    // Command ids start at 1 because TrackPopupMenu returns 0 when nothing is picked; id 3
    // therefore means kPlaceholders[2], "<Configuration>".
    for (UINT i = 0; i < _countof(kPlaceholders); ++i)
        menu.AppendMenu(MF_STRING, i + 1, gsHarnockText(kPlaceholders[i].textId, kPlaceholders[i].english));
    CRect button;
    GetDlgItem(IDC_SCRIPT_INSERT)->GetWindowRect(&button);
    UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, button.left, button.top, this));
    // Replaces the selection, or inserts at the caret when nothing is selected; TRUE lets the user
    // undo it.
    if (chosen >= 1 && chosen <= _countof(kPlaceholders))
        m_editor.ReplaceSel(kPlaceholders[chosen - 1].text, TRUE);
}

void CScriptPageDlg::OnReset()
{
    HarnockStringScope strings;
    if (::MessageBoxW(m_hWnd, gsHarnockText(127, L"Are you sure you want to discard any changes you have made to the script?"),
                   gsHarnockText(128, L"Reset"), MB_YESNO) != IDYES)
        return;
    // Takes the type selected in the list, so a reset after a type change brings the new type's
    // template.
    m_shownType = mlChosenType();
    mvShowScript(TemplateText(m_shownType));
    // Has to follow mvShowScript, whose change of text can enable the button again.
    mbEnableCtrl(IDC_SCRIPT_RESET, FALSE);
}

void CScriptPageDlg::OnScriptChanged()
{
    if (!m_bPageForm)
        mbEnableCtrl(IDC_SCRIPT_RESET, TRUE);
}

void gvRunAdvancedScripting(CWnd *pParent, unsigned long defaultType, IZemTaskSetup *pTask)
{
    // Needed before DoModal: a dialog template cannot be created while the window class of one of
    // its controls is unregistered.
    AfxInitRichEdit2(); // the script editor's control class
    CScriptPageDlg script(false, defaultType, pParent);
    script.mlLoadFromTask(pTask);
    if (script.DoModal() == IDOK)
        script.mlSaveToTask(pTask);
}
