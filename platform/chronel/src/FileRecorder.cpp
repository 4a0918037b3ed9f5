/*
 * Turns each logging call into one line appended to a text file. The logging methods only name
 * their operation and turn their arguments into strings; write then adds the time stamp, encodes
 * the line and does the file work under a lock. The settings are read from the registry once, when
 * GetChronel first creates the recorder, and afterwards live in memory, where the setters change
 * them. The vault list does not filter what write stores: it only answers IsVaultEnabled, so a
 * caller that wants the limit kept has to ask first.
 */
#include <windows.h>
#include <shlobj.h>
#include <initializer_list>
#include <string>
#include <vector>
#include "Chronel.h"

namespace {

const wchar_t kKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Chronel";

// The paths come out in the set's sorted order, whatever order they were added in: b and a give
// "a|b". An empty set gives an empty string, so its field stays in the line and the later fields
// keep their position.
std::wstring joined(const ChronelRecorder::Paths &paths)
{
    std::wstring text;
    for (const std::wstring &path : paths)
        text += (text.empty() ? L"" : L"|") + path;
    return text;
}

// The first conversion measures, the second fills. As the length is passed explicitly, no
// terminating null is counted or written: a text of one "é" gives n = 2 and so two bytes.
std::string utf8(const std::wstring &text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    return bytes;
}

// An empty result means that the data folder could not be had; write then stores nothing.
std::wstring defaultLogFile()
{
    wchar_t base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base)))
        return std::wstring();
    std::wstring folder = std::wstring(base) + L"\\KADRIX\\KADRIX VORN";
    // Creates missing levels in between as well. The result is ignored because a folder that
    // already exists is also reported through an error code.
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return folder + L"\\Chronel.log";
}

// Writes each record as one line at the end of the log file.
class FileRecorder final : public ChronelRecorder
{
public:
    FileRecorder()
    {
        InitializeCriticalSection(&m_lock);
        // Preset to 1, so that a missing value leaves the recorder on.
        DWORD enabled = 1, cb = sizeof(enabled);
        RegGetValueW(HKEY_CURRENT_USER, kKey, L"Enabled", RRF_RT_REG_DWORD, nullptr, &enabled, &cb);
        m_bEnabled = enabled != 0;
        wchar_t path[MAX_PATH] = {};
        // The size is in bytes. Holding back one character keeps the last element of the zeroed
        // buffer out of the call's reach.
        cb = sizeof(path) - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogFile", RRF_RT_REG_SZ, nullptr, path, &cb) == ERROR_SUCCESS && *path)
            m_logFile = path;
        else
            m_logFile = defaultLogFile();
        std::vector<wchar_t> vaults(32768);
        cb = static_cast<DWORD>(vaults.size() * sizeof(wchar_t));
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"Vaults", RRF_RT_REG_MULTI_SZ, nullptr, vaults.data(), &cb) ==
            ERROR_SUCCESS) {
            // Also reached when the list is empty; then no vault passes IsVaultEnabled until
            // SetVaultEnabled adds one.
            m_bAllVaults = false;
            // The block is a run of null-terminated strings closed by an empty one: for "A" and
            // "BC" the pointer moves 2 characters to "BC", then 3 to the closing null, which ends
            // the loop.
            for (const wchar_t *p = vaults.data(); *p; p += wcslen(p) + 1)
                m_vaults.push_back(p);
        }
    }

    void LogFolderScenario(std::wstring scenario, std::wstring path, std::wstring root, int nKind) override
    {
        write({L"FolderScenario", scenario, path, root, std::to_wstring(nKind)});
    }
    void LogAddScenario(std::wstring scenario, std::wstring file, std::wstring folder, std::wstring root, int nKind,
                        int nFlags) override
    {
        write({L"AddScenario", scenario, file, folder, root, std::to_wstring(nKind), std::to_wstring(nFlags)});
    }
    void LogCopyScenario(std::wstring scenario, std::wstring from, std::wstring to, std::wstring root,
                         int nKind) override
    {
        write({L"CopyScenario", scenario, from, to, root, std::to_wstring(nKind)});
    }
    void LogDeleteScenario(std::wstring scenario, Paths paths, std::wstring root, bool bFromVault) override
    {
        write({L"DeleteScenario", scenario, joined(paths), root, bFromVault ? L"1" : L"0"});
    }
    void LogMoveFolderScenario(std::wstring scenario, std::wstring from, std::wstring to, std::wstring root,
                               int nKind) override
    {
        write({L"MoveFolderScenario", scenario, from, to, root, std::to_wstring(nKind)});
    }
    void LogMoveFileScenario(std::wstring scenario, std::wstring from, std::wstring toFolder, std::wstring root,
                             int nKind, int nFlags) override
    {
        write({L"MoveFileScenario", scenario, from, toFolder, root, std::to_wstring(nKind), std::to_wstring(nFlags)});
    }
    void LogRenameScenario(std::wstring scenario, std::wstring from, std::wstring newName, std::wstring root,
                           int nKind) override
    {
        write({L"RenameScenario", scenario, from, newName, root, std::to_wstring(nKind)});
    }
    void LogGetScenario(std::wstring scenario, Paths paths, int nFlags) override
    {
        write({L"GetScenario", scenario, joined(paths), std::to_wstring(nFlags)});
    }
    void LogCheckInScenario(std::wstring scenario, Paths paths, int nFlags) override
    {
        write({L"CheckInScenario", scenario, joined(paths), std::to_wstring(nFlags)});
    }
    void LogUndoCheckOutScenario(std::wstring scenario, Paths paths, int nFlags) override
    {
        write({L"UndoCheckOutScenario", scenario, joined(paths), std::to_wstring(nFlags)});
    }
    void LogStateChangeScenario(std::wstring scenario, Paths paths, std::wstring state) override
    {
        write({L"StateChangeScenario", scenario, joined(paths), state});
    }
    void LogSearchScenario(std::wstring scenario, std::wstring query) override
    {
        write({L"SearchScenario", scenario, query});
    }
    void LogOpenScenario(std::wstring scenario, std::wstring path) override
    {
        write({L"OpenScenario", scenario, path});
    }
    void LogFileSetScenario(std::wstring scenario, Paths paths, int nKind) override
    {
        write({L"FileSetScenario", scenario, joined(paths), std::to_wstring(nKind)});
    }
    void LogText(std::wstring text) override { write({L"Text", text}); }
    void BeginScenario(std::wstring scenario) override { write({L"BeginScenario", scenario}); }
    void EndScenario() override { write({L"EndScenario"}); }
    void Flush() override {} // every line is written through at once
    bool IsEnabled() override { return m_bEnabled; }
    void SetEnabled(bool bEnabled) override { m_bEnabled = bEnabled; }
    std::wstring GetLogFile() override { return m_logFile; }
    // Takes effect with the next record, since write opens the file anew each time. The folder is
    // not created here, and an empty path stops the recording.
    void SetLogFile(std::wstring path) override { m_logFile = path; }
    // A recorder that is turned off answers false for every vault, and an empty root is refused
    // even while all vaults are recorded.
    bool IsVaultEnabled(std::wstring root) override
    {
        if (!m_bEnabled || root.empty())
            return false;
        if (m_bAllVaults)
            return true;
        for (const std::wstring &vault : m_vaults)
            if (_wcsicmp(vault.c_str(), root.c_str()) == 0)
                return true;
        return false;
    }
    void SetVaultEnabled(std::wstring root, bool bEnabled) override
    {
        // Naming vaults one by one limits the records to the named ones.
        m_bAllVaults = false;
        for (auto it = m_vaults.begin(); it != m_vaults.end(); ++it)
            if (_wcsicmp(it->c_str(), root.c_str()) == 0) {
                // Erasing invalidates the iterator, so the loop has to end here.
                m_vaults.erase(it);
                break;
            }
        // Any entry found above is gone by now, so enabling a vault twice does not list it twice.
        if (bEnabled)
            m_vaults.push_back(root);
    }
    void BeginFileSet(Paths paths, int nFlags, int nReserved) override
    {
        write({L"BeginFileSet", joined(paths), std::to_wstring(nFlags), std::to_wstring(nReserved)});
    }
    void EndFileSet() override { write({L"EndFileSet"}); }

private:
    void write(std::initializer_list<std::wstring> fields)
    {
        if (!m_bEnabled || m_logFile.empty())
            return;
        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t stamp[32];
        _snwprintf(stamp, 32, L"%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                   now.wMinute, now.wSecond, now.wMilliseconds);
        std::wstring line = stamp;
        for (const std::wstring &field : fields)
            line += L"\t" + field;
        std::string bytes = utf8(line + L"\r\n");
        EnterCriticalSection(&m_lock);
        // Append access puts the data at the current end of the file, and the share modes let
        // others read or write the log meanwhile. If the file cannot be opened, the line is
        // dropped and the caller is not told.
        HANDLE file = CreateFileW(m_logFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(file);
        }
        LeaveCriticalSection(&m_lock);
    }

    CRITICAL_SECTION m_lock;
    bool m_bEnabled = true;
    std::wstring m_logFile;
    bool m_bAllVaults = true;
    std::vector<std::wstring> m_vaults;
};

} // namespace

// The static's initialiser runs once, even when several threads make the first call together.
ChronelRecorder *GetChronel()
{
    // Lives as long as the process: callers keep the pointer and never release it.
    static FileRecorder *recorder = new FileRecorder;
    return recorder;
}
