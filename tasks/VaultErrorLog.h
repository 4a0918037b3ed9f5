#pragma once
// Where the vault work of a run writes the vault errors it meets: the task's log file, kept by
// the run's macro builder.
#include <afxstr.h>
#include <windows.h>

class VaultErrorLog
{
public:
    // Appends the text with the vault's name and description of the HRESULT.
    virtual void mvLogVaultError(HRESULT hr, const CString &text) = 0;

protected:
    ~VaultErrorLog() = default;
};

// The run's log as the recovery of an ended run tells its steps there.
class RecoveryLog : public VaultErrorLog
{
public:
    // Appends the text as a line of its own.
    virtual void mvLogLine(const CString &text) = 0;

protected:
    ~RecoveryLog() = default;
};
