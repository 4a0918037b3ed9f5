#pragma once
// The job that ties the CAD applications the task add-in starts to it: the system ends them when
// the job's handle closes, at the host's end, killed or not, or when the add-in's module is
// unloaded, for then no driver is left to stop them. A driver released with an application still
// attached leaves it running until then. A job that cannot be made leaves the processes to the
// run journal's note alone.
#include <windows.h>

class ApplicationJob
{
public:
    static ApplicationJob &moOfModule();

    ApplicationJob() = default;
    ApplicationJob(const ApplicationJob &) = delete;
    ApplicationJob &operator=(const ApplicationJob &) = delete;
    ~ApplicationJob();

    // Starts a process suspended, in the job from its first instant, so that a host killed while
    // the creation is under way leaves nothing running. Where the system cannot create a process
    // into a job (before Windows 10) it is put in the job as soon as it is created, and inJob
    // tells whether it went in. False when no process was started (GetLastError tells why).
    bool mbStart(wchar_t *commandLine, const STARTUPINFOW &startup, PROCESS_INFORMATION &created, bool &inJob);

private:
    bool mbCreate();

    HANDLE m_job = nullptr;
};
