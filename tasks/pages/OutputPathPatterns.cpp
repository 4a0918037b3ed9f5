/*
 * Equips output path fields with built-in tokens, a grouped menu of the vault's variables and an
 * example line that follows the typed text. The name list that gvGetVaultVariableNames fills has
 * the form gvAddVariablesMenu and gsUsedVariables take, and its order decides both the menu groups
 * and the joined result. Failed vault calls are mostly raised as _com_error;
 * gvFollowOutputPathField turns those of the example into text, as it runs while a change is being
 * reported.
 */
#include "OutputPathPatterns.h"
#include "HarnockStrings.h"
#include "OutputFormatNames.h"
#include "VaultPathPatterns.h"
#include <VaultErrorTexts.h>
#include <atlbase.h>
#include <comdef.h>
#include <DateFormat.h>
#include <SettingsLight.h>
#include <vector>

namespace
{
struct PathToken
{
    const wchar_t *token;
    unsigned stringId;
    const wchar_t *label;
};

// Apart from "<Today>", each token has a sample in gsExpandPathExample under the same spelling; a
// token added only here would stand unexpanded in the example line.
const PathToken kPathTokens[] = {
    {L"<Filename>", 23, L"Source File Name"},
    {L"<Extension>", 24, L"Source File Extension"},
    {L"<Configuration>", 25, L"Configuration Name"},
    {L"<Path>", 26, L"Source Folder Path"},
    {L"<VaultPath>", 27, L"Vault Root Folder Path"},
    {L"<Revision>", 130, L"Source File Revision"},
    {L"<LatestRevision>", 195, L"Source File Latest Revision"},
    {L"<Version>", 131, L"Source File Version"},
    {L"<WorkflowState>", 132, L"Source File Workflow State"},
    {L"<Today>", 133, L"Todays Date"},
};

// The vault's date style, 0 when its settings hold none.
unsigned long dateStyleOf(const wchar_t *vaultName)
{
    SettingsLight settings;
    Registry key;
    DWORD style = 0;
    if (!settings.mbOpenVaultKey(vaultName, key, nullptr, FALSE, 0x302) || !key.mbQueryDWord(L"DateFmt", &style))
        return 0;
    return style;
}

// Today in the vault's date style, with "_" for "/", so that it can stand in a file name.
CString todayText(const wchar_t *vaultName)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Clearing the time gives a DATE without a fraction, so the value stands for the day alone.
    now.wHour = now.wMinute = now.wSecond = now.wMilliseconds = 0;
    DATE date = 0;
    SystemTimeToVariantTime(&now, &date);
    Str text;
    gsFormatDate(text, date, dateStyleOf(vaultName), 2);
    CString today(static_cast<const wchar_t *>(text));
    // Only slashes are replaced; a date style with dots or hyphens keeps them.
    today.Replace(L'/', L'_');
    return today;
}

// A prompted format's example shows a PDF.
CString extensionOf(long formatCode, const CString &formatText)
{
    return formatCode == 0 ? CString(L".pdf") : gsFormatExtension(formatText);
}
} // namespace

void gvAddPathTokens(Blob &pattern)
{
    for (const PathToken &token : kPathTokens)
    {
        CString label = gsHarnockText(token.stringId, token.label);
        pattern.mvAddPattern(token.token, FALSE, label, nullptr, label);
    }
}

void gvGetVaultVariableNames(IZemVault5 *vault, CStringList &names)
{
    names.RemoveAll();
    if (!vault)
        _com_issue_error(E_POINTER);
    CComPtr<IUnknown> utility;
    HRESULT hr = vault->OpenUtility(ZemUtil_VariableManager, &utility);
    if (FAILED(hr))
        _com_issue_error(hr);
    CComPtr<IZemVariableManager> variables;
    // A missing utility and one without this interface both end in the E_POINTER raised below,
    // while any other failure keeps its own code.
    hr = utility ? utility->QueryInterface(&variables) : E_NOINTERFACE;
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    if (!variables)
        _com_issue_error(E_POINTER);
    CComPtr<IZemPosition> position;
    hr = variables->FirstVariablePosition(&position);
    if (FAILED(hr))
        _com_issue_error(hr);
    // Only S_FALSE keeps the loop going, so a failure code from PositionIsNull ends it just as the
    // end of the list does, without raising. An error raised inside the loop leaves the names read
    // so far in the list.
    while (position && position->PositionIsNull(nullptr) == S_FALSE)
    {
        CComPtr<IZemVariable> variable;
        hr = variables->NextVariable(position, &variable);
        if (FAILED(hr))
            _com_issue_error(hr);
        if (!variable)
            break;
        CComBSTR name;
        hr = variable->VariableName(&name);
        if (FAILED(hr))
            _com_issue_error(hr);
        names.AddTail(CString(name.m_str));
    }
}

// One pass extends the newest group while the upper-cased first letter repeats. Alpha, author,
// Beta give a group A of two, titled "Alp - aut", and a group B of one, which gets no title. Names
// of one letter have to be adjacent to be counted together. The helper keeps only a pointer to the
// list, so the list has to outlive it.
VarMenuHelper::VarMenuHelper(CStringList &names) : m_names(&names)
{
    struct SubMenu
    {
        wchar_t letter;
        int count;
        CString first, last;
    };
    std::vector<SubMenu> groups;
    for (POSITION position = names.GetHeadPosition(); position;)
    {
        const CString &name = names.GetNext(position);
        wchar_t letter = name.IsEmpty() ? L'\0' : static_cast<wchar_t>(towupper(name[0]));
        if (!groups.empty() && groups.back().letter == letter)
        {
            ++groups.back().count;
            groups.back().last = name;
        }
        else
        {
            groups.push_back({letter, 1, name, name});
        }
    }
    for (const SubMenu &group : groups)
    {
        if (group.count < 2)
            continue;
        CString title;
        title.Format(L"%s - %s", group.first.Left(3), group.last.Left(3));
        m_titles[group.letter] = title;
    }
}

// The position must be non-null and come from the list given to the constructor, since GetNext
// reads the name there before it advances. The letter is formed as in the constructor, or the
// title would not be found.
void VarMenuHelper::msNextItem(POSITION &position, CString &name, CString &path) const
{
    name = m_names->GetNext(position);
    CString title;
    wchar_t letter = name.IsEmpty() ? L'\0' : static_cast<wchar_t>(towupper(name[0]));
    // With the title "Alp - aut", author gets the path "Alp - aut\author", while Beta, whose
    // letter has no title, stays "Beta" directly under the root menu.
    path = m_titles.Lookup(letter, title) ? title + L"\\" + name : name;
}

void gvAddVariablesMenu(Blob &pattern, CStringList &names)
{
    VarMenuHelper groups(names);
    CString root = TSS_internal(3, L"TS", L"VariableMgr", L"Variables");
    for (POSITION position = names.GetHeadPosition(); position;)
    {
        CString name, path;
        groups.msNextItem(position, name, path);
        pattern.mvAddPattern(L"%" + name + L"%", TRUE, name, name, root + L"\\" + path);
    }
}

CString gsExpandPathExample(Blob &pattern, IZemVault5 *vault, long formatCode, const CString *formatText)
{
    if (!vault)
        _com_issue_error(E_POINTER);
    CString text(pattern.moGetText().c_str());
    CString prefix = gsHarnockText(123, L"Example");
    CComBSTR root, vaultName;
    // Without its root the example would show a path that is not there: the line tells why instead.
    HRESULT hr = vault->QueryRootPath(&root);
    if (FAILED(hr))
        _com_issue_error(hr);
    // A failure here is not raised, because the name only serves to look up the date style for
    // "<Today>".
    vault->QueryVaultName(&vaultName);
    const std::pair<const wchar_t *, CString> samples[] = {
        {L"<Path>", CString(root.m_str)}, {L"<Filename>", L"Part"},   {L"<Extension>", L"kdxprt"},
        {L"<Configuration>", L"Default"}, {L"<VaultPath>", CString(root.m_str)}, {L"<Revision>", L"A1"},
        {L"<LatestRevision>", L"A1"},     {L"<Version>", L"1"},       {L"<WorkflowState>", L"Approved"},
    };
    // Replace is case-sensitive, so "<path>" stays as typed, and so do "%name%" variables. With
    // the root C:\Vault, "<Path>\<Filename>_<Revision>" becomes "C:\Vault\Part_A1", and a format
    // code of 0 then adds ".pdf".
    for (const auto &[token, sample] : samples)
        text.Replace(token, sample);
    // The search comes first so that the vault's settings are opened only when the token occurs.
    if (text.Find(L"<Today>") >= 0)
        text.Replace(L"<Today>", todayText(vaultName.m_str ? vaultName.m_str : L""));
    if (!text.IsEmpty() && formatText)
        text += extensionOf(formatCode, *formatText);
    return prefix + L": " + text;
}

void gvFollowOutputPathField(CWnd *dialog, int exampleId, Blob &pattern, IZemVault5 *vault, long formatCode,
                             const CString *formatText)
{
    // The extra reference keeps the vault alive until both steps are done, even if the caller's
    // pointer is released meanwhile.
    CComPtr<IZemVault5> held(vault);
    try
    {
        dialog->SetDlgItemText(exampleId, gsExpandPathExample(pattern, held, formatCode, formatText));
        // When the example cannot be built this step is skipped, and the field keeps the text as
        // typed.
        gvReplaceVaultRootPrefix(pattern, held);
    }
    catch (const _com_error &e)
    {
        dialog->SetDlgItemText(exampleId, static_cast<const wchar_t *>(goGetErrorMessage(e.Error())));
    }
}

CString gsJoinStringList(const CStringList &strings)
{
    CString joined;
    for (POSITION position = strings.GetHeadPosition(); position;)
        joined += strings.GetNext(position) + L",";
    // Each string brought its own comma, so A and B stand as "A,B," until the last one goes. An
    // empty list has no comma to remove, and the index would be -1.
    if (!joined.IsEmpty())
        joined.Delete(joined.GetLength() - 1);
    return joined;
}

CString gsUsedVariables(const CStringList &vaultNames, const CString &primary, const CString &secondary,
                        CStringList &used)
{
    // The result list is emptied before the names are read, so it must not be the same list as
    // vaultNames.
    used.RemoveAll();
    for (POSITION position = vaultNames.GetHeadPosition(); position;)
    {
        const CString &name = vaultNames.GetNext(position);
        // Both percent signs belong to the search text, so the name Rev is not found in
        // "%Revision%".
        CString marked = L"%" + name + L"%";
        if (primary.Find(marked) >= 0 || secondary.Find(marked) >= 0)
            used.AddTail(name);
    }
    return gsJoinStringList(used);
}
