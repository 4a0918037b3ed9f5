// Hooks 44, 45 and 42: a task's launch (the selection, the print dialog, the instance's selection
// list) with the launch page's save, and the page of an instance's files.
#include "CHarnock.h"
#include "CSelectionDlg.h"
#include "ComBoundary.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"
#include "PrintUIDlg.h"
#include "TaskValues.h"
#include "ZemManager.h"

namespace
{
// Any status but these three makes OnShowInstanceFiles caption its page "Selected Files", whatever
// the task type.
bool IsFinished(long status)
{
    return status == 7 || status == 8 || status == 9;
}

// What kinds of files a launch converts: native assemblies, native parts, anything else.
unsigned long SourceKindOf(const ZemManager::File &file)
{
    // "Frame.KDXASM" gives "KDXASM", which matches in any case. A path without a dot gives an
    // empty extension and ends as e_sourceOther, as does a matching extension on a file not marked
    // nativeCad.
    int dot = file.path.ReverseFind(L'.');
    CString extension = dot < 0 ? CString() : file.path.Mid(dot + 1);
    if (file.nativeCad && extension.CompareNoCase(L"kdxasm") == 0)
        return e_sourceAssembly;
    if (file.nativeCad && extension.CompareNoCase(L"kdxprt") == 0)
        return e_sourcePart;
    return e_sourceOther;
}

// The instance's selection list from the launch's items, without fetching anything; with the
// kinds of the files it lists.
HRESULT WriteSelectionList(IZemVault5 *vault, IZemTaskInstance *instance, SAFEARRAY *items, unsigned long &sourceKinds)
{
    return glCallGuarded([&] {
        // A local manager, not m_zemManager: listing a launch's files leaves the state of the
        // add-in's run alone.
        ZemManager manager;
        ZemManager::FileList files;
        manager.mvGetFiles(vault, instance, items, files, false);
        // The kinds are combined as flags: a launch with an assembly and a part reports both, an
        // empty list reports 0.
        sourceKinds = 0;
        for (const ZemManager::FilePtr &file : files)
            sourceKinds |= SourceKindOf(*file);
        return manager.mlWriteFileList(instance, 0, &files);
    });
}

// The vault shows the page under the caption; the record only points at its objects: the add-in
// lives as long as the vault shows the page.
void HandBackPage(ZemCmd *command, const CString &caption, CWnd &page, IDispatch *addIn)
{
    // The record owns its button text, so the old string is freed before it is replaced;
    // SysFreeString accepts null.
    SysFreeString(command->mbsButtonText);
    command->mbsButtonText = SysAllocString(caption);
    command->mpoExtra = addIn;
    // Window handles have only 32 significant bits, so one fits a long in a 64-bit process too.
    command->mlParentWnd = static_cast<long>(reinterpret_cast<LONG_PTR>(page.GetSafeHwnd()));
}

// Both bounds are inclusive: 0 and 2 give 3 items. An empty array has its upper bound one below
// the lower and gives 0, as do a missing array and unreadable bounds.
long ItemCount(SAFEARRAY *items)
{
    long lower = 0, upper = -1;
    if (!items || FAILED(SafeArrayGetLBound(items, 1, &lower)) || FAILED(SafeArrayGetUBound(items, 1, &upper)))
        return 0;
    return upper - lower + 1;
}
} // namespace

HRESULT CHarnock::OnPrepareLaunch(IZemVault5 *vault, ZemCmd *command, SAFEARRAY **items)
{
    if (!vault || !command->mpoExtra)
        return E_POINTER;
    // Fetched before HandBackPage points mpoExtra at the add-in; from then on the record no longer
    // leads to the instance.
    ATL::CComPtr<IZemTaskInstance> instance;
    HRESULT hr = command->mpoExtra->QueryInterface(&instance);
    if (FAILED(hr))
        return hr;
    // The page of an earlier launch is never saved into this one.
    m_pages.pLaunchSettings.reset();
    unsigned long taskType = 0;
    if (FAILED(hr = mlLoadTaskType(instance, true, &taskType)))
        return hr;
    ATL::CComBSTR name;
    if (FAILED(hr = instance->ReadTaskName(&name)))
        return hr;
    HarnockStringScope strings;
    HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(command->mlParentWnd));
    CSelectionDlg selection(vault, CString(name.m_str), CWnd::FromHandle(parent));
    // The user is asked only when the launch brings no items. The choice goes into the caller's
    // array, which the steps below read. mhCancel carries the outcome: 0 goes on, -1 makes every
    // later step skip itself.
    if (ItemCount(*items) == 0) {
        if (selection.DoModal() == IDOK) {
            if (FAILED(hr = selection.mlGetSelection(items)))
                return hr;
            command->mhCancel = 0;
        } else {
            command->mhCancel = -1;
        }
    }
    if (taskType == e_taskConvert && command->mhCancel == 0) {
        ATL::CComPtr<IZemVaultEx> extended = goQueryOptional<IZemVaultEx>(vault);
        // Kept in m_pages, not in a local: the page must outlive this call, because
        // OnSaveLaunchPage reads it when its button event comes.
        m_pages.pLaunchSettings = std::make_unique<CConversionSettingsPageDlg>(
            extended, instance, CConversionSettingsPageDlg::e_launchMode, CWnd::FromHandle(parent));
        CConversionSettingsPageDlg &page = *m_pages.pLaunchSettings;
        if (!page.Create(CConversionSettingsPageDlg::IDD, CWnd::FromHandle(parent)))
            return E_FAIL;
        unsigned long sourceKinds = 0;
        // The list is written before the page is loaded, since the source kinds found on the way
        // are what mlLoadFromTask needs.
        if (FAILED(hr = WriteSelectionList(vault, instance, *items, sourceKinds)))
            return hr;
        page.mlLoadFromTask(instance, sourceKinds);
        if (page.mbNeedsLaunchPrompt())
            HandBackPage(command, gsHarnockText(19, L"Conversion Settings"), page, static_cast<IHarnock *>(this));
    }
    if (taskType == e_taskPrint && command->mhCancel == 0) {
        ATL::CComVariant show;
        if (FAILED(hr = instance->ReadInstanceValue(ATL::CComBSTR(TaskValue::ShowPrintDialog), &show)))
            return hr;
        // A task without the value shows the dialog; a value that cannot be read as a boolean does
        // not. The function below is called either way and can still cancel the launch.
        bool shown = hr == S_FALSE || (SUCCEEDED(show.ChangeType(VT_BOOL)) && show.boolVal != VARIANT_FALSE);
        if (!gbRunPrintDialog(vault, command, items, shown))
            command->mhCancel = -1;
    }
    unsigned long sourceKinds = 0;
    // General and print tasks get their selection list only here. For a print task this must
    // follow the print dialog, which receives the items by address. A cancelled launch writes no
    // list.
    if (command->mhCancel == 0 && FAILED(hr = WriteSelectionList(vault, instance, *items, sourceKinds)))
        return hr;
    // A cancelled launch also returns S_OK: the vault learns of it from mhCancel, not from the
    // result.
    return S_OK;
}

HRESULT CHarnock::OnSaveLaunchPage(IZemVault5 *, ZemCmd *command)
{
    // The comparison is exact, so any other button, or none, leaves the task's settings as they
    // were.
    if (!command->mbsButtonText || wcscmp(command->mbsButtonText, L"OK") != 0)
        return S_OK;
    ATL::CComPtr<IZemTaskInstance> instance = goQueryTaskObject<IZemTaskInstance>(command->mpoExtra);
    // There is no page after the launch of a print or general task, as OnPrepareLaunch drops the
    // old one and creates a new one only for convert tasks.
    if (!m_pages.pLaunchSettings)
        return S_OK;
    HarnockStringScope strings;
    return m_pages.pLaunchSettings->mlSaveToTask(instance);
}

HRESULT CHarnock::OnShowInstanceFiles(IZemVault5 *vault, ZemCmd *command)
{
    if (!command->mpoExtra)
        return E_POINTER;
    ATL::CComPtr<IZemTaskInstance> instance;
    HRESULT hr = command->mpoExtra->QueryInterface(&instance);
    if (FAILED(hr))
        return hr;
    long status = 0;
    if (FAILED(hr = instance->ReadInstanceStatus(&status)))
        return hr;
    bool finished = IsFinished(status);
    unsigned long taskType = 0;
    if (FAILED(hr = mlLoadTaskType(instance, true, &taskType)))
        return hr;
    HarnockStringScope strings;
    ATL::CComPtr<IZemVaultEx> extended = goQueryOptional<IZemVaultEx>(vault);
    // Replacing the pointer destroys the page of the instance shown before.
    m_pages.pFileDetails = std::make_unique<CFileDetailsPageDlg>(extended, instance, taskType, finished);
    HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(command->mlParentWnd));
    if (!m_pages.pFileDetails->Create(CFileDetailsPageDlg::IDD, CWnd::FromHandle(parent)))
        return E_FAIL;
    // A finished convert task shows "Converted Files" and a finished print task "Printed Files"; a
    // finished general task keeps "Selected Files", as an unfinished task of any type does.
    CString caption = !finished ? gsHarnockText(115, L"Selected Files")
        : taskType == e_taskConvert ? gsHarnockText(113, L"Converted Files")
        : taskType == e_taskPrint ? gsHarnockText(114, L"Printed Files")
                                  : gsHarnockText(115, L"Selected Files");
    HandBackPage(command, caption, *m_pages.pFileDetails, static_cast<IHarnock *>(this));
    return S_OK;
}
