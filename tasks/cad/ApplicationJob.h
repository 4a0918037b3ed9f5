#pragma once
// The job that ties the CAD applications a host starts to the host: the system ends them when its
// last handle closes, at the host's end, killed or not. One for the host's life: a driver released
// with an application attached leaves it running until then. A job that cannot be made leaves the
// processes to the run journal's note alone.
#include <windows.h>

class ApplicationJob
{
public:
    static ApplicationJob &moOfHost();

    ApplicationJob() = default;
    ApplicationJob(const ApplicationJob &) = delete;
    ApplicationJob &operator=(const ApplicationJob &) = delete;
    ~ApplicationJob();

    // Puts a process (started suspended, so that it runs nothing outside the job) into the job;
    // false when the job or the assignment failed.
    bool mbAdd(HANDLE process);

private:
    bool mbCreate();

    HANDLE m_job = nullptr;
};
