#pragma once
// The status of a running task instance: the vault asks for pause, resume and cancel through it,
// and the run reports its own state there.
#include "Sleeper.h"
#include <ZemVault.h>

enum e_taskStatus : long
{
    e_statusRunning = 3,
    e_statusPaused = 5,
    e_statusCancelRequested = 6,
    e_statusFinished = 7,
    e_statusFinishedOther = 8,
    e_statusFailed = 9,
    e_statusPauseRequested = 10,
    e_statusResumeRequested = 11,
};

// The HRESULT a cancel travels with.
constexpr HRESULT kTaskCancelled = 1;
constexpr DWORD kPausePollInterval = 5000;

// Returns when the run may go on; a pause request waits (polling every 5000 ms) until resume or
// cancel. Throws _com_error 1 on cancel, the failing HRESULT of a status call otherwise.
void gvCheckPauseOrCancel(IZemTaskInstance *instance, Sleeper &sleeper);
