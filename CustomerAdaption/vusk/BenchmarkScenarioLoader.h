// The optional benchmark recorder: Chronel.dll from the vault client's installation folder, when it
// is there. The library stays loaded for the life of the process; the recorder is never released.
#pragma once

#include <afx.h>

#include <set>
#include <string>

#include "Chronel.h"

class ActionData;

class BenchmarkScenarioLoader
{
public:
    BenchmarkScenarioLoader();
    virtual ~BenchmarkScenarioLoader() = default;
    BenchmarkScenarioLoader(const BenchmarkScenarioLoader &) = delete;
    BenchmarkScenarioLoader &operator=(const BenchmarkScenarioLoader &) = delete;

    // The recorder when the library is there and records; null otherwise.
    ChronelRecorder *mpEnabledRecorder() const;

    static ChronelRecorder::Paths moPaths(const CString &sPath) { return {std::wstring(sPath.GetString())}; }

private:
    ChronelRecorder *mpRecorder = nullptr;
};

// The records of a file checked out by a command, when the recorder records the run's vault.
void gvRecordCheckOut(const ActionData &run, const CString &sPath);
