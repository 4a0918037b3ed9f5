/*
 * Builds a new task's default log folder from a localised text and the task's name, and turns a
 * choice in the vault's folder browser into a local path.
 */
#include "ErrorLogFolder.h"
#include <atlbase.h>
#include "HarnockStrings.h"
#include "VaultErrorTexts.h"

CString gsDefaultErrorLogFolder(IZemTaskSetup *task)
{
    CString folder = L"\\" + gsHarnockText(135, L"Logs") + L"\\";
    ATL::CComBSTR name;
    if (task && SUCCEEDED(task->ReadTaskName(&name)) && name)
        folder += static_cast<const wchar_t *>(name);
    return folder;
}

bool gbBrowseVaultFolder(CWnd *owner, IZemVault *vault, const CString &title, CString &localPath)
{
    ATL::CComPtr<IZemFolder> folder;
    HRESULT hr = vault ? vault->BrowseForFolder(HandleToLong(owner->GetSafeHwnd()), ATL::CComBSTR(title), &folder)
                       : E_POINTER;
    ATL::CComBSTR path;
    // Only S_OK together with a folder counts as a choice; another success code ends quietly with
    // false and leaves localPath as it was.
    if (hr == S_OK && folder)
        hr = folder->FolderLocalPath(&path);
    else if (SUCCEEDED(hr))
        return false;
    if (FAILED(hr)) {
        gvShowErrorMessage(hr);
        return false;
    }
    localPath = path ? path.m_str : L"";
    return true;
}
