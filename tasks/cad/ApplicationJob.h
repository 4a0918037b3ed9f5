#pragma once
// The job that ties the CAD applications a host starts to the host: the system ends them when its
// last handle closes, which a killed host's end does too. A job that cannot be made leaves the
// processes to the run journal's note alone.
#include <windows.h>

class ApplicationJob
{
public:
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
