#pragma once
// One run of a task instance at a time on this machine's session: a second run of an instance
// that is running would add and check in the same outputs while the first still writes them.
#include <afxstr.h>
#include <windows.h>

class TaskRunLock
{
public:
    TaskRunLock() = default;
    TaskRunLock(const TaskRunLock &) = delete;
    TaskRunLock &operator=(const TaskRunLock &) = delete;
    ~TaskRunLock();

    // False when a run of the instance holds it already, in this process or another.
    bool mbTake(const CString &instanceId);

private:
    HANDLE m_mutex = nullptr;
};
