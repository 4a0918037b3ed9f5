/*
 * Handles path fields whose only token is the vault root: it registers the token, inserts it from
 * a popup menu, expands it for the example line and puts it back in place of a typed root.
 * gvFollowVaultPathField builds the example first and then rewrites the field, and shows a raised
 * vault error in the example's place.
 */
#include "VaultPathPatterns.h"
#include "HarnockStrings.h"
#include <comdef.h>
#include <VaultErrorTexts.h>

namespace
{
const wchar_t kVaultPathToken[] = L"<VaultPath>";
}

CString gsExpandVaultPathExample(Blob &pattern, IZemVault5 *vault)
{
    if (!vault)
        _com_issue_error(E_POINTER);
    _bstr_t root;
    HRESULT hr = vault->QueryRootPath(root.GetAddress());
    if (FAILED(hr))
        _com_issue_error(hr);
    CString text(pattern.moGetText().c_str());
    text.Replace(kVaultPathToken, static_cast<const wchar_t *>(root) ? static_cast<const wchar_t *>(root) : L"");
    return gsHarnockText(123, L"Example") + L": " + text;
}

void gvReplaceVaultRootPrefix(Blob &pattern, IZemVault5 *vault)
{
    _bstr_t root;
    // Without a root there is nothing to compare, so the field is left alone and no error is
    // raised.
    if (!vault || FAILED(vault->QueryRootPath(root.GetAddress())) || root.length() == 0)
        return;
    std::wstring text = pattern.moGetText();
    if (text.size() < root.length() || _wcsnicmp(text.c_str(), root, root.length()) != 0)
        return;
    // With the root C:\Vault, "c:\vault\Themes" becomes "<VaultPath>\Themes", as the comparison
    // ignores case. Should this report another change, the text no longer starts with the root and
    // the nested call returns early.
    pattern.mvSetText((kVaultPathToken + text.substr(root.length())).c_str());
}

void gvFollowVaultPathField(CWnd *dialog, int exampleId, Blob &pattern, IZemVault5 *vault)
{
    try
    {
        dialog->SetDlgItemText(exampleId, gsExpandVaultPathExample(pattern, vault));
        gvReplaceVaultRootPrefix(pattern, vault);
    }
    catch (const _com_error &e)
    {
        dialog->SetDlgItemText(exampleId, static_cast<const wchar_t *>(goGetErrorMessage(e.Error())));
    }
}

void gvAddVaultPathPattern(Blob &pattern, BlobCallback *owner)
{
    pattern.mvAddPattern(kVaultPathToken, FALSE, gsHarnockText(27, L"Vault Root Folder Path"), nullptr, nullptr);
    pattern.mvRegisterCallback(owner);
}

void gvInsertVaultPathFromMenu(CWnd *owner, int buttonId, Blob &pattern)
{
    const UINT vaultPathCommand = 1;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, vaultPathCommand, gsHarnockText(27, L"Vault Root Folder Path"));
    CRect button;
    owner->GetDlgItem(buttonId)->GetWindowRect(&button);
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed, so
    // the command id must not be 0.
    if (menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, button.left, button.top, owner) ==
        vaultPathCommand)
        pattern.mroGetCtrl().ReplaceSel(kVaultPathToken, TRUE);
}
