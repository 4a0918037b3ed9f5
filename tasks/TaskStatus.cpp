/*
 * Lets a run obey the vault's requests at the points where it calls in: one status read decides
 * between going on, waiting out a pause and throwing the cancel code.
 */
#include "TaskStatus.h"
#include <comdef.h>

namespace
{
long readStatus(IZemTaskInstance *instance)
{
    long status = 0;
    HRESULT hr = instance->ReadInstanceStatus(&status);
    if (FAILED(hr))
        _com_issue_error(hr);
    return status;
}

void reportStatus(IZemTaskInstance *instance, long status)
{
    HRESULT hr = instance->ReportInstanceStatus(status, S_OK, nullptr, _variant_t(), 0);
    if (FAILED(hr))
        _com_issue_error(hr);
}
} // namespace

void gvCheckPauseOrCancel(IZemTaskInstance *instance, Sleeper &sleeper)
{
    if (!instance)
        _com_issue_error(E_POINTER);
    long status = readStatus(instance);
    if (status == e_statusPauseRequested)
    {
        reportStatus(instance, e_statusPaused);
        for (;;)
        {
            // The first pass still holds the pause request, so it sleeps once before reading
            // again; a status other than resume or cancel keeps the run waiting.
            if (status == e_statusResumeRequested)
                break;
            // kTaskCancelled is 1, which FAILED does not count as a failure: catchers must compare
            // the value.
            if (status == e_statusCancelRequested)
                _com_issue_error(kTaskCancelled);
            sleeper.mvSleep(kPausePollInterval);
            status = readStatus(instance);
        }
        reportStatus(instance, e_statusRunning);
        return;
    }
    if (status == e_statusCancelRequested)
        _com_issue_error(kTaskCancelled);
}
