/*
 * Carries two linked choices, which items a conversion outputs and whether each gets its own file,
 * between the dialog's controls and a task's bit-set values. A derived pane supplies the control
 * ids through its Layout and the format-dependent steps through virtual methods. Setting a format,
 * changing a selection and loading a task all end in mvApplyFormat, which decides whether the
 * second group shows. The radio buttons and boxes themselves hold the choices, so the window has
 * to exist before a task is loaded or saved.
 */
#include "OutputChoicePane.h"
#include "HarnockStrings.h"
#include "TaskValues.h"
#include <DefaultFileGuard.h>

namespace
{
// A stored integer of any type as VT_I4; missing reads as "user may change", the first bit.
long readBits(IUnknown *task, const wchar_t *name, bool &present)
{
    _variant_t value;
    present = gbGetTaskValue(task, name, &value);
    // The fallback comes back with present false, so the caller can keep its default radio button
    // and still tick the allow-change box.
    if (!present)
        return OutputChoicePane::e_userMayChange;
    value.ChangeType(VT_I4);
    return value.lVal;
}
} // namespace

IMPLEMENT_DYNAMIC(OutputChoicePane, CDialog)

BEGIN_MESSAGE_MAP(OutputChoicePane, CDialog)
END_MESSAGE_MAP()

OutputChoicePane::OutputChoicePane(const Layout &layout, BYTE mode, CWnd *parent)
    : CDialog(layout.templateId, parent), m_layout(layout), m_mode(mode)
{
}

OutputChoicePane::~OutputChoicePane() = default;

BOOL OutputChoicePane::OnInitDialog()
{
    BOOL result = CDialog::OnInitDialog();
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    mbInitStrWnd(this, m_layout.layoutKey, e_strWndLocalise, L"", L"", L"");
    for (int id : {m_layout.all, m_layout.named, m_layout.last, m_layout.nameEdit, m_layout.group1Box})
        mvAddControl(1, id);
    for (int id : {m_layout.perFile, m_layout.oneFile, m_layout.allow2, m_layout.group2Box})
        mvAddControl(2, id);
    // CheckRadioButton clears the ids between its first and second argument, so the id of last has
    // to lie between those of all and named.
    CheckRadioButton(m_layout.all, m_layout.named, m_layout.all);
    CheckRadioButton(m_layout.perFile, m_layout.oneFile, m_layout.perFile);
    SetDlgItemText(m_layout.nameEdit, gsHarnockText(54, L"Default"));
    // The hook runs before the first OnSelectionChanged, which may already hide controls or let
    // the derived pane rearrange them.
    mvRememberLayout();
    OnSelectionChanged();
    return result;
}

void OutputChoicePane::OnSelectionChanged()
{
    mbEnableCtrl(m_layout.nameEdit, mbChecked(m_layout.named));
    mvApplyFormat(true);
}

void OutputChoicePane::mvSetFormat(long format)
{
    m_format = format;
    mvApplyFormat(false);
}

void OutputChoicePane::mvApplyFormat(bool fromSelection)
{
    // At launch a multi-output choice the user may not change stays hidden, whatever the format.
    bool notOffered = mbLaunchMode() && !m_multiOffered;
    if (!mbShowsMulti(m_format) || notOffered)
    {
        mvShowGroup(2, SW_HIDE);
        // For an unsuitable format the extras are hidden when the format is set, not at a
        // selection change; a choice that is not offered hides them both ways.
        if (!fromSelection || notOffered)
            mvHideMultiExtras();
        return;
    }
    mvShowGroup(2, SW_SHOW);
    // Group 2 stays visible but disabled while last is checked; mvSaveToTask ignores its radio
    // buttons in that case too.
    mvEnableGroup(2, !mbChecked(m_layout.last));
    if (mbLaunchMode())
        mbShowCtrl(m_layout.allow2, FALSE);
    mvArrangeMulti(fromSelection);
}

void OutputChoicePane::mvLoadFromTask(IUnknown *task)
{
    bool present = false;
    long output = readBits(task, m_layout.outputKey, present);
    if (present)
    {
        // Named wins over last, and a value with neither bit means all: 9 (8 + 1) checks named, 5
        // (4 + 1) checks last and 3 (2 + 1) checks all.
        int chosen = (output & e_named) ? m_layout.named : (output & e_last) ? m_layout.last : m_layout.all;
        CheckRadioButton(m_layout.all, m_layout.named, chosen);
    }
    CheckDlgButton(m_layout.allow1, (output & e_userMayChange) ? BST_CHECKED : BST_UNCHECKED);

    _variant_t name;
    if ((output & e_named) && gbGetTaskValue(task, m_layout.namedKey, &name))
    {
        name.ChangeType(VT_BSTR);
        SetDlgItemText(m_layout.nameEdit, name.bstrVal);
    }

    long file = readBits(task, m_layout.fileKey, present);
    if (present)
    {
        // The file value has its own meaning for the same bits: 2 is e_oneFile here but e_all in
        // the output value, and 4 is e_perFile here but e_last there.
        CheckRadioButton(m_layout.perFile, m_layout.oneFile, (file & e_oneFile) ? m_layout.oneFile : m_layout.perFile);
        mvLoadFileExtras(file);
    }
    CheckDlgButton(m_layout.allow2, (file & e_userMayChange) ? BST_CHECKED : BST_UNCHECKED);

    // This has to come before OnSelectionChanged, because it sets m_multiOffered, which
    // mvApplyFormat tests at launch to decide whether group 2 may show.
    if (mbLaunchMode())
        mvHideUnofferedChoices(output, file);
    OnSelectionChanged();
}

// At launch only the choices the administrator left open stay; the pane shrinks by what went.
void OutputChoicePane::mvHideUnofferedChoices(long output, long file)
{
    mbShowCtrl(m_layout.allow1, FALSE);
    mbShowCtrl(m_layout.allow2, FALSE);
    int shrink = 0;
    if (!(output & e_userMayChange))
    {
        // The result is negative when group 1 lies above group 2. With tops at 10 and 90 it is
        // -80: group 2 moves up 80 into the place of group 1, and if it stays, the window loses 80
        // plus the fixed 5 below.
        shrink = moGetCtrlPos(m_layout.group1Box).top - moGetCtrlPos(m_layout.group2Box).top;
        mvMoveGroup(2, 0, shrink);
        mvMoveMultiExtras(shrink);
        mvShowGroup(1, SW_HIDE);
    }
    else
    {
        m_firstOffered = true;
    }
    if (!(file & e_userMayChange))
    {
        mvShowGroup(2, SW_HIDE);
        shrink = moGetCtrlPos(m_layout.group1Box).bottom - moGetCtrlPos(m_layout.group2Box).bottom;
    }
    else
    {
        m_multiOffered = true;
    }
    if (shrink == 0)
        return;
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() - 5 + shrink,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OutputChoicePane::mvSaveToTask(IUnknown *task)
{
    long output = mbChecked(m_layout.named) ? e_named : mbChecked(m_layout.all) ? e_all : e_last;
    if (mbChecked(m_layout.allow1))
        output |= e_userMayChange;
    gvSetTaskValue(task, m_layout.outputKey, _variant_t(output));
    // The name is written only for the named choice; otherwise the task's stored name is left
    // untouched.
    if (output & e_named)
    {
        CString name;
        GetDlgItemText(m_layout.nameEdit, name);
        gvSetTaskValue(task, m_layout.namedKey, _variant_t(name.GetString()));
    }
    long file = e_perFile;
    // With last chosen, or a format without the multi-output choice, the file value is plain
    // e_perFile without the pane's extra bits: 4, or 5 when allow2 is ticked.
    if (!(output & e_last) && mbShowsMulti(m_format))
    {
        if (mbChecked(m_layout.oneFile))
            file = e_oneFile;
        file |= mlFileExtras();
    }
    if (mbChecked(m_layout.allow2))
        file |= e_userMayChange;
    gvSetTaskValue(task, m_layout.fileKey, _variant_t(file));
}
