#pragma once
// Path fields that may begin with the token "<VaultPath>" for the vault's root folder: their example
// line, and turning a typed root folder into the token.
#include <afxwin.h>
#include <Blob.h>
#include <ZemVault.h>

// "Example: " and the field's text with every "<VaultPath>" replaced by the vault's root folder.
// Raises _com_error E_POINTER without a vault, or the failure of reading the root.
CString gsExpandVaultPathExample(Blob &pattern, IZemVault5 *vault);

// When the field's text begins with the vault's root folder (in any case), that beginning becomes
// "<VaultPath>"; the root anywhere else stays. Does nothing when the vault cannot tell its root.
void gvReplaceVaultRootPrefix(Blob &pattern, IZemVault5 *vault);

// What a path field's owner does on every change of its text: the example line into the dialog's
// static, then the root typed at the start turned into the token. A failure shows in the static:
// it must not leave the window procedure that reported the change.
void gvFollowVaultPathField(CWnd *dialog, int exampleId, Blob &pattern, IZemVault5 *vault);

// Offers "<VaultPath>" in the field's insert menu and makes the owner hear of every change.
void gvAddVaultPathPattern(Blob &pattern, BlobCallback *owner);

// The one-item menu at the top-left corner of the field's button: its choice replaces the field's
// selection with "<VaultPath>" (undoable); dismissing it changes nothing.
void gvInsertVaultPathFromMenu(CWnd *owner, int buttonId, Blob &pattern);
