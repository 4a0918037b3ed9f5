#include "TaskRunLock.h"

TaskRunLock::~TaskRunLock()
{
    if (m_mutex)
        CloseHandle(m_mutex);
}

// The instance's named mutex exists exactly while a run holds it: its first creator runs.
bool TaskRunLock::mbTake(const CString &instanceId)
{
    CString name = L"HarnockTaskRun_" + instanceId;
    name.Replace(L'\\', L'_');
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    m_mutex = mutex;
    return true;
}
