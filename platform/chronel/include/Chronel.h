// Chronel: the benchmark recorder of the vault client, present only where benchmarks are taken.
// Callers load Chronel.dll themselves and call its export GetChronel (no arguments), which returns
// the process-wide recorder; the recorder is never released by its callers.
//
// What is recorded goes, one line per call, as UTF-8 text to the file named by the string value
// "LogFile" of HKCU\Software\Kadrix\Applications\Malvetta Enterprise\Chronel, else to
// Chronel.log in the user's data folder (%LOCALAPPDATA%\KADRIX\KADRIX VORN\). A line is the local
// time (yyyy-mm-dd hh:mm:ss.mmm), the operation and its arguments, separated by tabs; a set is its
// paths joined by "|". The DWORD value "Enabled" set to 0 turns the recorder off; the
// multi-string value "Vaults" limits the vaults whose check-outs are recorded to those root paths
// (compared without regard to case); without it every vault is recorded. SetVaultEnabled names
// vaults one by one in the same way.
#pragma once

#include <set>
#include <string>

// The table of operations is the contract with the callers: its order must not change. The
// positions that the add-ins do not call are kept for the recorder's other clients.
class ChronelRecorder
{
public:
    using Paths = std::set<std::wstring>;

    virtual void LogFolderScenario(std::wstring scenario, std::wstring path, std::wstring root, int nKind) = 0; // 0
    virtual void LogAddScenario(std::wstring scenario, std::wstring file, std::wstring folder, std::wstring root,
                                int nKind, int nFlags) = 0;                                                   // 1
    virtual void LogCopyScenario(std::wstring scenario, std::wstring from, std::wstring to, std::wstring root,
                                 int nKind) = 0;                                                               // 2
    virtual void LogDeleteScenario(std::wstring scenario, Paths paths, std::wstring root, bool bFromVault) = 0; // 3
    virtual void LogMoveFolderScenario(std::wstring scenario, std::wstring from, std::wstring to, std::wstring root,
                                       int nKind) = 0;                                                         // 4
    virtual void LogMoveFileScenario(std::wstring scenario, std::wstring from, std::wstring toFolder,
                                     std::wstring root, int nKind, int nFlags) = 0;                            // 5
    virtual void LogRenameScenario(std::wstring scenario, std::wstring from, std::wstring newName, std::wstring root,
                                   int nKind) = 0;                                                             // 6
    virtual void LogGetScenario(std::wstring scenario, Paths paths, int nFlags) = 0;                           // 7
    virtual void LogCheckInScenario(std::wstring scenario, Paths paths, int nFlags) = 0;                       // 8
    virtual void LogUndoCheckOutScenario(std::wstring scenario, Paths paths, int nFlags) = 0;                  // 9
    virtual void LogStateChangeScenario(std::wstring scenario, Paths paths, std::wstring state) = 0;           // 10
    virtual void LogSearchScenario(std::wstring scenario, std::wstring query) = 0;                             // 11
    virtual void LogOpenScenario(std::wstring scenario, std::wstring path) = 0;                                // 12
    virtual void LogFileSetScenario(std::wstring scenario, Paths paths, int nKind) = 0;                        // 13
    virtual void LogText(std::wstring text) = 0;                                                               // 14
    virtual void BeginScenario(std::wstring scenario) = 0;                                                     // 15
    virtual void EndScenario() = 0;                                                                            // 16
    virtual void Flush() = 0;                                                                                  // 17
    virtual bool IsEnabled() = 0;                                                                              // 18
    virtual void SetEnabled(bool bEnabled) = 0;                                                                // 19
    virtual std::wstring GetLogFile() = 0;                                                                     // 20
    virtual void SetLogFile(std::wstring path) = 0;                                                            // 21
    virtual bool IsVaultEnabled(std::wstring root) = 0;                                                        // 22
    virtual void SetVaultEnabled(std::wstring root, bool bEnabled) = 0;                                        // 23
    virtual void BeginFileSet(Paths paths, int nFlags, int nReserved) = 0;                                     // 24
    virtual void EndFileSet() = 0;                                                                             // 25

protected:
    ~ChronelRecorder() = default;
};

using PfnGetChronel = ChronelRecorder *(*)();

#ifdef CHRONEL_BUILD
extern "C" __declspec(dllexport) ChronelRecorder *GetChronel();
#endif
