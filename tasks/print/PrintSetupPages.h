#pragma once
// The four set-up pages of a print task, as the set-up hooks create, load and save them: printer,
// paper size, margins and files, in this order.
#include <memory>
#include "CFilesDlg.h"
#include "CMarginsDlg.h"
#include "CPaperSizeDlg.h"
#include "CPrinterDlg.h"

class PrintSetupPages
{
public:
    struct Page
    {
        CDialog *pDialog;
        CString sCaption;
    };

    // Creates each page as a child of the parent and loads it from the set-up object; the loads'
    // results are not examined. False when a page's window could not be created.
    bool mbCreate(CWnd *pParent, IZemVault *pVault, IZemTaskSetup *pSetup);
    // The pages in order with their captions.
    std::vector<Page> moPages() const;
    // False with the caption of the first page whose exchange fails (the set-up dialog stays open
    // on it).
    bool mbAccept(CString &sRefusedCaption);
    // 1 when a page refuses (as mbAccept); otherwise every page is saved and the answer is the
    // first failing save, or S_OK.
    HRESULT mlSave(IZemTaskSetup *pSetup, CString &sRefusedCaption);

private:
    std::unique_ptr<CPrinterDlg> m_pPrinter;
    std::unique_ptr<CPaperSizeDlg> m_pPaperSize;
    std::unique_ptr<CMarginsDlg> m_pMargins;
    std::unique_ptr<CFilesDlg> m_pFiles;
};
