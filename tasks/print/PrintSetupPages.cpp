/*
 * Takes the four pages through creation, check and save as one set. mbCreate must have succeeded
 * before the other methods are used, as they reach into the pages without a test. mlSave first has
 * the pages check their input and saves none of them if one refuses.
 */
#include "PrintSetupPages.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"

bool PrintSetupPages::mbCreate(CWnd *pParent, IZemVault *pVault, IZemTaskSetup *pSetup)
{
    m_pPrinter = std::make_unique<CPrinterDlg>();
    m_pPaperSize = std::make_unique<CPaperSizeDlg>();
    m_pMargins = std::make_unique<CMarginsDlg>();
    m_pFiles = std::make_unique<CFilesDlg>(pVault, pSetup);
    auto createAndLoad = [&](auto &page) {
        if (!page->Create(page->IDD, pParent))
            return false;
        page->mlLoadFromTask(pSetup);
        return true;
    };
    // The chain stops at the first page whose window fails, so the pages after it stay without
    // one.
    return createAndLoad(m_pPrinter) && createAndLoad(m_pPaperSize) && createAndLoad(m_pMargins) &&
        createAndLoad(m_pFiles);
}

std::vector<PrintSetupPages::Page> PrintSetupPages::moPages() const
{
    // The captions are fetched while the add-in's string file is the default, so this object must
    // live until the list is built.
    HarnockStringScope strings;
    return {{m_pPrinter.get(), gsHarnockText(13, L"Printer")},
            {m_pPaperSize.get(), gsHarnockText(14, L"Paper Size, Scale and Orientation")},
            {m_pMargins.get(), gsHarnockText(15, L"Margins")},
            {m_pFiles.get(), gsHarnockText(16, L"Files")}};
}

bool PrintSetupPages::mbAccept(CString &sRefusedCaption)
{
    for (const Page &page : moPages()) {
        if (!page.pDialog->UpdateData(TRUE)) {
            sRefusedCaption = page.sCaption;
            return false;
        }
    }
    return true;
}

HRESULT PrintSetupPages::mlSave(IZemTaskSetup *pSetup, CString &sRefusedCaption)
{
    if (!mbAccept(sRefusedCaption))
        return S_FALSE;
    // Every page is saved, also after one failed; the first failure is the answer.
    HRESULT results[] = {m_pPrinter->mlSaveToTask(pSetup), m_pPaperSize->mlSaveToTask(pSetup),
                         m_pMargins->mlSaveToTask(pSetup), m_pFiles->mlSaveToTask(pSetup)};
    for (HRESULT hr : results)
        if (FAILED(hr))
            return hr;
    return S_OK;
}
