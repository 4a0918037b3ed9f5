#pragma once
// One run of a task instance at a time on this machine's session: a second run of an instance
// that is running would add and check in the same outputs while the first still writes them.
#include <afxstr.h>
#include <windows.h>

class TaskRunLock
{
public:
    // A run of the instance holds the lock already, in this process or another.
    static constexpr HRESULT kInstanceRunning = HRESULT_FROM_WIN32(ERROR_BUSY);

    TaskRunLock() = default;
    TaskRunLock(const TaskRunLock &) = delete;
    TaskRunLock &operator=(const TaskRunLock &) = delete;
    // Released by the thread that took it, which holds the run.
    ~TaskRunLock();

    // S_OK when taken, kInstanceRunning, or the failure to make the lock.
    HRESULT mlTake(const CString &instanceId);

private:
    HANDLE m_mutex = nullptr;
    CString m_name;
    // The lock this thread took before, while this one is held.
    TaskRunLock *m_outer = nullptr;
};
