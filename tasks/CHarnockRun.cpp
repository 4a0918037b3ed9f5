// The task host's run of a task instance (hook 43): files fetched, the CAD application started,
// one macro built and run per file, the outputs added and checked in, the status reported.
#include "CHarnock.h"
#include "HarnockStrings.h"
#include "OutputFormatNames.h"
#include "RunJournal.h"
#include "RunJournalTasks.h"
#include "StlExportSettingsGuard.h"
#include "TaskRunLock.h"
#include "TaskStatus.h"
#include "TaskValues.h"
#include "VaultErrorLog.h"
#include <VaultErrorTexts.h>
#include <SafeArr.h>
#include <VaultRecords.h>
#include <ZemErrorCodes.h>
#include <comdef.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <optional>

namespace
{
constexpr HRESULT kNoPermission = 0x80040203;

// What a log holds: its bytes, none where there is no log; nothing where it cannot be read. At most
// maxBytes of them, where only a likeness to a shorter text is asked.
std::optional<std::string> contentsOfLog(const CString &path, size_t maxBytes = std::string::npos)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? std::optional<std::string>(std::string())
                                                                               : std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    bool whole = true;
    while (bytes.size() < maxBytes && (whole = ReadFile(file, buffer, sizeof buffer, &read, nullptr) != FALSE) && read)
        bytes.append(buffer, read);
    CloseHandle(file);
    return whole ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
}

// The task's log, written by the run's macro builder.
class BuilderLog : public RecoveryLog
{
public:
    explicit BuilderLog(MacroBuilder &builder) : m_builder(builder) {}
    void mvLogLine(const CString &text) override { m_builder.mvAppendErrorLog(text + L"\r\n"); }
    void mvLogVaultError(HRESULT hr, const CString &text) override
    {
        try
        {
            m_builder.mvLogVaultError(hr, text);
        }
        catch (const _com_error &)
        {
        }
    }

private:
    MacroBuilder &m_builder;
};

// The log holds the text and nothing else.
bool logHoldsOnly(const CString &path, const std::string &text)
{
    return contentsOfLog(path, text.size() + 1) == text;
}

// The run's own log. What the run writes there it knows: an error of its own, or a plain line (what
// the recovery of ended runs did, a file deleted at a new output's path). Lines it did not write
// (a macro's, whose failures reach the run only there, or an earlier run's) are known by what the
// log holds: while it holds only the run's own lines, ownLines follows it.
class RunLog : public BuilderLog
{
public:
    RunLog(MacroBuilder &builder, const CString &path, std::optional<std::string> &ownLines, bool &loggedError)
        : BuilderLog(builder), m_path(path), m_ownLines(ownLines), m_loggedError(loggedError)
    {
    }
    void mvLogLine(const CString &text) override
    {
        mvWrite([&] { BuilderLog::mvLogLine(text); });
    }
    void mvLogVaultError(HRESULT hr, const CString &text) override
    {
        m_loggedError = true;
        mvWrite([&] { BuilderLog::mvLogVaultError(hr, text); });
    }

private:
    template <class Write>
    void mvWrite(Write write)
    {
        bool own = m_ownLines && logHoldsOnly(m_path, *m_ownLines);
        write();
        m_ownLines = own ? contentsOfLog(m_path) : std::nullopt;
    }

    const CString &m_path;
    std::optional<std::string> &m_ownLines;
    bool &m_loggedError;
};

void check(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

// "Merge": a later result replaces the one so far only while that one is no failure.
void merge(HRESULT &result, HRESULT next)
{
    if (result >= 0)
        result = next;
}

// Stops the CAD application on every way out of the run that has not stopped it: an early end
// or an exception would otherwise leave it running with this add-in's sinks advised.
class ApplicationStop
{
public:
    explicit ApplicationStop(KXManager &manager) : m_manager(manager) {}
    ~ApplicationStop()
    {
        if (m_manager.mbHoldsApplication())
            m_manager.mlStop(true, S_OK);
    }
    ApplicationStop(const ApplicationStop &) = delete;
    ApplicationStop &operator=(const ApplicationStop &) = delete;

private:
    KXManager &m_manager;
};

// The vault's description of a failure; the HRESULT's own text when the vault has none.
CString describeVaultError(IZemVault5 *vault, HRESULT hr)
{
    _bstr_t name, description;
    if (FAILED(vault->DescribeErrorCode(hr, name.GetAddress(), description.GetAddress())) || !description.length())
        description = goGetErrorMessage(hr);
    return description.length() ? CString(static_cast<const wchar_t *>(description)) : CString();
}

CString extensionOf(const CString &path)
{
    int dot = path.ReverseFind(L'.');
    return dot < 0 ? CString() : path.Mid(dot + 1);
}

// A log file that cannot be written would lose every failure the run and its macros record.
HRESULT checkLogWritable(const CString &log)
{
    SHCreateDirectoryExW(nullptr, goParentPath(log), nullptr);
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(file);
    // Only a run that logs something leaves a log file.
    if (created)
        DeleteFileW(log);
    return S_OK;
}

CString textOfValue(const _variant_t &value)
{
    return value.vt == VT_BSTR && value.bstrVal ? CString(value.bstrVal) : CString();
}

// Outputs the vault work skips while the run records them go to the run's log. A run that ends
// before its output pass decides on its kept copies as it ends, told in its log, while its notes
// and the marks later runs set on them still stand.
class RunLogScope
{
public:
    RunLogScope(ZemManager &manager, RecoveryLog &log) : m_manager(manager) { m_manager.mvSetLog(&log); }
    ~RunLogScope()
    {
        m_manager.mvPutBackLeftKeptCopies();
        m_manager.mvSetLog(nullptr);
    }
    RunLogScope(const RunLogScope &) = delete;
    RunLogScope &operator=(const RunLogScope &) = delete;

private:
    ZemManager &m_manager;
};

// A convert task without an output path pattern would write its outputs into the host's
// working folder.
bool hasOutputPattern(IZemTaskInstance *instance)
{
    _variant_t pattern;
    if (instance->ReadInstanceValue(_bstr_t(TaskValue::OutputPath), &pattern) != S_OK
        || FAILED(VariantChangeType(&pattern, &pattern, 0, VT_BSTR)))
        return false;
    CString text = textOfValue(pattern);
    return !text.Trim().IsEmpty();
}

void noteTask(IZemVault5 *vault, const ATL::CComBSTR &instanceId)
{
    _bstr_t root;
    if (SUCCEEDED(vault->QueryRootPath(root.GetAddress())))
        RunJournal::gvNoteTask(root.length() ? static_cast<const wchar_t *>(root) : L"",
                               instanceId.m_str ? instanceId.m_str : L"");
}
} // namespace

HRESULT CHarnock::OnExecuteTask(IZemVault5 *vault, ZemCmd *command, SAFEARRAY **items)
{
    ATL::CComPtr<IZemTaskInstance> instance;
    HRESULT hr = command->mpoExtra ? command->mpoExtra->QueryInterface(&instance) : E_NOINTERFACE;
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    if (!instance)
        return E_POINTER;
    ATL::CComBSTR instanceId;
    TaskRunLock runLock;
    if (FAILED(hr = instance->ReadInstanceId(&instanceId)))
        return hr;
    // A second run of an instance that is running is refused; the first one reports the status.
    if (FAILED(hr = runLock.mlTake(CString(instanceId.m_str))))
        return hr;
    // The instance is noted as soon as the run holds it, before its first change: a host killed
    // from here on leaves it to the next run on the vault, which ends it. One killed before leaves
    // it waiting, as it was.
    RunJournal::RunScope run;
    noteTask(vault, instanceId);
    unsigned long taskType = 0;
    hr = mlLoadTaskType(instance, true, &taskType);
    if (FAILED(hr))
        return hr;

    ZemManager::FileList files;
    // What a run killed with its host left changed is put back before this one changes it.
    RunJournal::gvRecoverAbandonedRuns();
    m_kxManager.mvSwitchStartupAddIns(false);
    HRESULT result;
    try
    {
        result = mlProcessTaskFiles(vault, instance, command, items, files);
    }
    catch (const _com_error &error)
    {
        // A vault failure after the run's own (its outputs, its lists) still ends the instance
        // with a status: it would stay "running" for ever.
        result = error.Error();
    }
    catch (...)
    {
        // Whatever leaves the run early, the user's add-ins come back.
        m_kxManager.mvSwitchStartupAddIns(true);
        throw;
    }
    m_kxManager.mvSwitchStartupAddIns(true);
    if (result == kTaskCancelled)
        command->mhCancel = -1;
    HRESULT final = mlReportTaskResult(instance, result, files);
    return result < 0 ? result : final;
}

HRESULT CHarnock::mlPrepareFormat(IZemTaskInstance *instance, const ZemManager::File &file, IZemVault5 *vault,
                                  ZemCmd *command)
{
    _variant_t format;
    HRESULT hr = instance->ReadInstanceValue(_bstr_t(TaskValue::FileFormat), &format);
    if (hr == S_FALSE)
        return mlFailRun(gsHarnockText(610, L"The task has no output format."), E_UNEXPECTED);
    // A failed read leaves the name empty.
    CString name;
    if (SUCCEEDED(hr))
    {
        if (format.vt == VT_BSTR)
            name = textOfValue(format);
        else if (SUCCEEDED(VariantChangeType(&format, &format, 0, VT_I4)))
            name = OutputFormatNames()[format.lVal];
    }
    CString extension = extensionOf(file.path);
    auto &names = OutputFormatNames();
    if (!name.IsEmpty() && name.CompareNoCase(names[1]) == 0 && file.nativeCad)
    {
        const wchar_t *themeValue = extension.CompareNoCase(L"kdxasm") == 0   ? TaskValue::Asm3DPDFThemePath
                                    : extension.CompareNoCase(L"kdxprt") == 0 ? TaskValue::Part3DPDFThemePath
                                                                              : nullptr;
        if (!themeValue)
            return S_OK;
        _variant_t theme;
        hr = instance->ReadInstanceValue(_bstr_t(themeValue), &theme);
        if (hr == S_FALSE)
            return mlFailRun(gsHarnockText(611, L"The task has no 3D PDF theme path."), E_UNEXPECTED);
        CString path = SUCCEEDED(hr) ? textOfValue(theme) : CString();
        if (!path.IsEmpty() && !m_zemManager.mbCanReadConfiguredFile(path))
            return mlReportPreparationFailure(instance, L"No Permission to access 3dPDF Theme Path", path, kNoPermission);
        return S_OK;
    }
    bool dxfOrDwg = !name.IsEmpty() && (name == names[8] || name == names[9]);
    if (!dxfOrDwg || !file.nativeCad || extension.CompareNoCase(L"kdxprt") != 0)
        return S_OK;
    _variant_t map;
    if (FAILED(instance->ReadInstanceValue(_bstr_t(TaskValue::MapFilePath), &map)))
        return mlFailRun(gsHarnockText(612, L"The task's map file path cannot be read."), E_UNEXPECTED);
    CString mapPath = textOfValue(map);
    if (mapPath.IsEmpty())
        return S_OK;
    _bstr_t root;
    check(vault->QueryRootPath(root.GetAddress()));
    bool tokenReplaced = mapPath.Replace(L"<VaultPath>", root.length() ? static_cast<const wchar_t *>(root) : L"") > 0;
    if (!tokenReplaced)
        return GetFileAttributesW(mapPath) != INVALID_FILE_ATTRIBUTES
                   ? S_OK
                   : mlReportPreparationFailure(instance, L"No Permission to access map file", mapPath, kNoPermission);
    if (!m_zemManager.mbCanReadConfiguredFile(mapPath))
        return mlReportPreparationFailure(instance, L"No Permission to access map file", mapPath, kNoPermission);
    hr = mlFetchMapFile(vault, mapPath, command);
    if (FAILED(hr))
        mlReportPreparationFailure(instance, L"Can't get map file ", mapPath, hr);
    return hr;
}

HRESULT CHarnock::mlFetchMapFile(IZemVault5 *vault, const CString &path, ZemCmd *command)
{
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    HRESULT hr = vault->LookUpFileByPath(_bstr_t(path), &folder, &file);
    if (FAILED(hr))
        return hr;
    // The look-up finds no file with S_FALSE: the map file is missing, not a broken call.
    if (hr == S_FALSE)
        return E_ZEM_FILE_NOT_FOUND;
    if (!file || !folder)
        return E_POINTER;
    ATL::CComQIPtr<IZemFile3> file3(file);
    if (!file3)
        return E_NOINTERFACE;
    long isLatest = 0, localVersion = 0;
    hr = file3->QueryLocalCopy(_variant_t(0L), &isLatest, &localVersion);
    if (FAILED(hr) || isLatest)
        return hr;
    long folderId = 0;
    hr = folder->FolderId(&folderId);
    if (FAILED(hr))
        return hr;
    return file3->FetchLocalCopy(command->mlParentWnd, _variant_t(), _variant_t(0L), 0, nullptr);
}

// The status, the log line and the final report's text of a file that cannot be prepared; the
// run then ends as any failed run does, with what it made so far added.
HRESULT CHarnock::mlReportPreparationFailure(IZemTaskInstance *instance, const wchar_t *text, const CString &path,
                                             HRESULT hr)
{
    instance->ReportInstanceStatus(e_statusFailed, hr, _bstr_t(text), _variant_t(), 0);
    // A text that ends in a blank ("Can't get map file ") gets no second one before the path.
    CString line(text);
    line.TrimRight(L' ');
    m_macroBuilder.mvAppendErrorLog(line + L" '" + path + L"' ");
    return mlFailRun(text, hr);
}

HRESULT CHarnock::mlFailRun(const CString &text, HRESULT hr)
{
    m_runErrorText = text;
    return hr;
}

void CHarnock::mvPrepareFile(IZemTaskInstance *instance, const ZemManager::File &file, IZemVault5 *vault,
                             ZemCmd *command)
{
    HRESULT prepared = S_OK;
    try
    {
        prepared = mlPrepareFormat(instance, file, vault, command);
    }
    catch (const _com_error &error)
    {
        prepared = mlFailRun(gsHarnockText(613, L"Failed to prepare the file for its output format."), error.Error());
    }
    check(prepared);
}

// Start, and a restart when the start fails. A start that fails after the application came up
// may leave no text of the driver's.
HRESULT CHarnock::mlStartApplication()
{
    HRESULT hr;
    try
    {
        hr = m_kxManager.mlStart();
        if (FAILED(hr))
            hr = m_kxManager.mlRestart(hr);
    }
    catch (const _com_error &error)
    {
        hr = error.Error();
    }
    if (FAILED(hr) && m_kxManager.msGetLastError().IsEmpty())
        mlFailRun(gsHarnockText(614, L"KADRIX started but could not be prepared for the task."), hr);
    return hr;
}

HRESULT CHarnock::mlProcessTaskFiles(IZemVault5 *vault, IZemTaskInstance *instance, ZemCmd *command, SAFEARRAY **items,
                                     ZemManager::FileList &files)
{
    m_runErrorText.Empty();
    m_runLog.Empty();
    m_ownLogLines.reset();
    m_loggedError = false;
    m_outputPass = S_OK;
    _variant_t replace;
    HRESULT hr = instance->ReadInstanceValue(_bstr_t(TaskValue::ReplaceOutput), &replace);
    if (FAILED(hr))
        return hr;
    if (replace.vt != VT_BOOL)
        replace.ChangeType(VT_BOOL);
    ATL::CComQIPtr<IZemVaultEx> extended(vault);
    hr = m_zemManager.mlInit(extended, m_taskType, replace.boolVal != VARIANT_FALSE);
    if (FAILED(hr))
        return hr;
    _variant_t script;
    hr = instance->ReadInstanceValue(_bstr_t(TaskValue::Script), &script);
    if (hr == S_FALSE)
        return E_UNEXPECTED;
    if (FAILED(hr))
        return hr;
    _variant_t version;
    hr = instance->ReadInstanceValue(_bstr_t(TaskValue::KxVersion), &version);
    if (FAILED(hr))
        return hr;
    try
    {
        if (version.vt == VT_EMPTY)
            version = 0L;
        version.ChangeType(VT_I4);
        m_kxManager.mvSetTaskContext(&m_zemManager, static_cast<long>(m_taskType), instance, version.lVal);
    }
    catch (const _com_error &error)
    {
        return error.Error();
    }

    HRESULT result = S_OK;
    long total = 0;
    CString log;
    bool progressShown = false;
    RunLog runLog(m_macroBuilder, m_runLog, m_ownLogLines, m_loggedError);
    RunLogScope logScope(m_zemManager, runLog);
    ApplicationStop applicationStop(m_kxManager);
    try
    {
        script.ChangeType(VT_BSTR);
        m_macroBuilder.mvPrepareRun(vault, instance, _bstr_t(script.bstrVal));
        mvCheckPauseOrCancel(instance);
        try
        {
            m_zemManager.mvGetFiles(vault, instance, items ? *items : nullptr, files, true);
        }
        catch (const _com_error &error)
        {
            _com_issue_error(mlFailRun(gsHarnockText(616, L"Failed to get the selected files."), error.Error()));
        }
        if (files.empty())
            return kTaskCancelled;
        if (m_taskType == e_taskConvert && !hasOutputPattern(instance))
            return mlFailRun(gsHarnockText(600, L"The task has no output path."), E_INVALIDARG);
        log = m_macroBuilder.msGetErrorLogPath();
        bool logCheckedOut = m_zemManager.mbCheckOutLocalFile(log);
        if (!log.IsEmpty() && FAILED(hr = checkLogWritable(log)))
        {
            // The log was taken only to be written: it goes back as it was.
            if (logCheckedOut)
                m_zemManager.mvUndoCheckOutLocalFile(log);
            CString text;
            text.Format(gsHarnockText(618, L"The log file '%s' could not be written."), log.GetString());
            return mlFailRun(text, hr);
        }
        // A log left by an earlier run of the instance holds its lines; without a log folder the
        // macros log elsewhere.
        m_runLog = log;
        if (!log.IsEmpty() && !PathFileExistsW(log))
            m_ownLogLines = std::string();
        mvRecoverAbandonedRuns(runLog);
        // The application's STL settings follow the task for the run and come back on every way out.
        std::optional<StlExportSettingsGuard> stlSettings;
        stlSettings.emplace(instance);
        hr = mlStartApplication();
        if (FAILED(hr))
            return hr;
        total = static_cast<long>(files.size()) + (m_taskType == e_taskPrint ? 0 : 1);
        IKrdx *app = m_kxManager.mpGetApp();
        if (!app)
            _com_issue_error(E_POINTER);
        _bstr_t base, current, hotFixes;
        hr = app->AppVersionTexts(base.GetAddress(), current.GetAddress(), hotFixes.GetAddress());
        if (FAILED(hr))
            _com_issue_error(mlFailRun(gsHarnockText(615, L"Failed to get the KADRIX version."), hr));
        for (size_t i = 0; i < files.size(); ++i)
        {
            const ZemManager::FilePtr &file = files[i];
            mvCheckPauseOrCancel(instance);
            if (m_taskType == e_taskConvert)
                mvPrepareFile(instance, *file, vault, command);
            _bstr_t path(file->path.GetString());
            check(i == 0 ? instance->StartProgress(total, 0, path) : instance->AdvanceProgress(static_cast<long>(i), path));
            progressShown = true;
            unsigned long fileVersion =
                file->version == 0 || file->version == static_cast<unsigned long>(-1) ? file->listedVersion : file->version;
            m_macroBuilder.mvSetFile(path, file->configuration, file->fileId, file->folderId, fileVersion);
            m_zemManager.mvSetCurrentFile(file);
            m_kxManager.mvExecuteMacro(m_macroBuilder.msBuildMacro(base));
            m_zemManager.mvNoteWrittenOutputs();
            // The application is stopped after the last file: a restart then would be wasted.
            if (i + 1 < files.size())
                m_kxManager.mvCheckHealth();
        }
        stlSettings.reset();
        result = m_kxManager.mlStop(true, S_OK);
    }
    catch (const _com_error &error)
    {
        result = error.Error();
        if (result == kTaskCancelled)
            command->mhCancel = -1;
        HRESULT stopped = m_kxManager.mlStop(true, S_OK);
        if (result >= 0)
            result = stopped;
    }
    return mlFinishRun(vault, instance, files, progressShown ? total : 0, log, runLog, result);
}

HRESULT CHarnock::mlFinishRun(IZemVault5 *vault, IZemTaskInstance *instance, ZemManager::FileList &files, long total,
                              const CString &log, RecoveryLog &runLog, HRESULT result)
{
    // The application has stopped: a host killed from here on leaves whole outputs.
    if (total > 1 && m_taskType != e_taskPrint)
        instance->AdvanceProgress(total - 1, _bstr_t(gsHarnockText(164, L"Adding files to vault...").GetString()));
    HRESULT added = m_zemManager.mlAddOutputFilesToVault(vault, instance, runLog);
    // A failed pass fails the run's status whatever its log holds (mlReportTaskResult). Without a
    // log file to hold them (no log folder, or no room for it) its errors would be lost: the run
    // fails with them, unless it failed already (its own failure and text stay).
    m_outputPass = added;
    if (FAILED(added) && (log.IsEmpty() || !PathFileExistsW(log)) && result >= 0)
    {
        result = added;
        m_runErrorText = describeVaultError(vault, added);
    }
    if (m_taskType == e_taskConvert)
        merge(result, m_zemManager.mlWriteFileList(instance, m_taskType, nullptr));
    // Without a log folder the macros still log, into the vault root: that log is checked in too.
    bool macrosRan = !files.empty();
    merge(result, m_zemManager.mlCheckInFile(log.IsEmpty() && macrosRan ? m_macroBuilder.msGetMacroLogPath() : log));
    if (m_taskType == e_taskConvert || m_taskType == e_taskPrint)
        merge(result, m_zemManager.mlWriteFileList(instance, m_taskType, &files));
    if (total > 0)
        merge(result, instance->AdvanceProgress(total, _bstr_t(L"")));
    return result;
}

// What ended runs left is put right before this run writes anything; the steps go to this run's
// log.
void CHarnock::mvRecoverAbandonedRuns(RecoveryLog &runLog)
{
    // A recovery that could not finish is an error of this run's too.
    if (!m_zemManager.mbRecoverAbandonedRuns(runLog))
        m_loggedError = true;
}

bool CHarnock::mbLogHoldsOthersLines() const
{
    return !m_ownLogLines || !logHoldsOnly(m_runLog, *m_ownLogLines);
}

void CHarnock::mvCheckPauseOrCancel(IZemTaskInstance *instance)
{
    gvCheckPauseOrCancel(instance, m_sleeper);
}

HRESULT CHarnock::mlReportTaskResult(IZemTaskInstance *instance, HRESULT result, const ZemManager::FileList &files)
{
    long status = 0;
    HRESULT hr = instance->ReadInstanceStatus(&status);
    if (FAILED(hr))
        return hr;
    if (status == e_statusCancelRequested)
        return kTaskCancelled;
    CString text;
    long reported = e_statusFinished;
    if (result != S_OK)
    {
        reported = e_statusFailed;
        text = files.empty() ? gsHarnockText(143, L"No file selected.")
               : m_runErrorText.IsEmpty() ? m_kxManager.msGetLastError()
                                         : m_runErrorText;
    }
    else if (!m_zemManager.msGetHeldOutputText().IsEmpty())
    {
        // The run left another user's file as it was: it is not whole, and says why.
        reported = e_statusFailed;
        text = m_zemManager.msGetHeldOutputText();
    }
    else if (m_zemManager.mbAnyOutputFailed() || FAILED(m_outputPass) || m_loggedError
             || (m_zemManager.mbAnyAddedFileExists() && mbLogHoldsOthersLines()))
    {
        // An output not in the vault as the run's own, or any other error of the run's, whatever
        // its log holds; or the log holds lines of the macros' (their failures) or of an earlier run.
        reported = e_statusFailed;
        text = gsHarnockText(165, L"Task finished with errors. Please see the log-file for more details.");
    }
    std::vector<TaskAttachmentRecord> records;
    m_zemManager.mlCollectResultFiles(records, reported == e_statusFailed);
    if (reported == e_statusFinished && m_taskType == e_taskConvert && m_zemManager.mlCountLocalOutputs(false, true) == 0)
    {
        reported = e_statusFailed;
        text = gsHarnockText(144, L"No file converted.");
    }
    for (const ZemManager::FilePtr &file : files)
    {
        unsigned long version = file->version == static_cast<unsigned long>(-1) ? file->listedVersion : file->version;
        records.push_back({static_cast<long>(file->fileId), 1, static_cast<long>(file->folderId),
                           static_cast<long>(version)});
    }
    SafeArr<TaskAttachmentRecord> array(static_cast<ULONG>(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
        array[static_cast<long>(i)] = records[i];
    // An array with no element-type bits, as the vault reads it.
    VARIANT attachments;
    VariantInit(&attachments);
    attachments.vt = VT_ARRAY;
    attachments.parray = array.mpGetArray();
    _bstr_t reportText(text.GetString());
    hr = instance->ReportInstanceStatus(reported, result, text.IsEmpty() ? nullptr : static_cast<BSTR>(reportText),
                                        attachments, 0);
    if (FAILED(hr))
        mvReportUnreportedResult(instance, hr);
    return FAILED(hr) ? hr : result;
}

// A report the vault refused (a full disk) would leave the instance "running" for ever: the run
// ends it as failed with no attachments, saying why, when the vault takes that much, and writes
// the same into its log either way.
void CHarnock::mvReportUnreportedResult(IZemTaskInstance *instance, HRESULT refused)
{
    IZemVault5 *vault = m_zemManager.mpGetVault();
    CString text = gsHarnockText(620, L"The result of the run could not be reported to the vault.");
    CString status = text;
    CString description = vault ? describeVaultError(vault, refused) : CString();
    if (!description.IsEmpty())
        status += L" " + description;
    _bstr_t statusText(status.GetString());
    // Refused again (a disk still full): the next run on the vault ends the instance.
    if (FAILED(instance->ReportInstanceStatus(e_statusFailed, refused, statusText, _variant_t(), 0)))
        RunJournal::gvHandOverUnreportedTask(refused, status);
    BuilderLog(m_macroBuilder).mvLogVaultError(refused, text);
}
