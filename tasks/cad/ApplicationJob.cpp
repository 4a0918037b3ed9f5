#include "ApplicationJob.h"

ApplicationJob &ApplicationJob::moOfHost()
{
    static ApplicationJob job;
    return job;
}

ApplicationJob::~ApplicationJob()
{
    // An application still in the job ends here, as with a killed host.
    if (m_job)
        CloseHandle(m_job);
}

bool ApplicationJob::mbCreate()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
    {
        CloseHandle(job);
        return false;
    }
    m_job = job;
    return true;
}

bool ApplicationJob::mbAdd(HANDLE process)
{
    return (m_job || mbCreate()) && AssignProcessToJobObject(m_job, process);
}
