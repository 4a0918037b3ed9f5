#pragma once
// What the pages with output path fields share: the built-in tokens of a pattern field, the
// vault's card-variable names under a grouped "Variables" menu, and the example line under a field.
#include <afxcoll.h>
#include <afxstr.h>
#include <afxwin.h>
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
// without a vault, and the vault's failure when it cannot give its root.
CString gsExpandPathExample(Blob &pattern, IZemVault5 *vault, long formatCode, const CString *formatText);

// What an output path field's owner does on every change of its text: the example line into the
// dialog's static, then the vault root typed at the start turned into "<VaultPath>". A failure
// shows in the static: it must not leave the window procedure that reported the change.
void gvFollowOutputPathField(CWnd *dialog, int exampleId, Blob &pattern, IZemVault5 *vault, long formatCode,
                             const CString *formatText);

// The strings in list order joined by ",": nothing after the last, empty for an empty list.
CString gsJoinStringList(const CStringList &strings);

// The vault names whose "%name%" occurs (case-sensitively) in either pattern, in the vault's order,
// put into `used` afresh (a name no longer in the patterns is dropped), joined by gsJoinStringList.
CString gsUsedVariables(const CStringList &vaultNames, const CString &primary, const CString &secondary,
                        CStringList &used);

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
