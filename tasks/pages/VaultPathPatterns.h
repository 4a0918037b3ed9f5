#pragma once
// Path fields that may begin with the token "<VaultPath>" for the vault's root folder: their example
// line, and turning a typed root folder into the token.
#include <afxstr.h>
#include <Blob.h>
#include <ZemVault.h>

// "Example: " and the field's text with every "<VaultPath>" replaced by the vault's root folder.
// Raises _com_error E_POINTER without a vault, or the failure of reading the root.
CString gsExpandVaultPathExample(Blob &pattern, IZemVault5 *vault);

// When the field's text begins with the vault's root folder (in any case), that beginning becomes
// "<VaultPath>"; the root anywhere else stays. Does nothing when the vault cannot tell its root.
void gvReplaceVaultRootPrefix(Blob &pattern, IZemVault5 *vault);
