#pragma once
// The "Sheets" pane of the conversion settings page: which sheets of a drawing a conversion
// outputs, whether each gets its own file, and for DXF and DWG whether all sheets go to paper space.
#include "OutputChoicePane.h"
#include <PagesResource.h>

class CSheetsTemplateDlg : public OutputChoicePane
{
    DECLARE_DYNAMIC(CSheetsTemplateDlg)
public:
    enum { IDD = IDD_SHEETS_TEMPLATE };
    CSheetsTemplateDlg(BYTE mode, CWnd *parent);

    bool mbUserMayChangeSheets() const { return mbFirstOffered(); }

protected:
    bool mbShowsMulti(long format) const override;
    void mvRememberLayout() override;
    void mvArrangeMulti(bool fromSelection) override;
    void mvHideMultiExtras() override;
    void mvMoveMultiExtras(int dy) override;
    void mvLoadFileExtras(long file) override;
    long mlFileExtras() const override;
    DECLARE_MESSAGE_MAP()

private:
    bool mbHasPaperSpace() const;

    CRect m_allowHome; // where the allow-change box of the multi choice sits in the template
};
