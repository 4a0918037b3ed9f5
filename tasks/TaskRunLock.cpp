#include "TaskRunLock.h"

namespace
{
// A mutex is taken again by the thread that owns it: a run started inside another run's wait on
// the same thread is told apart by the locks this thread holds, innermost first.
thread_local TaskRunLock *t_innermost = nullptr;
} // namespace

TaskRunLock::~TaskRunLock()
{
    if (!m_mutex)
        return;
    t_innermost = m_outer;
    ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
}

// The instance's named mutex is owned while a run holds it; one abandoned by a killed host is
// owned by the run that finds it so.
HRESULT TaskRunLock::mlTake(const CString &instanceId)
{
    CString name = L"HarnockTaskRun_" + instanceId;
    name.Replace(L'\\', L'_');
    for (const TaskRunLock *held = t_innermost; held; held = held->m_outer)
        if (held->m_name == name)
            return kInstanceRunning;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex)
        return HRESULT_FROM_WIN32(GetLastError());
    DWORD wait = WaitForSingleObject(mutex, 0);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        HRESULT hr = wait == WAIT_TIMEOUT ? kInstanceRunning : HRESULT_FROM_WIN32(GetLastError());
        CloseHandle(mutex);
        return hr;
    }
    m_mutex = mutex;
    m_name = name;
    m_outer = t_innermost;
    t_innermost = this;
    return S_OK;
}
