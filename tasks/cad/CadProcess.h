#pragma once
// The CAD application's process as the driver holds it: the handle kept from its creation (or
// from the search that took it) and its id. Ending or polling it always goes through that
// handle, never through an id reopened later that another process may have taken meanwhile.
#include "Sleeper.h"
#include <RunJournal.h>
#include <atomic>

class CadProcess
{
public:
    static constexpr DWORD kPollInterval = 1000;
    static constexpr UINT kKilledExitCode = 255;

    CadProcess() = default;
    CadProcess(const CadProcess &) = delete;
    CadProcess &operator=(const CadProcess &) = delete;
    ~CadProcess() { mvClose(); }

    // Takes over the handle (closing the one held before). The process is noted in the run's
    // journal while it is held, so that a run after a killed host ends it.
    void mvAttach(HANDLE process, DWORD id);
    void mvClose();

    DWORD mlId() const { return m_id; }
    bool mbHasHandle() const { return m_handle.load() != nullptr; }
    // Safe from the watchdog thread: the handle stays open while the watchdog runs.
    bool mbKill() const;
    // Up to polls + 1 times: wait 1000 ms, then true as soon as the process has ended.
    bool mbWaitExit(int polls, Sleeper &sleeper) const;
    bool mbHasEnded() const;
    // The working set in bytes; false when it cannot be read.
    bool mbWorkingSet(unsigned long long &bytes) const;

private:
    std::atomic<HANDLE> m_handle{nullptr};
    std::atomic<DWORD> m_id{0};
    RunJournal::ProcessNote m_note;
};
