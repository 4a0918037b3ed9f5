/*
 * Fills a VBA template in two stages and writes the task's log. mvPrepareRun must come first: it
 * resolves the brace tokens, then the square-bracket tokens, into one prepared script, and notes
 * which version data the output patterns need. For each file, mvSetFile stores that file's values,
 * then msBuildMacro fills the angle-bracket placeholders in a copy of the prepared script and puts
 * the marker lines around it. Both stages share one forward-only replacement routine, so inserted
 * text is not searched again within the same pass. Vault and instance failures mostly surface as
 * _com_error, while appending to the log swallows them.
 */
#include "MacroBuilder.h"
#include "OutputFormatNames.h"
#include "TaskValues.h"
#include "VbaString.h"
#include <DateFormat.h>
#include <SettingsLight.h>
#include <VaultErrorTexts.h>
#include <map>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace
{
constexpr wchar_t kHeader[] = L"' Please look at at ui_MacroFileAuthorized if you modify this macro.";
constexpr wchar_t kStartMarker[] = L"' Start Task Customization";
constexpr wchar_t kEndMarker[] = L"' End Task Customization";

// Turns a failing HRESULT into a thrown _com_error. S_FALSE passes, so callers that treat it as
// "value not set" must test for it themselves.
void check(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

// The object is taken by reference: it is read only after the call has filled it.
template <class Pointer>
void checkObject(HRESULT hr, const Pointer &object)
{
    // A call that reports success but delivers no object is raised as E_POINTER, so code after
    // this may dereference the pointer.
    check(hr);
    if (!object)
        _com_issue_error(E_POINTER);
}

// An empty _bstr_t may hold a null pointer, so the length is tested before the text is converted.
CString textOf(const _bstr_t &text)
{
    return text.length() ? CString(static_cast<const wchar_t *>(text)) : CString();
}

DATE localNow()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    DATE date = 0;
    SystemTimeToVariantTime(&now, &date);
    return date;
}

// The task value as text; an unset value gives an empty text.
CString readValueText(IZemTaskInstance *instance, const wchar_t *name)
{
    _variant_t value;
    HRESULT hr = instance->ReadInstanceValue(_bstr_t(name), &value);
    check(hr);
    return hr == S_FALSE ? CString() : MacroBuilder::msVariantToText(value);
}

// Callers add their own separator after the result, so a root such as "C:\Vault\" becomes
// "C:\Vault" and the joined path gets one backslash instead of two.
CString withoutTrailingBackslashes(CString path)
{
    path.TrimRight(L'\\');
    return path;
}

// Creates each folder along the path (a prefix before every separator not following a colon),
// then the whole folder; true when that last one exists now.
bool createFolderChain(const CString &folder)
{
    // For "C:\a\b" the separator after the colon is skipped, "C:\a" is created in the loop and
    // "C:\a\b" after it. Results inside the loop are ignored because a parent that already exists
    // also makes CreateDirectoryW fail; only the last call decides.
    for (int i = 1; i < folder.GetLength(); ++i)
    {
        wchar_t ch = folder[i];
        if ((ch == L'\\' || ch == L'/') && folder[i - 1] != L':')
            CreateDirectoryW(folder.Left(i), nullptr);
    }
    return CreateDirectoryW(folder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Narrow text with every line end as CR LF, whether the caller wrote LF or CR LF.
std::string narrowWithCrLf(const CString &text)
{
    CString normalised = text;
    // CR LF is first reduced to LF. Without that step the second replacement would turn an
    // existing CR LF into CR CR LF.
    normalised.Replace(L"\r\n", L"\n");
    normalised.Replace(L"\n", L"\r\n");
    // The first call only measures. Because the length is passed explicitly, neither call counts
    // or writes a terminating null, and the string holds exactly the bytes meant for the file.
    int size = WideCharToMultiByte(CP_ACP, 0, normalised, normalised.GetLength(), nullptr, 0, nullptr, nullptr);
    std::string narrow(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, normalised, normalised.GetLength(), &narrow[0], size, nullptr, nullptr);
    return narrow;
}

// OPEN_ALWAYS creates a missing file but not a missing folder, which is why mvAppendErrorLog may
// call this twice. Others may read the file while it is open, but not open it for writing.
HANDLE openForAppend(const CString &path)
{
    return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// True when the position lies inside a string literal of its source line (a comment ends the
// search: a token there is outside any literal).
bool insideLiteral(const CString &script, int position)
{
    // Only the current line is scanned, since a VBA string literal cannot run over a line end.
    int lineStart = position;
    while (lineStart > 0 && script[lineStart - 1] != L'\n')
        --lineStart;
    bool inLiteral = false;
    for (int i = lineStart; i < position; ++i)
    {
        // A doubled quote inside a literal flips the flag twice and so leaves it unchanged: in x =
        // "a""[N]" the token is still found to be inside the literal.
        if (script[i] == L'"')
            inLiteral = !inLiteral;
        else if (script[i] == L'\'' && !inLiteral)
            return false;
    }
    return inLiteral;
}

constexpr wchar_t kVarReplacerScript[] = L"<VarReplacerScript>";

// What no later pass may find in a value. A launch variable comes from whoever launches the task
// and stays as it is. A task value may carry placeholders to be filled per file, but not the
// dictionary code, which belongs only where the template asks for it.
const VbaHiddenTexts kLaunchVariableHidden = {L"<", L"[", L"{"};
const VbaHiddenTexts kTaskValueHidden = {kVarReplacerScript};

// Copies the text with every match replaced, searching on after each match in the text and never
// in what replaced it. match(position, replacement) gives the length of the match at a position
// that holds the first character: 0 for none there, -1 for none from there on.
template <class Match>
CString replacedInOnePass(const CString &text, wchar_t first, Match match)
{
    CString result;
    int copied = 0;
    // After a replacement the search resumes at the end of the match, otherwise one character
    // further on. In "a<b<Path>" the "<" at 1 matches nothing, so the search goes on from 2 and
    // finds 3; a match of length 6 sets copied to 9, the end of the text.
    for (int at = text.Find(first); at >= 0; at = text.Find(first, at < copied ? copied : at + 1))
    {
        CString replacement;
        int length = match(at, replacement);
        if (length < 0)
            break;
        // Nothing is copied here: copied stays where it was, so the unmatched character goes out
        // with the next stretch of plain text or with the tail.
        if (length == 0)
            continue;
        result += text.Mid(copied, at - copied) + replacement;
        copied = at + length;
    }
    return result + text.Mid(copied);
}

// Reads digits up to the first other character, so "2018 SP1" gives 2018. Text that does not begin
// with a digit gives 0.
long leadingNumber(const CString &text)
{
    long number = 0;
    for (int i = 0; i < text.GetLength() && iswdigit(text[i]); ++i)
        number = number * 10 + (text[i] - L'0');
    return number;
}
} // namespace

MacroBuilder::MacroBuilder() : m_now(localNow)
{
    // VT_INT is not among the types msVariantToText writes, so until msBuildMacro sets these two,
    // their placeholders are filled with empty text.
    m_supported2017.vt = m_supported2018.vt = VT_INT;
    m_supported2017.intVal = m_supported2018.intVal = 0;
}

void MacroBuilder::mvPrepareRun(IZemVault5 *vault, IZemTaskInstance *instance, const _bstr_t &script)
{
    m_preparedScript = textOf(script);
    m_instance = instance;
    m_vault = vault;
    if (!m_vault || !m_instance)
        _com_issue_error(E_POINTER);
    // The order matters. Launch variables go in first, with "[" among their hidden texts, so that
    // the next pass does not take part of such a value for a task-value token. Task values go in
    // second and may bring placeholders such as <Path>, which are then filled for each file.
    mvReplaceTaskTokens(m_preparedScript, L'{', L'}', m_instance, 0);
    mvReplaceTaskTokens(m_preparedScript, L'[', L']', m_instance, 1);

    _bstr_t root, vaultName, instanceId;
    check(m_vault->QueryRootPath(root.GetAddress()));
    check(m_vault->QueryVaultName(vaultName.GetAddress()));
    check(m_instance->ReadInstanceId(instanceId.GetAddress()));
    // The output patterns decide which version data mvSetFile fetches, so that files cost no extra
    // vault calls when neither pattern mentions a revision or state.
    for (const wchar_t *pattern : {TaskValue::OutputPath, TaskValue::OutputPath2})
    {
        CString text = readValueText(m_instance, pattern);
        if (text.Find(L"<Revision>") >= 0 || text.Find(L"<WorkflowState>") >= 0)
            m_needRevisionAndState = true;
        if (text.Find(L"<LatestRevision>") >= 0)
            m_needLatestRevision = true;
    }
    m_vaultPath = withoutTrailingBackslashes(textOf(root));
    m_taskInstanceGuid = textOf(instanceId);
    mvReadTodayText(textOf(vaultName));
}

// The date is formatted once, during mvPrepareRun, so every file of a run gets the same text even
// when the run passes midnight. The format style comes from the vault's settings key, or is 0 when
// that cannot be read.
void MacroBuilder::mvReadTodayText(const CString &vaultName)
{
    DWORD style = 0;
    SettingsLight settings;
    Registry key;
    if (!settings.mbOpenVaultKey(vaultName, key, L"DateFmt", FALSE, e_vaultKeyVaults | e_vaultKeyRead | e_vaultKeyWrite) ||
        !key.mbQueryDWord(L"DateFmt", &style))
        style = 0;
    Str today;
    gsFormatDate(today, m_now(), style, 2);
    m_today = today.mpGetText();
    // A slash cannot be part of a Windows file name, and in a path it would act as a separator, so
    // 3/14 becomes 3_14.
    m_today.Replace(L"/", L"_");
}

CString MacroBuilder::msGetErrorLogPath()
{
    if (!m_instance)
        _com_issue_error(E_POINTER);
    _variant_t value;
    HRESULT hr = m_instance->ReadInstanceValue(_bstr_t(TaskValue::ErrorLogPath), &value);
    check(hr);
    // An unset value means no log at all. A value that is set but empty is different: the log then
    // lies directly in the vault's root folder.
    if (hr == S_FALSE)
        return CString();
    wchar_t path[MAX_PATH];
    // The buffer must also hold the terminating null, so the longest root accepted is one
    // character short of MAX_PATH; this has to be tested before wcscpy runs.
    if (wcslen(m_vaultPath) >= MAX_PATH)
        _com_issue_error(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    wcscpy(path, m_vaultPath);
    CString folder = msVariantToText(value);
    // The path is extended in place: root C:\V, folder Logs and id 7 give C:\V\Logs\7.log. The
    // shlwapi functions return FALSE when the result would not fit into MAX_PATH, and the chain
    // stops at the first such failure.
    bool fits = (folder.IsEmpty() || PathAppendW(path, folder)) && PathAppendW(path, m_taskInstanceGuid) &&
                PathAddExtensionW(path, L".log");
    if (!fits)
        _com_issue_error(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    return path;
}

CString MacroBuilder::msGetMacroLogPath()
{
    try
    {
        CString path = msGetErrorLogPath();
        return path.IsEmpty() ? m_vaultPath + L"\\" + m_taskInstanceGuid + L".log" : path;
    }
    catch (const _com_error &)
    {
        // Also reached when mvPrepareRun has not supplied an instance, since msGetErrorLogPath
        // throws for that as well.
        return CString();
    }
}

void MacroBuilder::mvSetFile(const _bstr_t &path, const CString &confOrSheet, unsigned long fileId,
                             unsigned long folderId, unsigned long version)
{
    m_filepath = textOf(path);
    m_path = m_filepath;
    // The file name is cut off inside the CString's own buffer. GetBuffer first gives m_path a
    // copy of its own, so m_filepath keeps the full path, and ReleaseBuffer must follow so that
    // the shortened length is taken over.
    PathRemoveFileSpecW(m_path.GetBuffer(m_path.GetLength() + 1));
    m_path.ReleaseBuffer();
    m_selCfgOrSheet = confOrSheet;
    m_fileId = fileId;
    m_folderId = folderId;
    m_version = version;
    m_versionText.Format(L"%d", static_cast<int>(version));

    ATL::CComPtr<IZemFile> file;
    // A failure in this block is thrown and the file cannot go on, whereas a failure to get the
    // latest revision below is tolerated. The file object found here is reused there, which saves
    // a second lookup.
    if (m_needRevisionAndState)
    {
        file = mpLookUpCurrentFile();
        mvReadVersionData(file);
    }
    if (m_needLatestRevision)
    {
        if (!file && m_vault)
            m_vault->LookUpFileByPath(_bstr_t(m_filepath), nullptr, &file);
        _bstr_t latest;
        if (file && SUCCEEDED(file->LatestRevision(latest.GetAddress())))
            m_latestRevision = textOf(latest);
    }
}

ATL::CComPtr<IZemFile> MacroBuilder::mpLookUpCurrentFile()
{
    if (!m_vault)
        _com_issue_error(E_POINTER);
    ATL::CComPtr<IZemFile> file;
    checkObject(m_vault->LookUpFileByPath(_bstr_t(m_filepath), nullptr, &file), file);
    return file;
}

void MacroBuilder::mvReadVersionData(IZemFile *file)
{
    ATL::CComPtr<IDispatch> readerObject;
    checkObject(file->OpenCardReader(_bstr_t(L""), &readerObject), readerObject);
    ATL::CComQIPtr<IZemCardReader> reader(readerObject);
    if (!reader)
        _com_issue_error(E_POINTER);
    // The call hands over two arrays and four strings that must be freed here. Everything starts
    // as null, so the clean-up also holds when the call fails before filling them.
    SAFEARRAY *variables = nullptr;
    SAFEARRAY *configurations = nullptr;
    VersionDataRecord data = {};
    HRESULT hr = reader->ReadVersionData(_variant_t(static_cast<long>(m_version)), static_cast<long>(m_folderId),
                                         &variables, &configurations, &data);
    if (variables)
        SafeArrayDestroy(variables);
    if (configurations)
        SafeArrayDestroy(configurations);
    // Passing false makes the _bstr_t take over the string instead of copying it, so these two are
    // freed by their destructors and the other two by hand.
    _bstr_t revision(data.mbsRevision, false);
    _bstr_t state(data.mbsWorkflowState, false);
    SysFreeString(data.mbsUser);
    SysFreeString(data.mbsComment);
    // Checked only after everything has been released or taken over; throwing any earlier would
    // leak the arrays and strings.
    check(hr);
    m_revision = textOf(revision);
    m_workflowState = textOf(state);
}

_bstr_t MacroBuilder::msBuildMacro(const _bstr_t &cadVersion)
{
    // Works on a copy, so the prepared script keeps its placeholders for the next file.
    CString text = m_preparedScript;
    CString version = textOf(cadVersion);
    // For "kx2017" the prefix is dropped and the year is 2017, which makes the first flag True and
    // the second False. A text with no leading year counts as 0 and makes both False.
    version.Replace(L"kx", L"");
    long year = leadingNumber(version);
    m_supported2017 = _variant_t(year >= 2017);
    m_supported2018 = _variant_t(year >= 2018);
    mvReplacePlaceholders(text);
    CString wrapped;
    wrapped.Format(L"%s\n%s\n%s\n%s", kHeader, kStartMarker, text.GetString(), kEndMarker);
    return _bstr_t(wrapped.GetString());
}

void MacroBuilder::mvReplacePlaceholders(CString &text)
{
    struct Placeholder
    {
        const wchar_t *name;
        CString text;
    };
    // The dictionary code is made only when the text asks for it: it costs vault calls.
    const Placeholder placeholders[] = {
        {L"<Filepath>", gsVbaLiteralInside(m_filepath)},
        {L"<Path>", gsVbaLiteralInside(m_path)},
        {L"<VaultPath>", gsVbaLiteralInside(m_vaultPath)},
        {L"<TaskInstanceGuid>", m_taskInstanceGuid},
        {L"<SelCfgOrSheet>", gsVbaLiteralInside(m_selCfgOrSheet)},
        {L"<Revision>", gsVbaLiteralInside(m_revision)},
        {L"<LatestRevision>", gsVbaLiteralInside(m_latestRevision)},
        {L"<Version>", m_versionText},
        {L"<WorkflowState>", gsVbaLiteralInside(m_workflowState)},
        {L"<Today>", m_today},
        {L"<Supported_2017KX>", msVariantToText(m_supported2017)},
        {L"<Supported_2018KX>", msVariantToText(m_supported2018)},
        {kVarReplacerScript, text.Find(kVarReplacerScript) >= 0 ? msVarReplacerScript() : CString()},
    };
    text = replacedInOnePass(text, L'<', [&](int at, CString &replacement) {
        for (const Placeholder &placeholder : placeholders)
        {
            int length = static_cast<int>(wcslen(placeholder.name));
            // Each name includes its closing bracket, so none is the beginning of another and the
            // order of the table does not matter. A "<" that starts no known name, such as a VBA
            // comparison, returns 0 and stays in the macro.
            if (wcsncmp(text.GetString() + at, placeholder.name, length) == 0)
            {
                replacement = placeholder.text;
                return length;
            }
        }
        return 0;
    });
}

// Generates VBA that fills varDictionary with one inner dictionary per configuration, holding the
// used variables and their values. It gives no code when no variables are listed or the
// configurations cannot be enumerated, but throws when the file or its card reader cannot be
// obtained.
CString MacroBuilder::msVarReplacerScript()
{
    CString script;
    if (!m_instance)
        return script;
    _variant_t used;
    HRESULT hr = m_instance->ReadInstanceValue(_bstr_t(TaskValue::UsedVariables), &used);
    if (hr != S_OK)
        return script;
    CString list = msVariantToText(used);
    if (list.IsEmpty())
        return script;
    std::vector<CString> names;
    // Splits at commas and drops empty parts: "A,,B" gives A and B. The condition uses <= so that
    // the round after a final comma still ends normally, with an empty part.
    for (int start = 0; start <= list.GetLength();)
    {
        int comma = list.Find(L',', start);
        int end = comma < 0 ? list.GetLength() : comma;
        if (end > start)
            names.push_back(list.Mid(start, end - start));
        start = end + 1;
    }

    ATL::CComPtr<IZemFile> file = mpLookUpCurrentFile();
    ATL::CComPtr<IDispatch> readerObject;
    checkObject(file->OpenCardReader(_bstr_t(L""), &readerObject), readerObject);
    ATL::CComQIPtr<IZemCardReader2> reader(readerObject);

    ATL::CComPtr<IZemStringList> configurations;
    ATL::CComPtr<IZemPosition> position;
    if (FAILED(file->VersionConfigurationNames(_variant_t(static_cast<long>(m_version)), &configurations)) ||
        !configurations || FAILED(configurations->FirstNamePosition(&position)) || !position)
        return script;
    for (;;)
    {
        VARIANT_BOOL atEnd = VARIANT_TRUE;
        if (FAILED(position->PositionIsNull(&atEnd)) || atEnd)
            break;
        _bstr_t configuration;
        if (FAILED(configurations->NextName(position, configuration.GetAddress())))
            break;
        CString conf = gsVbaExpression(textOf(configuration));
        CString line;
        line.Format(L"varDictionary.Add %s, CreateObject(\"Scripting.Dictionary\") \n\r", conf.GetString());
        // The inner dictionary has to be added before the lines that put values into it, because
        // the macro runs them in this order.
        script += line;
        for (const CString &name : names)
        {
            if (!reader)
                _com_issue_error(E_POINTER);
            _variant_t value;
            VARIANT_BOOL found = VARIANT_FALSE;
            HRESULT read = reader->ReadCardValueText(_bstr_t(name), configuration, static_cast<long>(m_folderId),
                                                     &value, &found);
            // A variable that is missing or unreadable is still added, with an empty text, so the
            // macro finds a key for every listed name.
            CString text = SUCCEEDED(read) && found ? msVariantToText(value) : CString();
            line.Format(L"varDictionary(%s).Add %s, %s \n\r", conf.GetString(), gsVbaExpression(name).GetString(),
                        gsVbaExpression(text).GetString());
            script += line;
        }
    }
    return script;
}

CString MacroBuilder::msReadTokenText(const CString &name, IZemTaskInstance *instance, int mode)
{
    _variant_t value;
    if (!instance)
        _com_issue_error(E_POINTER);
    HRESULT hr = S_OK;
    if (mode == 1)
    {
        hr = instance->ReadInstanceValue(_bstr_t(name), &value);
        // A file format stored as a number is replaced by its entry in OutputFormatNames, so the
        // macro receives the name. One stored as text is used as it is.
        if (hr == S_OK && value.vt == VT_I4 && name.CompareNoCase(TaskValue::FileFormat) == 0)
        {
            auto &names = OutputFormatNames();
            value = _variant_t(names[value.lVal].GetString());
        }
    }
    else
    {
        // A leading "#" selects the variable by number: {#12} is read with the numeric key 12,
        // while {Name} is read with the text itself.
        _variant_t key = name.Left(1) == L"#" ? _variant_t(_wtol(name.Mid(1))) : _variant_t(name.GetString());
        hr = instance->ReadInstanceVariable(key, &value);
    }
    check(hr);
    return hr == S_FALSE ? CString() : msVariantToText(value);
}

// Each value is read once, however often its token stands in the script.
void MacroBuilder::mvReplaceTaskTokens(CString &script, wchar_t open, wchar_t close, IZemTaskInstance *instance,
                                       int mode)
{
    const VbaHiddenTexts &hidden = mode == 1 ? kTaskValueHidden : kLaunchVariableHidden;
    std::map<CString, CString> texts;
    script = replacedInOnePass(script, open, [&](int from, CString &replacement) {
        int end = script.Find(close, from);
        // No closing character from here on means that no later token can be closed either, so -1
        // ends the whole pass and the rest is copied unchanged.
        if (end < 0)
            return -1;
        CString token = script.Mid(from, end - from + 1);
        auto known = texts.find(token);
        if (known == texts.end())
        {
            CString name = token;
            name.TrimLeft(open);
            name.TrimRight(close);
            // The raw value is cached, not its VBA form, because the same token may stand inside a
            // literal in one place and outside in another, and each needs its own form.
            known = texts.emplace(token, msReadTokenText(name, instance, mode)).first;
        }
        // The test looks at the script as it was before this pass, since the result is built
        // separately. Quotes in values already inserted therefore cannot shift it.
        replacement = insideLiteral(script, from) ? gsVbaLiteralInside(known->second, hidden)
                                                  : gsVbaExpression(known->second, hidden);
        return token.GetLength();
    });
}

// Types without a case, among them empty and null, give an empty text. Floating-point values carry
// six decimals, so 2.5 becomes "2.500000", and dates follow the user's locale.
CString MacroBuilder::msVariantToText(const VARIANT &value)
{
    CString text;
    switch (value.vt)
    {
    case VT_I2:
        text.Format(L"%d", value.iVal);
        break;
    case VT_I4:
        text.Format(L"%d", static_cast<int>(value.lVal));
        break;
    case VT_UI1:
        text.Format(L"%d", value.bVal);
        break;
    case VT_R4:
        text.Format(L"%f", static_cast<double>(value.fltVal));
        break;
    case VT_R8:
        text.Format(L"%f", value.dblVal);
        break;
    case VT_DATE:
    {
        BSTR date = nullptr;
        if (SUCCEEDED(VarBstrFromDate(value.date, LOCALE_USER_DEFAULT, 0, &date)))
            text = date;
        else
            text = L"Invalid DateTime";
        SysFreeString(date);
        break;
    }
    case VT_BSTR:
        text = value.bstrVal;
        break;
    case VT_BOOL:
        // Fixed English words, because these are the VBA keywords whatever the system language is.
        text = value.boolVal ? L"True" : L"False";
        break;
    default:
        break;
    }
    return text;
}

void MacroBuilder::mvAppendErrorLog(const CString &text)
{
    CString path;
    try
    {
        path = msGetErrorLogPath();
    }
    catch (const _com_error &)
    {
        return;
    }
    if (path.IsEmpty())
        return;
    HANDLE file = openForAppend(path);
    // Folders are created only after a first failed attempt, so the usual append costs a single
    // open. If the second attempt fails too, the entry is dropped without notice.
    if (file == INVALID_HANDLE_VALUE)
    {
        int separator = path.ReverseFind(L'\\');
        if (separator > 0 && createFolderChain(path.Left(separator)))
            file = openForAppend(path);
    }
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string bytes = narrowWithCrLf(text);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void MacroBuilder::mvLogVaultError(HRESULT hr, const CString &text)
{
    if (!m_vault)
        _com_issue_error(E_POINTER);
    _bstr_t name, description;
    // A code the vault does not know (a Windows error) is told by its number and the system's text.
    if (FAILED(m_vault->DescribeErrorCode(hr, name.GetAddress(), description.GetAddress())))
    {
        // TrimRight removes the line end that system messages usually carry, which would otherwise
        // break the entry's layout of one indented line per text.
        CString number, systemText(static_cast<const wchar_t *>(goGetErrorMessage(hr)));
        number.Format(L"0x%08lX", static_cast<unsigned long>(hr));
        name = number.GetString();
        description = systemText.TrimRight(L"\r\n ").GetString();
    }
    CString entry;
    entry.Format(L"An error occured: %s\r\n\t%s\r\n\t%s\r\n", text.GetString(), textOf(name).GetString(),
                 textOf(description).GetString());
    mvAppendErrorLog(entry);
}
