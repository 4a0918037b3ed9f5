// Hooks 40 and 41: the set-up pages of a task, created for the vault's set-up dialog and saved
// when its OK is pressed, with the task's explorer menu command.
#include "CHarnock.h"
#include "ComBoundary.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"
#include "TaskValues.h"
#include "VaultRecords.h"

namespace
{
constexpr long kPrepareSetupFlags = 23;
constexpr long kMenuCommandFlags = 0x4001;

// A page and its caption wait here until the number of pages is known, because the record array is
// sized in one step. The pointer is borrowed: m_pages owns the dialogs.
struct PageCaption
{
    CWnd *pPage;
    CString sCaption;
};

HWND WindowOf(long handle)
{
    // Going through LONG_PTR widens the 32-bit value to pointer size on 64-bit Windows, where
    // window handles still fit in 32 bits.
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle));
}

void SetButtonText(ZemCmd *command, const CString &text)
{
    // The command owns its string, so the old one is freed before the pointer is replaced;
    // SysFreeString accepts null.
    SysFreeString(command->mbsButtonText);
    command->mbsButtonText = SysAllocString(text);
}

// The slot takes ownership before the window is created, so a page whose Create fails still
// belongs to m_pages when the error is thrown. The returned pointer is valid only until the slot
// is reset.
template <class Page>
Page *CreatePage(std::unique_ptr<Page> &slot, std::unique_ptr<Page> page, UINT templateId, HWND parent)
{
    slot = std::move(page);
    if (!slot->Create(templateId, CWnd::FromHandle(parent)))
        _com_issue_error(E_FAIL);
    return slot.get();
}

// A new array of vault records; it belongs to the vault once handed over.
template <class Record>
SAFEARRAY *NewRecordArray(ULONG count, Record **data)
{
    SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, 0, count, gpGetVaultRecordInfo(SafeArrElement<Record>::recordGuid));
    if (!array)
        _com_issue_error(E_OUTOFMEMORY);
    // The array stays locked on return. Callers fill the records through data and must call
    // SafeArrayUnaccessData before handing the array over.
    SafeArrayAccessData(array, reinterpret_cast<void **>(data));
    return array;
}
} // namespace

// Pages are collected in a local list and copied to the record array at the end. The menu command
// page comes first for every type; a convert task adds three more and so publishes four records, a
// print task adds whatever PrintSetupPages holds, and any other type adds the script page.
HRESULT CHarnock::OnCreateSetupPages(IZemVault5 *vault, ZemCmd *command)
{
    ATL::CComPtr<IZemTaskSetup> setup = goQueryTaskObject<IZemTaskSetup>(command->mpoExtra);
    HWND parent = WindowOf(command->mlParentWnd);
    // Checked before the task is prepared or old pages are freed, so a dead parent window changes
    // neither.
    if (!IsWindow(parent))
        return E_INVALIDARG;
    HRESULT hr = setup->PrepareSetup(kPrepareSetupFlags);
    if (FAILED(hr))
        return hr;
    unsigned long taskType = 0;
    if (FAILED(hr = mlLoadTaskType(setup, false, &taskType)))
        return hr;
    // Pages of an earlier dialog go only once the new type has been read. The type is kept because
    // OnSaveSetupPages picks the pages to save by it.
    m_pages.mvFreeSetupPages();
    m_pages.setupTaskType = taskType;
    HarnockStringScope strings;
    std::vector<PageCaption> pages;
    CMenuCommandDlg *menu = CreatePage(m_pages.pMenuCommand, std::make_unique<CMenuCommandDlg>(taskType, nullptr),
                                       CMenuCommandDlg::IDD, parent);
    menu->mlLoadFromTask(setup);
    pages.push_back({menu, gsHarnockText(129, L"Menu Command")});
    if (taskType == e_taskConvert) {
        ATL::CComPtr<IZemVaultEx> extended = goQueryOptional<IZemVaultEx>(vault);
        CConversionSettingsPageDlg *settings = CreatePage(
            m_pages.pConversionSettings,
            std::make_unique<CConversionSettingsPageDlg>(extended, setup, CConversionSettingsPageDlg::e_setupMode, nullptr),
            CConversionSettingsPageDlg::IDD, parent);
        settings->mlLoadFromTask(setup, 0);
        pages.push_back({settings, gsHarnockText(19, L"Conversion Settings")});
        CFileCardPageDlg *card = CreatePage(m_pages.pFileCard, std::make_unique<CFileCardPageDlg>(extended),
                                            CFileCardPageDlg::IDD, parent);
        card->mlLoadFromTask(setup);
        pages.push_back({card, gsHarnockText(20, L"File Card")});
        // This page receives a raw pointer to the conversion settings page, which must therefore
        // be created first and stay alive while this one uses it.
        COutputFileDetailsPageDlg *output = CreatePage(
            m_pages.pOutputFileDetails,
            std::make_unique<COutputFileDetailsPageDlg>(extended, setup, taskType, settings, nullptr),
            COutputFileDetailsPageDlg::IDD, parent);
        output->mlLoadFromTask(setup);
        pages.push_back({output, gsHarnockText(21, L"Output File Details")});
    } else if (taskType == e_taskPrint) {
        m_pages.pPrint = std::make_unique<PrintSetupPages>();
        if (!m_pages.pPrint->mbCreate(CWnd::FromHandle(parent), vault, setup))
            _com_issue_error(E_FAIL);
        for (const PrintSetupPages::Page &page : m_pages.pPrint->moPages())
            pages.push_back({page.pDialog, page.sCaption});
    } else {
        // Here the task is loaded before the window exists, the reverse of the pages made above.
        auto script = std::make_unique<CScriptPageDlg>(true, e_taskGeneral);
        script->mlLoadFromTask(setup);
        pages.push_back({CreatePage(m_pages.pScript, std::move(script), IDD_SCRIPT_PAGE, parent),
                         gsHarnockText(2, L"Script")});
    }
    SetupPageRecord *records = nullptr;
    SAFEARRAY *array = NewRecordArray(static_cast<ULONG>(pages.size()), &records);
    for (size_t i = 0; i < pages.size(); ++i) {
        records[i].mbsCaption = SysAllocString(pages[i].sCaption);
        records[i].mlPageWnd = static_cast<long>(reinterpret_cast<LONG_PTR>(pages[i].pPage->GetSafeHwnd()));
        // GetUnknown adds no reference, so the record needs its own AddRef to balance the release
        // when the array is destroyed.
        records[i].mpoAddIn = GetUnknown();
        records[i].mpoAddIn->AddRef();
    }
    SafeArrayUnaccessData(array);
    return setup->PublishSetupPages(array);
}

HRESULT CHarnock::OnSaveSetupPages(IZemVault5 *, ZemCmd *command)
{
    // The field brings in the name of the pressed button. The comparison is exact, so null,
    // "Cancel" or "ok" ends here with the task untouched.
    if (!command->mbsButtonText || wcscmp(command->mbsButtonText, L"OK") != 0)
        return S_OK;
    ATL::CComPtr<IZemTaskSetup> setup = goQueryTaskObject<IZemTaskSetup>(command->mpoExtra);
    HarnockStringScope strings;
    // A refused value keeps the dialog open on its page with nothing stored, so that its Cancel
    // leaves the task as it was.
    CString refused;
    if (!m_pages.mbSetupPagesAccept(refused)) {
        command->mhCancel = -1;
        // The reason goes back in the same field that brought in "OK"; a refusal is reported as
        // success with the cancel flag set.
        SetButtonText(command, refused);
        return S_OK;
    }
    if (m_pages.pMenuCommand) {
        // Unlike the pages below, a failure here returns at once, before any other page is
        // written.
        HRESULT hr = m_pages.pMenuCommand->mlSaveToTask(setup);
        if (FAILED(hr))
            return hr;
    }
    // Every page is saved; the first failure goes back to the vault, and the menu command is
    // then not stored, so that no half-saved task is offered on the menu.
    HRESULT failure = S_OK;
    // Keeps only the first failure: if the file card returns E_FAIL and the output page then
    // E_ACCESSDENIED, both were tried and E_FAIL is returned.
    auto save = [&failure](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(failure))
            failure = hr;
    };
    unsigned long taskType = m_pages.setupTaskType;
    if (taskType == e_taskConvert) {
        if (m_pages.pConversionSettings)
            save(m_pages.pConversionSettings->mlSaveToTask(setup));
        if (m_pages.pFileCard)
            save(m_pages.pFileCard->mlSaveToTask(setup));
        if (m_pages.pOutputFileDetails)
            save(m_pages.pOutputFileDetails->mlSaveToTask(setup));
    } else if (taskType == e_taskPrint && m_pages.pPrint) {
        save(m_pages.pPrint->mlSave(setup, refused));
    } else if (taskType != e_taskPrint && m_pages.pScript) {
        // The type is tested again so that a print task without print pages does not fall through
        // to the script page.
        save(m_pages.pScript->mlSaveToTask(setup));
    }
    if (FAILED(failure))
        return failure;
    return mlSaveMenuCommand(setup, taskType);
}

// Hands over one record when the page's display flag is 1, otherwise an empty array, so the task
// is told in both cases.
HRESULT CHarnock::mlSaveMenuCommand(IZemTaskSetup *setup, unsigned long taskType)
{
    bool shown = m_pages.pMenuCommand && m_pages.pMenuCommand->miGetDisplayFlag() == 1;
    TaskMenuCommandRecord *record = nullptr;
    SAFEARRAY *array = NewRecordArray(shown ? 1 : 0, &record);
    if (shown) {
        CString text = m_pages.pMenuCommand->moGetMenuText();
        if (text.IsEmpty())
            text = gsHarnockText(138, L"Execute Script");
        // The ID is the task type, so tasks of one type share the same number.
        record->mlCmdID = static_cast<long>(taskType);
        record->mbsMenuText = SysAllocString(text);
        record->mlFlags = kMenuCommandFlags;
        record->mbsStatusText = SysAllocString(m_pages.pMenuCommand->moGetStatusText());
    }
    SafeArrayUnaccessData(array);
    return setup->StoreMenuCommands(array);
}
