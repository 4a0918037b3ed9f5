#pragma once
// What the pages with output path fields share: the built-in tokens of a pattern field, the
// vault's card-variable names under a grouped "Variables" menu, and the example line under a field.
#include <afxcoll.h>
#include <afxstr.h>
#include <Blob.h>
#include <ZemVault.h>
#include <map>

// Registers the ten tokens of the source file ("<Filename>", "<Path>", ...) under their labels.
void gvAddPathTokens(Blob &pattern);

// Empties the list and fills it with the vault's card-variable names, in the vault's order.
// Raises _com_error: E_POINTER without a vault or its variable manager, or a failed call.
void gvGetVaultVariableNames(IZemVault5 *vault, CStringList &names);

// Registers every name as the pattern "%name%" under "Variables", inside its group's submenu.
void gvAddVariablesMenu(Blob &pattern, CStringList &names);

// "Example: " and the pattern with sample values in place of the tokens, followed by the extension
// of the selected output format (none selected: formatText null). Raises _com_error E_POINTER
// without a vault.
CString gsExpandPathExample(Blob &pattern, IZemVault5 *vault, long formatCode, const CString *formatText);

// Groups a list of names into menus by first letter: consecutive names of one letter form a run,
// and a letter whose (last) run has several names gets the title "Abc - Xyz" for all its names.
class VarMenuHelper
{
public:
    explicit VarMenuHelper(CStringList &names);
    ~VarMenuHelper() = default;
    VarMenuHelper(const VarMenuHelper &) = delete;
    VarMenuHelper &operator=(const VarMenuHelper &) = delete;

    // The name at the position (advanced to the next) and its menu path: "title\name" or the name.
    void msNextItem(POSITION &position, CString &name, CString &path) const;

private:
    CStringList *m_names;
    CMap<wchar_t, wchar_t, CString, const CString &> m_titles;
};
