#include "ApplicationJob.h"
#include <vector>

namespace
{
// Not in the headers of the Windows 7 level the add-in builds for.
constexpr DWORD_PTR kJobListAttribute = ProcThreadAttributeValue(13, FALSE, TRUE, FALSE);

// An attribute list that names the job a process is created into; none without a job, or where
// the system cannot create a process into one.
class JobAttribute
{
public:
    // The job's handle is read at the process's creation, from where it stands.
    explicit JobAttribute(HANDLE *job)
    {
        if (!job)
            return;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_buffer.resize(size);
        auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        m_list = list;
        if (!UpdateProcThreadAttribute(m_list, 0, kJobListAttribute, job, sizeof(*job), nullptr, nullptr))
            mvClear();
    }
    JobAttribute(const JobAttribute &) = delete;
    JobAttribute &operator=(const JobAttribute &) = delete;
    ~JobAttribute() { mvClear(); }

    LPPROC_THREAD_ATTRIBUTE_LIST mpList() const { return m_list; }

private:
    void mvClear()
    {
        if (m_list)
            DeleteProcThreadAttributeList(m_list);
        m_list = nullptr;
    }

    std::vector<BYTE> m_buffer;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};
} // namespace

ApplicationJob &ApplicationJob::moOfModule()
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

bool ApplicationJob::mbStart(wchar_t *commandLine, const STARTUPINFOW &startup, PROCESS_INFORMATION &created,
                             bool &inJob)
{
    inJob = false;
    bool haveJob = m_job || mbCreate();
    JobAttribute attribute(haveJob ? &m_job : nullptr);
    STARTUPINFOEXW extended = {};
    extended.StartupInfo = startup;
    extended.lpAttributeList = attribute.mpList();
    extended.StartupInfo.cb = extended.lpAttributeList ? sizeof(extended) : sizeof(startup);
    DWORD flags = CREATE_SUSPENDED | (extended.lpAttributeList ? EXTENDED_STARTUPINFO_PRESENT : 0);
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &extended.StartupInfo, &created))
        return false;
    inJob = extended.lpAttributeList || (haveJob && AssignProcessToJobObject(m_job, created.hProcess));
    return true;
}
