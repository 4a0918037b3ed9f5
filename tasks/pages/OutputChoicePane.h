#pragma once
// What the configuration and sheet panes share: a choice of which configurations (sheets) a
// conversion outputs, a choice of whether each gets its own file, and an allow-change box for
// each, stored as two bit-set task values and a name. At launch, a choice the user may not change
// is hidden and the pane shrinks.
#include <afxwin.h>
#include <Lexmund.h>

class OutputChoicePane : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(OutputChoicePane)
public:
    // Control ids and value names of one pane.
    struct Layout
    {
        UINT templateId;
        const wchar_t *layoutKey;
        int group1Box, all, last, named, nameEdit, allow1;
        int group2Box, perFile, oneFile, allow2;
        const wchar_t *outputKey, *namedKey, *fileKey;
    };

    // Bits of the output and file values.
    enum : long
    {
        e_userMayChange = 1,
        e_all = 2,
        e_oneFile = 2,
        e_last = 4,
        e_perFile = 4,
        e_named = 8,
        e_paperSpace = 8,
    };

    OutputChoicePane(const Layout &layout, BYTE mode, CWnd *parent);
    ~OutputChoicePane() override;

    void mvSetFormat(long format);
    // Raise _com_error when a value cannot be read, written or converted.
    void mvLoadFromTask(IUnknown *task);
    void mvSaveToTask(IUnknown *task);
    bool mbUserMayChangeMulti() const { return m_multiOffered; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSelectionChanged();
    DECLARE_MESSAGE_MAP()

    // Whether the format shows the multi-output choice.
    virtual bool mbShowsMulti(long format) const = 0;
    // The pane's own steps after the multi-output group is shown (format and last-active choice
    // known), and its extra bits of the file value.
    virtual void mvRememberLayout() {}
    virtual void mvArrangeMulti(bool fromSelection) { (void)fromSelection; }
    virtual void mvHideMultiExtras() {}
    // The pane's own controls of the multi-output choice outside its group follow the group.
    virtual void mvMoveMultiExtras(int dy) { (void)dy; }
    virtual void mvLoadFileExtras(long file) { (void)file; }
    virtual long mlFileExtras() const { return 0; }

    bool mbChecked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
    bool mbLaunchMode() const { return m_mode != 0; }
    long mlFormat() const { return m_format; }
    bool mbFirstOffered() const { return m_firstOffered; }

    const Layout &m_layout;

private:
    void mvApplyFormat(bool fromSelection);
    void mvHideUnofferedChoices(long output, long file);

    BYTE m_mode;
    bool m_firstOffered = false;
    bool m_multiOffered = false;
    long m_format = 0;
};
