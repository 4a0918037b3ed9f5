/*
 * Fits the shared output-choice pane to drawing sheets through a layout table and overridden
 * hooks. The multi-sheet allow-change box moves between its own place, m_allowHome, and that of
 * the paper-space box, so mvRememberLayout has to record the home before mvArrangeMulti or
 * mvMoveMultiExtras uses it. The paper-space choice is loaded and returned as the e_paperSpace bit
 * of the file value.
 */
#include "CSheetsTemplateDlg.h"

namespace
{
const OutputChoicePane::Layout kSheetsLayout = {
    IDD_SHEETS_TEMPLATE,    L"SheetsTemplateDlg",  IDC_SHEETS_GROUP,      IDC_SHEETS_ALL,
    IDC_SHEETS_LAST,        IDC_SHEETS_NAMED,      IDC_SHEETS_NAMED_EDIT, IDC_SHEETS_ALLOW,
    IDC_SHEETS_MULTI_GROUP, IDC_SHEETS_PER_FILE,   IDC_SHEETS_ONE_FILE,   IDC_SHEETS_MULTI_ALLOW,
    L"OutputSheets",        L"NamedSheet",         L"FileSheets",
};
}

IMPLEMENT_DYNAMIC(CSheetsTemplateDlg, OutputChoicePane)

BEGIN_MESSAGE_MAP(CSheetsTemplateDlg, OutputChoicePane)
    ON_BN_CLICKED(IDC_SHEETS_ALL, &CSheetsTemplateDlg::OnSelectionChanged)
    ON_BN_CLICKED(IDC_SHEETS_LAST, &CSheetsTemplateDlg::OnSelectionChanged)
    ON_BN_CLICKED(IDC_SHEETS_NAMED, &CSheetsTemplateDlg::OnSelectionChanged)
END_MESSAGE_MAP()

CSheetsTemplateDlg::CSheetsTemplateDlg(BYTE mode, CWnd *parent) : OutputChoicePane(kSheetsLayout, mode, parent)
{
}

bool CSheetsTemplateDlg::mbShowsMulti(long format) const
{
    return format == 0 || format == 5 || format == 8 || format == 9 || format == 10;
}

// DXF and DWG only.
bool CSheetsTemplateDlg::mbHasPaperSpace() const
{
    return mlFormat() == 8 || mlFormat() == 9;
}

void CSheetsTemplateDlg::mvRememberLayout()
{
    m_allowHome = moGetCtrlPos(IDC_SHEETS_MULTI_ALLOW);
}

// The allow-change box takes the paper-space box's place whenever that box is not offered.
void CSheetsTemplateDlg::mvArrangeMulti(bool fromSelection)
{
    bool last = mbChecked(IDC_SHEETS_LAST);
    if (last)
    {
        // With only the last sheet chosen, the boxes are rearranged just for a selection change;
        // otherwise they stay as they are.
        if (fromSelection)
        {
            mvSetCtrlPos(IDC_SHEETS_MULTI_ALLOW, moGetCtrlPos(IDC_SHEETS_PAPER_SPACE));
            mbShowCtrl(IDC_SHEETS_PAPER_SPACE, FALSE);
        }
        return;
    }
    // Format 8 or 9 sends the box home. With another format it moves only when no selection change
    // caused the call.
    if (mbHasPaperSpace())
        mvSetCtrlPos(IDC_SHEETS_MULTI_ALLOW, m_allowHome);
    else if (!fromSelection)
        mvSetCtrlPos(IDC_SHEETS_MULTI_ALLOW, moGetCtrlPos(IDC_SHEETS_PAPER_SPACE));
    if (mbHasPaperSpace() || !fromSelection)
        mbShowCtrl(IDC_SHEETS_PAPER_SPACE, mbHasPaperSpace());
}

void CSheetsTemplateDlg::mvHideMultiExtras()
{
    mbShowCtrl(IDC_SHEETS_PAPER_SPACE, FALSE);
}

// The paper-space box and the allow-change box's home stand in the multi-sheet group's frame.
void CSheetsTemplateDlg::mvMoveMultiExtras(int dy)
{
    CRect box = moGetCtrlPos(IDC_SHEETS_PAPER_SPACE);
    box.OffsetRect(0, dy);
    mvSetCtrlPos(IDC_SHEETS_PAPER_SPACE, box);
    // The stored home has to move as well, or the next mvArrangeMulti would put the box back at
    // its old height.
    m_allowHome.OffsetRect(0, dy);
}

void CSheetsTemplateDlg::mvLoadFileExtras(long file)
{
    if (file & e_paperSpace)
        CheckDlgButton(IDC_SHEETS_PAPER_SPACE, BST_CHECKED);
}

long CSheetsTemplateDlg::mlFileExtras() const
{
    // A tick left over from format 8 or 9 does not count once another format is set.
    return mbHasPaperSpace() && mbChecked(IDC_SHEETS_PAPER_SPACE) ? e_paperSpace : 0;
}
