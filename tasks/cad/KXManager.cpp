/*
 * Runs the KADRIX application as a controlled child process: finds or builds its command line,
 * starts it, attaches to it over COM, runs macros in it and ends or replaces it when it fails,
 * grows or ages. A start goes from class id to process to running-object moniker to window and
 * event setup. Later calls share the COM pointer m_app and the process handle m_process, which are
 * set and dropped together with the event sinks. Sinks are unadvised before they are freed, and
 * the product-type flag of the watchdog is read before the next start clears it.
 */
#include "KXManager.h"
#include "ApplicationJob.h"
#include "CKXDocument.h"
#include "CKXView.h"
#include "HarnockStrings.h"
#include "ManagerTrace.h"
#include "TaskValues.h"
#include <Registry.h>
#include <RunJournal.h>
#include <SettingsLight.h>
#include <psapi.h>
#include <shlwapi.h>
#include <mutex>

namespace
{
// Turns a release year into the number of the versioned ProgID: 2024 - 1992 gives
// Krdx.Application.32.
constexpr long kProgIdYearBase = 1992;
// The first try comes without a wait, so 120 tries sleep at most 119 times.
constexpr int kMonikerTries = 120;
constexpr int kExitPollsWaiting = 10;   // 11 polls
constexpr int kExitPollsAfterKill = 45; // 46 polls
constexpr int kProductTypeRetries = 3;
constexpr long kRunMacroExMajor = 17;
constexpr wchar_t kMacroModule[] = L"KXMacro1";
constexpr wchar_t kMacroProcedure[] = L"main";
// Used when the registry gives no count or 0; 24 attempts with 5000 ms after each make 120 seconds
// of waiting, besides the time the attempts take themselves.
constexpr int kCloudAttempts = 24;
constexpr DWORD kCloudAttemptInterval = 5000;
constexpr long kRegressionCommand = 60029;
constexpr wchar_t kLauncherKey[] = L"SOFTWARE\\Velquist Marenne\\QLXConnectors\\QLXDesktopLauncher";
constexpr wchar_t kServersKey[] = L"Software\\Velquist Marenne\\KADRIXVORN\\Servers\\NIMBREL";

// The text found for the id must hold exactly one integer placeholder, because the version is its
// only format argument.
CString versionText(unsigned id, const wchar_t *english, long version)
{
    CString text;
    text.Format(gsHarnockText(id, english).GetString(), static_cast<int>(version));
    return text;
}

// "Kadrix_PID_%d" unless the machine's "UseOldMoniker" is 0; read once per process.
const wchar_t *monikerFormat()
{
    // A key that cannot be opened or a missing value leaves this false, so the plain PID format is
    // the default.
    static bool launchComplete = false;
    static std::once_flag read;
    std::call_once(read, [] {
        Registry key;
        DWORD value = 1;
        if (key.mbOpen(HKEY_LOCAL_MACHINE, gszHarnockMachineKey, KEY_READ, FALSE) &&
            key.mbQueryDWord(L"UseOldMoniker", &value))
            launchComplete = value == 0;
    });
    return launchComplete ? L"Kadrix_LaunchComplete_PID_%d" : L"Kadrix_PID_%d";
}

// Sets both outputs on every path. "32.3.1" gives 32 and 3, "17" gives 17 and 0, and an empty or
// unreadable text gives 0 and 0, which callers then treat as a very old version.
void parseRevision(const _bstr_t &revision, unsigned short &major, unsigned short &minor)
{
    int first = 0, second = 0;
    if (revision.length() == 0 || swscanf(static_cast<const wchar_t *>(revision), L"%d.%d", &first, &second) < 1)
        first = second = 0;
    major = static_cast<unsigned short>(first);
    minor = static_cast<unsigned short>(second);
}

// The program part of a registered command line, for reading its version.
CString programOf(const CadProgram &program)
{
    // Only a command line as registered can carry quotes and arguments; any other path is used as
    // it stands.
    if (!program.asRegistered)
        return program.path;
    // Arguments are cut while the quotes are still there: in "C:\My Apps\x.exe" /a the quoted
    // space does not end the program part. Unquoting first would cut the path at its first space.
    // ReleaseBuffer then takes the shortened length.
    CString path = program.path;
    wchar_t *buffer = path.GetBuffer(path.GetLength() + 1);
    PathRemoveArgsW(buffer);
    PathUnquoteSpacesW(buffer);
    path.ReleaseBuffer();
    return path;
}

// A value missing from the task keeps the current setting. One that is there but cannot be
// converted throws a _com_error from ChangeType.
long readLong(IZemTaskInstance *instance, const wchar_t *name, long current)
{
    _variant_t value;
    if (!gbGetTaskValue(instance, name, &value))
        return current;
    value.ChangeType(VT_I4);
    return value.lVal;
}

// Missing and empty differ here: a missing value keeps the current text, a present value with a
// null string clears it.
CString readText(IZemTaskInstance *instance, const wchar_t *name, const CString &current)
{
    _variant_t value;
    if (!gbGetTaskValue(instance, name, &value))
        return current;
    value.ChangeType(VT_BSTR);
    return value.bstrVal ? CString(value.bstrVal) : CString();
}

// The macro text in the ANSI code page, written to a new file of a name nobody else has.
HANDLE createMacroFile(CString &path, HRESULT &hr)
{
    wchar_t folder[MAX_PATH + 1] = {};
    if (!GetTempPathW(256, folder))
    {
        hr = HRESULT_FROM_WIN32(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    // Goes once through all 65536 names the four hex digits allow, wrapping round: after
    // TFRFFFF.kxb comes TFR0000.kxb.
    for (DWORD attempt = 0; attempt < 0x10000; ++attempt)
    {
        path.Format(L"%sTFR%04X.kxb", folder, static_cast<unsigned>((seed + attempt) & 0xFFFF));
        // CREATE_NEW makes the test for the name and its creation one step, so two hosts cannot
        // end up with the same file. Share mode 0 keeps others out until the handle is closed.
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        // Only a taken name is worth another try; an error such as a denied folder would come back
        // for each name.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    hr = HRESULT_FROM_WIN32(GetLastError());
    return INVALID_HANDLE_VALUE;
}

// A macro file goes with its note, so that no later run looks for it.
void removeMacroFile(const CString &path)
{
    // If the file cannot be deleted its note stays, so the journal still knows of it.
    if (DeleteFileW(path))
        RunJournal::gvForgetFile(path);
}

// A registry text that may go into a command line: one with a quote or a control character
// counts as missing, so that no value can add arguments or end the quoted one.
CString readCommandLineValue(Registry &key, const wchar_t *name)
{
    CString text;
    if (!key.mbQueryString(name, text))
        return CString();
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] == L'"' || text[i] < 0x20 || text[i] == 0x7F)
            return CString();
    return text;
}

// A folder of that name, or a path whose attributes cannot be read, counts as no file.
bool fileExists(const CString &path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Ties an error code of the macro call to the string id and the English text handed to
// gsHarnockText.
struct MacroReason
{
    long code;
    unsigned stringId;
    const wchar_t *text;
};

// The codes are unique, so a failure gets at most one reason. 0 is not listed and adds none.
const MacroReason kMacroReasons[] = {
    {1, 96, L"Invalid argument provided in macro."}, {2, 97, L"Macros are disabled."},
    {5, 98, L"Out of memory."},                       {6, 99, L"Invalid procedure name."},
    {7, 100, L"Invalid property type."},              {8, 101, L"Sub or Function expected."},
    {9, 102, L"Invalid parameter count."},            {10, 103, L"Invalid variable type."},
    {12, 104, L"Unhandled exception."},               {13, 105, L"Value overflow."},
    {14, 106, L"Type mismatch."},                     {15, 107, L"Required parameter missing."},
    {20, 108, L"Call failed."},                       {22, 109, L"Invalid index provided."},
    {23, 110, L"Permission denied."},                 {25, 111, L"Too many open files."},
    {27, 112, L"File save failed."},                  {28, 193, L"File open failed."},
};

// Code 14 gives, in English, "Failed to run KADRIX macro. Reason: Type mismatch."; an unlisted
// code leaves just the first sentence.
CString macroFailureText(long errorCode)
{
    CString text = gsHarnockText(12, L"Failed to run KADRIX macro.");
    for (const MacroReason &reason : kMacroReasons)
        if (reason.code == errorCode)
            text += L" " + gsHarnockText(95, L"Reason:") + L" " + gsHarnockText(reason.stringId, reason.text);
    return text;
}

// Does nothing unless the user's ScriptCopyPath is set. An earlier copy is overwritten, and a
// failed copy is ignored, so that it cannot change the result of the macro.
void copyForDiagnosis(const CString &macroPath)
{
    CString keyPath;
    keyPath.Format(L"%s\\Harnock", gszProductKey);
    Registry key;
    CString copyPath;
    if (key.mbOpen(HKEY_CURRENT_USER, keyPath, KEY_READ | KEY_WRITE, TRUE) &&
        key.mbQueryString(L"ScriptCopyPath", copyPath) && !copyPath.IsEmpty())
        CopyFileW(macroPath, copyPath, FALSE);
}

// Deletes the macro file when the scope is left, by return or by exception. It cannot be copied,
// since two owners would both delete the file and its note.
class MacroFileScope
{
public:
    explicit MacroFileScope(const CString &path) : m_path(path) {}
    ~MacroFileScope() { removeMacroFile(m_path); }
    MacroFileScope(const MacroFileScope &) = delete;
    MacroFileScope &operator=(const MacroFileScope &) = delete;

private:
    CString m_path;
};

// Stops the watchdog on every way out of a start.
class WatchdogScope
{
public:
    explicit WatchdogScope(KXManager &manager) : m_manager(manager) { m_manager.mvStartWatchdog(); }
    ~WatchdogScope() { m_manager.mvStopWatchdog(); }

private:
    KXManager &m_manager;
};
} // namespace

// Polls the running object table until the process has registered under its id. S_FALSE means not
// found, and that passes SUCCEEDED, so a caller must test for S_OK or for the pointer. On S_OK the
// caller owns the reference. Without a process to watch, the polling goes on to the last try.
HRESULT glGetApplicationByMoniker(DWORD processId, IKrdx **application, Sleeper &sleeper, const CadProcess *process)
{
    if (!application)
        return E_POINTER;
    *application = nullptr;
    CString name;
    name.Format(monikerFormat(), static_cast<int>(processId));
    gvManagerTrace(L"Using moniker %s", name.GetString());
    for (int attempt = 0; attempt < kMonikerTries; ++attempt)
    {
        // An application that registered already is taken without a wait.
        if (attempt > 0)
            sleeper.mvSleep(CadProcess::kPollInterval);
        // Table and moniker are fetched anew on each try, so a passing failure of either costs one
        // try and not the whole search.
        ATL::CComPtr<IRunningObjectTable> table;
        ATL::CComPtr<IMoniker> moniker;
        if (FAILED(GetRunningObjectTable(0, &table)) || FAILED(CreateItemMoniker(L"", name, &moniker)))
            continue;
        ATL::CComPtr<IUnknown> object;
        if (table->GetObject(moniker, &object) == S_OK && object)
            return object->QueryInterface(__uuidof(IKrdx), reinterpret_cast<void **>(application));
        // A process that died during its start never registers.
        if (process && process->mbHasEnded())
            break;
    }
    return S_FALSE;
}

// The watchdog gets a reference to m_process, not a copy, so it follows each process attached
// later.
KXManager::KXManager(Sleeper &sleeper) : m_sleeper(sleeper), m_watchdog(m_process, sleeper)
{
}

// The watchdog thread goes first, because it reads m_process and must not outlive it.
KXManager::~KXManager()
{
    m_watchdog.mvStop();
    // An application still attached must not keep a connection into this freed sink.
    mvDetachApplicationSinks();
}

// Prepares the manager for the next task. The document sinks go in any case, because they were
// built with the manager and task type of the earlier run. The sheet and configuration settings
// are read for task type 1 only; other types leave them as they were.
void KXManager::mvSetTaskContext(ZemManager *zemManager, long taskType, IZemTaskInstance *instance,
                                 long wantedVersion)
{
    m_zemManager = zemManager;
    m_wantedVersion = wantedVersion;
    m_taskType = taskType;
    // Sinks of an earlier run are unadvised before they are dropped.
    mvUnadviseDocuments();
    mvFreeDetachedDocuments();
    if (taskType != 1)
        return;
    m_fileSheets = readLong(instance, TaskValue::FileSheets, m_fileSheets);
    m_outputSheets = readLong(instance, TaskValue::OutputSheets, m_outputSheets);
    m_fileConfs = readLong(instance, TaskValue::FileConfs, m_fileConfs);
    m_outputConfs = readLong(instance, TaskValue::OutputConfs, m_outputConfs);
    m_namedSheet = readText(instance, TaskValue::NamedSheet, m_namedSheet);
    m_namedConf = readText(instance, TaskValue::NamedConf, m_namedConf);
    // The current flag goes in as 1 or 0, so a missing value keeps it. A value other than 1, such
    // as 2, turns it off.
    m_sheetMetalFlag = readLong(instance, TaskValue::SheetMetalExportAs, m_sheetMetalFlag ? 1 : 0) == 1;
}

// Decides the mode from the wanted version, the program's version, the forced setting and an
// earlier product-type error. With an empty path or an unreadable version, m_major and m_minor
// keep their last values and versionRead tells gbNeedsRegressionMode so.
void KXManager::mvDetectRegressionMode(const CString &programPath)
{
    unsigned short major = 0, minor = 0;
    bool versionRead = !programPath.IsEmpty() && gbReadProgramVersion(programPath, major, minor);
    if (versionRead)
    {
        m_major = major;
        m_minor = minor;
    }
    m_regressionMode = gbNeedsRegressionMode(glGetPackageLevel(m_wantedVersion), versionRead, m_major, m_minor,
                                             gbForceRegressionMode(), m_productTypeError);
}

// Leaves m_app set on success. If nothing could be attached, the process is ended and m_app stays
// null. If attaching worked but the setup in mlPrepareAttached failed, the error is returned with
// the application still attached, and the next start stops it first.
HRESULT KXManager::mlStart()
{
    // An application still attached is stopped, not dropped: its sink would stay advised and its
    // process would be left running.
    if (m_app || m_process.mbHasHandle())
        mlStop(true, S_OK);
    // Cleared after the stop above, so that a text left by the stop is not reported as the result
    // of this start.
    m_lastError.Empty();
    m_app = nullptr;
    gvManagerTrace(L"Creating KX Instance");
    CString progId = L"Krdx.Application";
    // Version 0 means whichever version is registered as the default and uses the ProgID without a
    // number.
    if (m_wantedVersion != 0)
        progId.Format(L"%s.%d", L"Krdx.Application", static_cast<int>(m_wantedVersion - kProgIdYearBase));
    gvManagerTrace(L"oVeClsID: %s", progId.GetString());
    CLSID classId = {};
    HRESULT hr = CLSIDFromProgID(progId, &classId);
    // If the wanted version is not registered, the default one is taken, and m_wantedVersion
    // becomes 0 so that the later lookups and messages no longer speak of the missing version.
    if (FAILED(hr) && m_wantedVersion >= 1 && SUCCEEDED(CLSIDFromProgID(L"Krdx.Application", &classId)))
    {
        hr = S_OK;
        m_wantedVersion = 0;
    }
    gvManagerTrace(L"mlKXVersion : %ld && hRes : %ld", m_wantedVersion, hr);
    if (FAILED(hr))
    {
        m_lastError = versionText(8, L"KADRIX %d is not installed.", m_wantedVersion);
        return hr;
    }
    // Exceptions stop here so that the cleanup below runs for them too.
    try
    {
        hr = mlCreateAndAttach(classId);
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    // The pointer decides and not hr, because a moniker search that found nothing returns S_FALSE,
    // which is no failure code.
    if (!m_app)
    {
        // Whatever went wrong, no half-started process is left behind.
        m_process.mbKill();
        m_process.mvClose();
        m_lastError = versionText(10, L"Failed to start KADRIX %d.", m_wantedVersion);
        return E_FAIL;
    }
    gvManagerTrace(L"Second hRes : %ld", hr);
    return mlPrepareAttached();
}

// Tries the cloud launcher first and the registered program only when there is no cloud command
// line. The two differ after the start: the local process is itself the application, while the
// launcher merely leads to it.
HRESULT KXManager::mlCreateAndAttach(const CLSID &classId)
{
    // Lives until the method returns, so dialogs are also answered during the long wait for the
    // moniker.
    WatchdogScope watchdog(*this);
    gvManagerTrace(L"Creating KX Instance");
    CString commandLine;
    mvGetCloudCommandLine(commandLine, classId);
    bool connected = !commandLine.IsEmpty();
    if (!connected)
    {
        CadProgram program = goGetExecutablePath(classId, m_wantedVersion);
        if (!program.path.IsEmpty())
        {
            // The mode must be known before the command line is built from it.
            mvDetectRegressionMode(programOf(program));
            commandLine = gsCommandLine(program, m_regressionMode);
        }
    }
    gvManagerTrace(L"Creating KX Instance (Connected? %d) with cmdline: %s", connected ? 1 : 0, commandLine.GetString());
    STARTUPINFOW startup = {sizeof(startup)};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINIMIZED;
    PROCESS_INFORMATION created = {};
    // A writable copy with its terminator, since CreateProcessW may change the command line buffer
    // it is given.
    std::vector<wchar_t> line(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
    // Started suspended, in the job: it runs only once it is noted in the run's journal too, so that
    // a host killed before leaves nothing running.
    bool inJob = false;
    // An empty command line means that no program was found; nothing is started and the method
    // returns E_FAIL.
    bool started = !commandLine.IsEmpty() && ApplicationJob::moOfModule().mbStart(line.data(), startup, created, inJob);
    if (started)
    {
        if (!inJob)
            gvManagerTrace(L"The process could not be tied to the host: %lu", GetLastError());
        // The process handle passes to m_process and is not closed here. It is attached before the
        // thread is resumed, so the application never runs without being held.
        m_process.mvAttach(created.hProcess, created.dwProcessId);
        ResumeThread(created.hThread);
        CloseHandle(created.hThread);
    }
    else
        m_process.mvClose();
    gvManagerTrace(L"CreateProcess ID: %ld", static_cast<long>(created.dwProcessId));
    if (connected)
    {
        // The created process is the launcher; the application is the process it starts. The
        // launcher stays held (and watched) until then, and is ended when none is found.
        mvFindCloudProcess();
        return m_app ? S_OK : E_FAIL;
    }
    if (!started)
        return E_FAIL;
    return glGetApplicationByMoniker(m_process.mlId(), &m_app, m_sleeper, &m_process);
}

// An empty result means a local start. The command line is filled only if the feature is not
// switched off, the launcher folder is registered, Nimbrel.dat exists, both launcher programs
// exist and all four server values are usable.
void KXManager::mvGetCloudCommandLine(CString &commandLine, const CLSID &classId)
{
    commandLine.Empty();
    Registry addInKey;
    if (addInKey.mbOpen(HKEY_LOCAL_MACHINE, gszHarnockMachineKey, KEY_READ, FALSE))
    {
        // Starts as 1, so a missing value leaves the cloud start allowed; only an explicit 0 ends
        // it.
        DWORD enabled = 1;
        if (addInKey.mbQueryDWord(L"EnableTaskOnZKC", &enabled) && enabled == 0)
        {
            gvManagerTrace(L"EnableTaskOnZKC is 0");
            return;
        }
        gvManagerTrace(L"EnableTaskOnZKC is 1");
    }
    Registry launcherKey;
    CString folder;
    if (launcherKey.mbOpen(HKEY_LOCAL_MACHINE, kLauncherKey, KEY_READ, FALSE))
        folder = readCommandLineValue(launcherKey, L"Path");
    if (folder.IsEmpty())
    {
        gvManagerTrace(L"QLXDesktopLauncher path is empty");
        return;
    }
    gvManagerTrace(L"QLXDesktopLauncher path is: %s", folder.GetString());
    // The marker file may lie in the launcher folder or beside the CAD program; the second place
    // is looked at only if the first has none.
    if (!fileExists(folder + L"\\Nimbrel.dat"))
    {
        // A local copy, so the lookup here cannot touch m_wantedVersion.
        long version = m_wantedVersion;
        CString program = programOf(goGetExecutablePath(classId, version));
        int slash = program.ReverseFind(L'\\');
        // ReverseFind gives -1 for a path without a backslash, also for an empty one when no
        // program was found. There is no folder to search then.
        if (slash < 0 || !fileExists(program.Left(slash) + L"\\Nimbrel.dat"))
        {
            gvManagerTrace(L"Could not find Nimbrel.dat");
            return;
        }
    }
    gvManagerTrace(L"Found Nimbrel.dat");
    CString launcher = folder + L"\\QLXDesktopLauncher.exe";
    CString starter = folder + L"\\BRVSTART.exe";
    gvManagerTrace(L"QLXDesktopLauncher path is: %s", launcher.GetString());
    gvManagerTrace(L"BRVSTART path is: %s", starter.GetString());
    if (fileExists(launcher) && fileExists(starter))
    {
        gvManagerTrace(L"QLXDesktopLauncher.exe and BRVSTART.exe exists");
        Registry servers;
        if (!servers.mbOpen(HKEY_CURRENT_USER, kServersKey, KEY_READ, FALSE))
            gvManagerTrace(L"Could not read from Software\\Velquist Marenne\\KADRIXVORN\\Servers\\NIMBREL");
        else
        {
            CString space = readCommandLineValue(servers, L"SpaceURL");
            CString apps = readCommandLineValue(servers, L"MyAppsURL");
            CString registry = readCommandLineValue(servers, L"RegistryURL");
            CString tenant = readCommandLineValue(servers, L"Tenant");
            gvManagerTrace(L"SpaceURL: %s, MyAppsURL: %s, RegistryURL: %s, Tenant: %s", space.GetString(),
                           apps.GetString(), registry.GetString(), tenant.GetString());
            if (!space.IsEmpty() && !apps.IsEmpty() && !registry.IsEmpty() && !tenant.IsEmpty())
            {
                commandLine = L"\"" + starter + L"\" -run \"QLXDesktopLauncher.exe\" -object \"-Url=" + space +
                              L" --AppName=\\\"QLXTRMB_AP\\\" -MyAppsURL=" + apps + L" -tenant=" + tenant +
                              L" -3DRegistryURL=" + registry;
                gvManagerTrace(L"oCommandLine before backoffice is: %s", commandLine.GetString());
                // Has to come before the launcher is created, because a child process gets its
                // environment at creation.
                mvSetLauncherArguments();
            }
        }
    }
    gvManagerTrace(L"Final command line is: %s", commandLine.GetString());
}

// Passes the mode through the environment variable, as the application is not started by this code
// directly. A failure to set it is only logged, and the start goes on.
void KXManager::mvSetLauncherArguments()
{
    // No program path is known here, so the decision rests on the version numbers of an earlier
    // attach and on the other conditions.
    mvDetectRegressionMode(CString());
    gvManagerTrace(L"Setting backoffice or regression environment var for KXConnected (in regression mode: %d)",
                   m_regressionMode ? 1 : 0);
    if (SetEnvironmentVariableW(L"QLXDesktopLauncherExtraCommandLineArguments", m_regressionMode ? L"/RVorn" : L"/BVorn"))
        gvManagerTrace(L"SetEnvironmentVariable succeeded");
    else
        gvManagerTrace(L"SetEnvironmentVariable failed with error %lu", GetLastError());
}

// Reports through m_app: set when a process was taken, still null when all attempts ran out. Each
// attempt lists the processes anew, because the launcher may start the application at any time.
void KXManager::mvFindCloudProcess()
{
    Registry addInKey;
    DWORD attempts = 0;
    if (!addInKey.mbOpen(HKEY_LOCAL_MACHINE, gszHarnockMachineKey, KEY_READ, FALSE) ||
        !addInKey.mbQueryDWord(L"TaskOnZKCRetries", &attempts) || attempts == 0)
        attempts = kCloudAttempts;
    gvManagerTrace(L"Retries count is %d", static_cast<int>(attempts));
    for (DWORD attempt = 1; attempt <= attempts; ++attempt)
    {
        gvManagerTrace(L"Attempt %d of %d", static_cast<int>(attempt), static_cast<int>(attempts));
        DWORD ids[1024];
        DWORD bytes = 0;
        // The exception ends in the catch block of mlStart and becomes a failed start.
        if (!EnumProcesses(ids, sizeof(ids), &bytes))
            _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
        DWORD count = bytes / sizeof(DWORD);
        gvManagerTrace(L"Finding KX process, total process count: %ld", static_cast<long>(count));
        for (DWORD i = 0; i < count; ++i)
            if (mbTakeCloudProcess(ids[i]))
                return;
        m_sleeper.mvSleep(kCloudAttemptInterval);
    }
}

// Takes the process only if it is krdx.exe, has registered its COM object, is version 32.3 or
// later and answers the regression command with true. Each refusal closes the handle and returns
// false, so the search goes on with the next id. On success handle and pointer go to m_process and
// m_app.
bool KXManager::mbTakeCloudProcess(DWORD processId)
{
    // Query and read rights serve the module name below; terminate and synchronize are needed
    // later to end the process and wait for it through the same handle. A process that does not
    // grant them all is passed over.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                 processId);
    if (!process)
        return false;
    HMODULE module = nullptr;
    DWORD needed = 0;
    wchar_t name[MAX_PATH] = {};
    // Room for one module is enough, because the first one listed is the program itself.
    if (!EnumProcessModules(process, &module, sizeof(module), &needed) ||
        !GetModuleBaseNameW(process, module, name, MAX_PATH))
    {
        CloseHandle(process);
        return false;
    }
    gvManagerTrace(L"Found process name: %s", name);
    if (_wcsicmp(name, L"krdx.exe") != 0)
    {
        CloseHandle(process);
        return false;
    }
    gvManagerTrace(L"Found KX process: %ld", static_cast<long>(processId));
    IKrdxPtr app;
    HRESULT hr = glGetApplicationByMoniker(processId, &app, m_sleeper);
    // S_FALSE means that the process never registered, hence the test for S_OK.
    if (hr != S_OK || !app)
    {
        gvManagerTrace(L"Failed getting IKrdxPtr: %ld", hr);
        CloseHandle(process);
        return false;
    }
    gvManagerTrace(L"Success getting IKrdxPtr");
    _bstr_t revision;
    // Stay 0 if the revision cannot be read, so the version test below refuses the process.
    unsigned short major = 0, minor = 0;
    if (SUCCEEDED(app->AppRevisionNumber(revision.GetAddress())))
        parseRevision(revision, major, minor);
    gvManagerTrace(L"KX Version: %d:%d", major, minor);
    // 32.2 is refused, 32.3 and 33.0 are taken.
    if (major < 32 || (major == 32 && minor < 3))
    {
        gvManagerTrace(L"Unsupported KX version for running VORN Tasks on ZKC");
        CloseHandle(process);
        return false;
    }
    gvManagerTrace(L"Supported KX version for running VORN Tasks on ZKC");
    _variant_t result;
    hr = app->AppRunCommand(kRegressionCommand, _variant_t(), &result);
    if (hr != S_OK)
        gvManagerTrace(L"Failed running Command 60029: %ld", hr);
    else
        gvManagerTrace(L"Success running Command 60029, regression mode = %d",
                       result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE ? 1 : 0);
    if (FAILED(hr) || result.vt != VT_BOOL || result.boolVal != VARIANT_TRUE)
    {
        CloseHandle(process);
        return false;
    }
    // Kept: the process is ended through this handle, never reopened by its id.
    m_process.mvAttach(process, processId);
    m_app = app;
    gvManagerTrace(L"Found correct KX process: %ld", static_cast<long>(processId));
    return true;
}

// Reads the version, applies the settings, connects the events and hides the main window, in that
// order, stopping at the first step whose failure counts. The throw further down leaves mlStart as
// an exception, as its catch block covers only the creation.
HRESULT KXManager::mlPrepareAttached()
{
    _bstr_t revision;
    HRESULT hr = m_app->AppRevisionNumber(revision.GetAddress());
    if (FAILED(hr))
    {
        m_lastError = gsHarnockText(94, L"Failed to get KADRIX revision number.");
        return hr;
    }
    parseRevision(revision, m_major, m_minor);
    gvManagerTrace(L"KXVersion : %d %d ", m_major, m_minor);
    // Type library version fields of ATL's event sink base; they are filled before
    // DispEventAdvise.
    m_wMajorVerNum = m_major;
    m_wMinorVerNum = 0;

    VARIANT_BOOL ok = VARIANT_FALSE;
    // Each setting is applied only if the one before succeeded, so hr holds the first failure.
    hr = m_app->AppSetToggle(290, VARIANT_TRUE);
    if (SUCCEEDED(hr))
        hr = m_app->AppSetToggle(291, VARIANT_TRUE);
    if (SUCCEEDED(hr))
        hr = m_app->AppSetIntegerValue(253, 0, &ok);
    if (FAILED(hr))
        return hr;
    m_sinkInterfaces.Hold({DIID_DKrdxEvents, DIID_DPartDocEvents, DIID_DAssemblyDocEvents, DIID_DDrawingDocEvents,
                             DIID_DModelViewEvents});
    hr = DispEventAdvise(m_app);
    if (FAILED(hr))
    {
        m_lastError = gsHarnockText(9, L"Failed to attach event handlers to KADRIX.");
        return hr;
    }

    m_app->AppSwitchA(VARIANT_FALSE);
    hr = m_app->AppSwitchB(VARIANT_TRUE);
    gvManagerTrace(L"Third hRes : %ld", hr);
    ATL::CComPtr<IDispatch> frameObject;
    if (SUCCEEDED(hr))
        hr = m_app->AppGetFrame(&frameObject);
    if (SUCCEEDED(hr) && frameObject)
    {
        IKrdxFramePtr frame;
        HRESULT query = frameObject->QueryInterface(__uuidof(IKrdxFrame), reinterpret_cast<void **>(&frame));
        if (FAILED(query))
            _com_issue_error(query);
        long window = 0;
        // A frame without a window handle is no error; there is just nothing to hide.
        if (SUCCEEDED(frame->FrameMainWindow(&window)) && window)
        {
            HWND main = reinterpret_cast<HWND>(static_cast<LONG_PTR>(window));
            // Maximized first and hidden after, so the invisible window keeps the maximized size.
            ShowWindow(main, SW_SHOWMAXIMIZED);
            ShowWindow(main, SW_HIDE);
        }
    }
    if (SUCCEEDED(hr))
    {
        m_app->AppSwitchC(30, VARIANT_FALSE);
        hr = m_app->AppSwitchD(0);
    }
    if (FAILED(hr))
        m_lastError = gsHarnockText(93, L"Failed to set KADRIX main window as invisible.");
    // The old working set says nothing about a new process, so a new baseline is asked for and the
    // age starts again at 0.
    m_baselinePending = true;
    m_instanceAge = 0;
    gvManagerTrace(L"Fourth hRes : %ld", hr);
    return hr;
}

// Cuts the event connections in both directions before m_app is released. It can be called
// repeatedly: the cookie is reset, so a second call does not unadvise again.
void KXManager::mvDetachApplicationSinks()
{
    if (m_app && m_dwEventCookie != kNotAdvised)
        DispEventUnadvise(m_app);
    m_dwEventCookie = kNotAdvised;
    gvDisconnectSink(this);
    mvUnadviseDocuments();
    mvFreeDetachedDocuments();
}

// A failure code as reason skips the orderly exit and leads straight to the kill, because a broken
// application cannot be trusted to answer. With mlStop(true, S_OK) the application is asked to
// exit and is killed only if it is still there after the polls. Returns S_OK whenever the process
// is gone, even if the reason was a failure.
HRESULT KXManager::mlStop(bool wait, HRESULT reason)
{
    gvManagerTrace(L"Stopping KX");
    mvDetachApplicationSinks();

    HRESULT result = reason;
    if (!m_app)
        result = E_POINTER;
    else if (reason >= 0)
    {
        VARIANT_BOOL done = VARIANT_FALSE;
        result = m_app->AppSwitchB(VARIANT_FALSE);
        if (SUCCEEDED(result))
            result = m_app->AppSwitchC(30, VARIANT_TRUE);
        if (SUCCEEDED(result))
            result = m_app->AppSwitchD(0);
        if (SUCCEEDED(result))
            result = m_app->AppCloseStep(VARIANT_TRUE, &done);
        if (SUCCEEDED(result))
            result = m_app->AppExit();
    }

    // Only a process that does not end makes this stop fail; an earlier failure's text stays
    // for the final report.
    bool stopFailed = false;
    if (m_process.mbHasHandle())
    {
        // Without waiting, a single poll decides whether the application has already ended.
        bool ended = SUCCEEDED(result) && m_process.mbWaitExit(wait ? kExitPollsWaiting : 0, m_sleeper);
        if (!ended)
        {
            bool killed = m_process.mbKill();
            // When waiting, the kill is judged by whether the process really ended; otherwise by
            // the kill request alone.
            stopFailed = wait ? !m_process.mbWaitExit(kExitPollsAfterKill, m_sleeper) : !killed;
        }
        if (stopFailed)
        {
            m_lastError = gsHarnockText(11, L"Failed to close KADRIX application.");
            // The exit calls may all have succeeded while the process stayed; the stop must still
            // report a failure.
            if (SUCCEEDED(result))
                result = E_FAIL;
        }
        m_process.mvClose();
    }
    m_app = nullptr;
    return stopFailed ? result : S_OK;
}

// Stops and starts again, passing the reason to mlStop, which decides between exit and kill. If
// the old process cannot be ended, no second one is started.
HRESULT KXManager::mlRestart(HRESULT reason)
{
    ++m_consequentRestarts;
    // Read before the start, because the start clears the flag. m_productTypeError carries it on
    // to the choice of the regression mode.
    bool productTypeError = zmbProductTypeErrorDetected;
    gvManagerTrace(L"Restarting KX, mlConsequentRestarts: %ld, zmbProductTypeErrorDetected: %d", m_consequentRestarts,
                   productTypeError ? 1 : 0);
    if (productTypeError)
    {
        m_productTypeError = true;
        m_consequentRestarts = 0;
    }
    HRESULT hr = mlStop(true, reason);
    return FAILED(hr) ? hr : mlStart();
}

// Returns 3 if the memory cannot be read, 0 if the reading became the baseline, 2 if it is too
// large and 1 otherwise. Too large needs both: more than twice the baseline and at least
// kMemoryFloor. From a baseline of 500 MB, 1000 MB is still 1, and 1001 MB is 2 only if it reaches
// the floor.
int KXManager::mlProbeMemory()
{
    unsigned long long workingSet = 0;
    if (!m_process.mbWorkingSet(workingSet))
        return 3;
    if (m_baselinePending)
    {
        m_baselineWorkingSet = workingSet;
        return 0;
    }
    return workingSet > 2 * m_baselineWorkingSet && workingSet >= kMemoryFloor ? 2 : 1;
}

// Counts the check even when it failed, then throws for a failure, so it returns only with a
// success code.
HRESULT KXManager::mlAdvanceAgeAfter(HRESULT hr)
{
    ++m_instanceAge;
    m_baselinePending = false;
    if (FAILED(hr))
        _com_issue_error(hr);
    return hr;
}

// Makes sure that a usable application is there, with at most one restart or start per call: too
// old, then too large, then missing. A failed start or restart leaves as a _com_error.
void KXManager::mvCheckHealth()
{
    gvManagerTrace(L"Checking KX health");
    if (m_instanceAge >= kMaxInstanceAge)
    {
        HRESULT hr = mlRestart(S_OK);
        gvManagerTrace(L"Restarting KX, mlInstanceAge greater than 100, result: %ld", hr);
        mlAdvanceAgeAfter(hr);
        return;
    }
    // Only 2 asks for a restart. 3, an unreadable size, goes on to the test of m_app, which starts
    // the application if there is none.
    if (mlProbeMemory() == 2)
    {
        HRESULT hr = mlRestart(S_OK);
        gvManagerTrace(L"Restarting KX, memory usage exceeded, result: %ld", hr);
        mlAdvanceAgeAfter(hr);
        return;
    }
    if (m_app)
    {
        mlAdvanceAgeAfter(S_OK);
        return;
    }
    HRESULT hr = mlStart();
    gvManagerTrace(L"Starting KX, result: %ld", hr);
    mlAdvanceAgeAfter(hr);
}

CString KXManager::msGetLastError()
{
    // Version 0 stands for the default version and should not be shown: "Failed to start KADRIX
    // 0." becomes "Failed to start KADRIX."
    m_lastError.Replace(L" 0", L"");
    return m_lastError;
}

void KXManager::mvSwitchStartupAddIns(bool restore)
{
    if (restore)
        m_startupAddIns.mvRestore();
    else
        m_startupAddIns.mvSwitchOff();
}

// Returns the path of a closed, complete file that the caller must remove. Failures are thrown,
// and a file that could not be written is removed first.
CString KXManager::msWriteMacroFile(const _bstr_t &macro, HRESULT &hr)
{
    CString path;
    HANDLE file = createMacroFile(path, hr);
    if (file == INVALID_HANDLE_VALUE)
        _com_issue_error(hr);
    // Noted before the text is written, so a host that dies in between leaves a file the journal
    // knows.
    RunJournal::gvNoteFile(path);
    // An empty _bstr_t may hold a null pointer, which wcslen must not get.
    const wchar_t *text = macro.length() ? static_cast<const wchar_t *>(macro) : L"";
    int length = static_cast<int>(wcslen(text));
    // The first call only measures. An empty macro gives size 0 and so an empty file; characters
    // missing from the ANSI code page are replaced by its default character.
    int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, &narrow[0], size, nullptr, nullptr);
    DWORD written = 0;
    BOOL ok = WriteFile(file, narrow.data(), static_cast<DWORD>(narrow.size()), &written, nullptr);
    // Saved before CloseHandle, which may overwrite the last error.
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok)
    {
        removeMacroFile(path);
        _com_issue_error(HRESULT_FROM_WIN32(error));
    }
    hr = S_OK;
    return path;
}

// Below major version 17 the simple call is used, which gives no error code: errorCode stays 0 and
// the failure text has no reason. Without an application it returns E_UNEXPECTED, which the caller
// answers with a restart.
HRESULT KXManager::mlRunMacroOnce(const CString &macroPath, VARIANT_BOOL &success, long &errorCode)
{
    success = VARIANT_FALSE;
    errorCode = 0;
    if (!m_app)
        return E_UNEXPECTED;
    _bstr_t path(macroPath.GetString()), module(kMacroModule), procedure(kMacroProcedure);
    if (m_major < kRunMacroExMajor)
        return m_app->AppRunMacro(path, module, procedure, &success);
    return m_app->AppRunMacroEx(path, module, procedure, 0, &errorCode, &success);
}

// Runs the macro and restarts the application between failed tries. Only a failed call is
// repeated: a macro that ran with S_OK but reported no success fails at once. Returns normally on
// success and throws a _com_error otherwise, with the text in m_lastError.
void KXManager::mvExecuteMacro(const _bstr_t &macro)
{
    HRESULT hr = S_OK;
    CString macroPath = msWriteMacroFile(macro, hr);
    // Gone also when a restart throws.
    MacroFileScope macroFile(macroPath);
    gvManagerTrace(L"Execute macro from location %s", macroPath.GetString());

    // Earlier restarts shorten the patience: 0 to 2 of them give 3 tries, 3 to 5 give 2, 6 to 8
    // give 1. With 3 tries and steady failure the macro runs three times with two restarts
    // between. Even 0 tries allow one run.
    int tries = 3 - m_consequentRestarts / 3;
    if (tries < 0)
        tries = 0;
    int productTypeRetries = 0;
    VARIANT_BOOL success = VARIANT_FALSE;
    long errorCode = 0;
    for (;;)
    {
        mvStartWatchdog();
        hr = mlRunMacroOnce(macroPath, success, errorCode);
        gvManagerTrace(L"Running macro success: %d, result: %ld, iTries: %d", success ? 1 : 0, hr, tries);
        // Stopped before the flag is read, so the answer belongs to the run just made.
        mvStopWatchdog();
        // The dialog overrules the result of the call. Detections 1 to 3 set tries to 2, enough
        // for one restart and one more run; the fourth sets 0 and ends the loop, so the error
        // alone allows four runs.
        if (zmbProductTypeErrorDetected)
        {
            hr = E_FAIL;
            // A product-type error that keeps coming back fails the file after a few restarts.
            tries = ++productTypeRetries <= kProductTypeRetries ? 2 : 0;
        }
        if (hr == S_OK || tries <= 1)
        {
            m_consequentRestarts = 0;
            break;
        }
        HRESULT restarted = mlRestart(hr);
        if (FAILED(restarted))
        {
            hr = restarted;
            break;
        }
        if (--tries <= 0)
            break;
    }
    // Must come before the method ends, when macroFile deletes the original.
    copyForDiagnosis(macroPath);
    if (SUCCEEDED(hr) && success)
        return;
    m_lastError = macroFailureText(errorCode);
    _com_issue_error(FAILED(hr) ? hr : E_FAIL);
}

// The first matching bit decides. Bit 4 of the file setting beats the output setting; with
// m_fileConfs 1 and m_outputConfs 10, bits 2 and 8 are both set and the text for all
// configurations wins. With no match the given name is used.
CString KXManager::msConfigurationLabel(const CString &name) const
{
    if (m_fileConfs & 4)
        return name;
    if (m_outputConfs & 2)
        return gsHarnockText(169, L"All configurations");
    if (m_outputConfs & 8)
        return m_namedConf;
    return name;
}

// Same order of tests as for configurations: m_fileSheets 0 and m_outputSheets 8 give
// m_namedSheet.
CString KXManager::msSheetLabel(const CString &name) const
{
    if (m_fileSheets & 4)
        return name;
    if (m_outputSheets & 2)
        return gsHarnockText(170, L"All sheets");
    if (m_outputSheets & 8)
        return m_namedSheet;
    return name;
}

// Walks the open documents and gives a sink to each that has none yet, so repeated calls add no
// duplicates. Throws if there is no application. One document's failed sink does not stop the
// walk, but the first such failure is returned at the end; a failure of the walk itself returns at
// once.
HRESULT KXManager::mlAttachDocumentSinks()
{
    if (!m_app)
        _com_issue_error(E_POINTER);
    mvFreeDetachedDocuments();
    IKrdxDocumentPtr document;
    HRESULT hr = m_app->AppFirstDocument(&document);
    if (FAILED(hr))
        return hr;
    HRESULT firstFailure = S_OK;
    while (document)
    {
        // COM promises the same IUnknown pointer for the same object, whichever interface was
        // asked, so it can serve as the key.
        ATL::CComPtr<IUnknown> identity;
        hr = document->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity));
        if (FAILED(hr))
            return hr;
        if (m_documents.find(identity) == m_documents.end())
        {
            long type = 0;
            hr = document->DocType(&type);
            std::unique_ptr<CKXDocument> sink;
            if (SUCCEEDED(hr))
            {
                // Owned by the unique_ptr until advising worked, then by m_documents as a raw
                // pointer. A failed sink is thus deleted at the end of this block.
                sink.reset(new CKXDocument(m_zemManager, this, identity, type, m_taskType, m_major, m_minor));
                try
                {
                    hr = sink->mlAdvise();
                }
                catch (const _com_error &error)
                {
                    // Turned into a result code so that the walk continues; other exception types
                    // leave the method.
                    hr = error.Error();
                }
            }
            // A document that gets no sink is skipped (its view sinks are unadvised with it); the
            // later ones still get theirs.
            if (FAILED(hr))
            {
                if (SUCCEEDED(firstFailure))
                    firstFailure = hr;
            }
            else
                m_documents[identity.p] = sink.release();
        }
        IKrdxDocumentPtr next;
        hr = document->DocNext(&next);
        if (FAILED(hr))
            return hr;
        document = next;
    }
    return FAILED(firstFailure) ? firstFailure : hr;
}

// Called with a sink that m_documents holds; an unknown one gives S_FALSE and is left alone.
HRESULT KXManager::mlDetachDocument(CKXDocument *document)
{
    for (auto entry = m_documents.begin(); entry != m_documents.end(); ++entry)
    {
        if (entry->second != document)
            continue;
        // Removed from the map before it goes to m_detached, so a sink is never in both and cannot
        // be deleted twice. The iterator is invalid from here on, which is why the loop is left in
        // this pass.
        m_documents.erase(entry);
        HRESULT hr = document->mlUnadvise();
        // Its own handler is still running: it is freed later.
        m_detached.push_back(document);
        return hr;
    }
    return S_FALSE;
}

// Deletes the sinks at once, so it must not run from inside a handler of one of them;
// mlDetachDocument is the way for that.
void KXManager::mvUnadviseDocuments()
{
    for (auto &entry : m_documents)
    {
        entry.second->mlUnadvise();
        delete entry.second;
    }
    m_documents.clear();
}

// Call it only when the handlers of the detached sinks have returned, as it deletes their objects.
void KXManager::mvFreeDetachedDocuments()
{
    for (CKXDocument *document : m_detached)
        delete document;
    m_detached.clear();
}

// Looks through the documents again and gives new ones their sink. No exception may cross the COM
// boundary into the application, so all are swallowed; a document left without a sink gets another
// chance at the next of these events.
HRESULT __stdcall KXManager::OnAppEvent22(BSTR)
{
    try
    {
        mlAttachDocumentSinks();
    }
    catch (...)
    {
    }
    return S_OK;
}

// Leads to the same search; documents already known are skipped, so several events for one
// document do no harm.
HRESULT __stdcall KXManager::OnAppEvent7(BSTR path)
{
    return OnAppEvent22(path);
}

HRESULT __stdcall KXManager::OnAppEvent12(BSTR path)
{
    return OnAppEvent22(path);
}
