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
bool IsFinished(long status)
{
    return status == 7 || status == 8 || status == 9;
}

// The instance's selection list from the launch's items, without fetching anything.
HRESULT WriteSelectionList(IZemVault5 *vault, IZemTaskInstance *instance, SAFEARRAY *items)
{
    return glCallGuarded([&] {
        ZemManager manager;
        ZemManager::FileList files;
        manager.mvGetFiles(vault, instance, items, files, false);
        return manager.mlWriteFileList(instance, 0, &files);
    });
}

// What kinds of files a launch converts: native assemblies, native parts, anything else.
unsigned long SourceKindOf(const ZemManager::File &file)
{
    int dot = file.path.ReverseFind(L'.');
    CString extension = dot < 0 ? CString() : file.path.Mid(dot + 1);
    if (file.nativeCad && extension.CompareNoCase(L"kdxasm") == 0)
        return e_sourceAssembly;
    if (file.nativeCad && extension.CompareNoCase(L"kdxprt") == 0)
        return e_sourcePart;
    return e_sourceOther;
}

// The selection list written and the page loaded for the kinds of the selected files.
HRESULT LoadLaunchPage(CConversionSettingsPageDlg &page, IZemVault5 *vault, IZemTaskInstance *instance,
                       SAFEARRAY *items)
{
    return glCallGuarded([&] {
        ZemManager manager;
        ZemManager::FileList files;
        manager.mvGetFiles(vault, instance, items, files, false);
        HRESULT hr = manager.mlWriteFileList(instance, 0, &files);
        if (FAILED(hr))
            return hr;
        unsigned long kinds = 0;
        for (const ZemManager::FilePtr &file : files)
            kinds |= SourceKindOf(*file);
        page.mlLoadFromTask(instance, kinds);
        return S_OK;
    });
}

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
    ATL::CComPtr<IZemTaskInstance> instance;
    HRESULT hr = command->mpoExtra->QueryInterface(&instance);
    if (FAILED(hr))
        return hr;
    unsigned long taskType = 0;
    if (FAILED(hr = mlLoadTaskType(instance, true, &taskType)))
        return hr;
    ATL::CComBSTR name;
    if (FAILED(hr = instance->ReadTaskName(&name)))
        return hr;
    HarnockStringScope strings;
    HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(command->mlParentWnd));
    CSelectionDlg selection(vault, CString(name.m_str), CWnd::FromHandle(parent));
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
        m_pages.pOutputFileDetails.reset(); // it borrows the conversion settings page replaced here
        m_pages.pConversionSettings = std::make_unique<CConversionSettingsPageDlg>(
            extended, instance, CConversionSettingsPageDlg::e_launchMode, CWnd::FromHandle(parent));
        CConversionSettingsPageDlg &page = *m_pages.pConversionSettings;
        if (!page.Create(CConversionSettingsPageDlg::IDD, CWnd::FromHandle(parent)))
            return E_FAIL;
        if (FAILED(hr = LoadLaunchPage(page, vault, instance, *items)))
            return hr;
        if (page.mbNeedsLaunchPrompt()) {
            SysFreeString(command->mbsButtonText);
            command->mbsButtonText = SysAllocString(gsHarnockText(19, L"Conversion Settings"));
            // The record only points at its objects: the add-in lives as long as the vault shows the page.
            command->mpoExtra = static_cast<IDispatch *>(static_cast<IHarnock *>(this));
            command->mlParentWnd = static_cast<long>(reinterpret_cast<LONG_PTR>(page.GetSafeHwnd()));
        }
    }
    if (taskType == e_taskPrint && command->mhCancel == 0) {
        ATL::CComVariant show;
        if (FAILED(hr = instance->ReadInstanceValue(ATL::CComBSTR(TaskValue::ShowPrintDialog), &show)))
            return hr;
        bool shown = hr == S_FALSE || (SUCCEEDED(show.ChangeType(VT_I2)) && show.iVal != 0);
        if (!gbRunPrintDialog(vault, command, items, shown))
            command->mhCancel = -1;
    }
    if (command->mhCancel == 0 && FAILED(hr = WriteSelectionList(vault, instance, *items)))
        return hr;
    return S_OK;
}

HRESULT CHarnock::OnSaveLaunchPage(IZemVault5 *, ZemCmd *command)
{
    if (!command->mbsButtonText || wcscmp(command->mbsButtonText, L"OK") != 0)
        return S_OK;
    ATL::CComPtr<IZemTaskInstance> instance = goQueryTaskObject<IZemTaskInstance>(command->mpoExtra);
    if (m_taskType != e_taskConvert || !m_pages.pConversionSettings)
        return S_OK;
    HarnockStringScope strings;
    return m_pages.pConversionSettings->mlSaveToTask(instance);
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
    m_pages.pFileDetails = std::make_unique<CFileDetailsPageDlg>(extended, instance, taskType, finished);
    HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(command->mlParentWnd));
    if (!m_pages.pFileDetails->Create(CFileDetailsPageDlg::IDD, CWnd::FromHandle(parent)))
        return E_FAIL;
    CString caption = !finished ? gsHarnockText(115, L"Selected Files")
        : taskType == e_taskConvert ? gsHarnockText(113, L"Converted Files")
        : taskType == e_taskPrint ? gsHarnockText(114, L"Printed Files")
                                  : gsHarnockText(115, L"Selected Files");
    SysFreeString(command->mbsButtonText);
    command->mbsButtonText = SysAllocString(caption);
    // The record only points at its objects: the add-in lives as long as the vault shows the page.
    command->mpoExtra = static_cast<IDispatch *>(static_cast<IHarnock *>(this));
    command->mlParentWnd = static_cast<long>(reinterpret_cast<LONG_PTR>(m_pages.pFileDetails->GetSafeHwnd()));
    return S_OK;
}
