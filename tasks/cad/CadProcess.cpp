#include "CadProcess.h"
#include <psapi.h>

void CadProcess::mvAttach(HANDLE process, DWORD id)
{
    mvClose();
    m_handle = process;
    m_id = id;
    m_note.mvNote(process, id);
}

void CadProcess::mvClose()
{
    HANDLE process = m_handle.exchange(nullptr);
    if (process)
        CloseHandle(process);
    m_id = 0;
    m_note.mvForget();
}

bool CadProcess::mbKill() const
{
    HANDLE process = m_handle;
    return process && TerminateProcess(process, kKilledExitCode);
}

bool CadProcess::mbHasEnded() const
{
    DWORD code = 0;
    HANDLE process = m_handle;
    return process && GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
}

bool CadProcess::mbWaitExit(int polls, Sleeper &sleeper) const
{
    // Each poll waits on the process itself, so that an exit ends the wait at once instead of
    // after the full interval; only the exit code decides.
    for (int poll = 0; poll <= polls; ++poll)
    {
        sleeper.mbWaitForEvent(m_handle, kPollInterval);
        if (mbHasEnded())
            return true;
    }
    return false;
}

bool CadProcess::mbWorkingSet(unsigned long long &bytes) const
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    HANDLE process = m_handle;
    if (!process || mbHasEnded() || !GetProcessMemoryInfo(process, &counters, sizeof(counters)))
        return false;
    bytes = counters.WorkingSetSize;
    return true;
}
