/*
 * Looks up an optional recorder library and, when it is present and enabled, logs a checked-out
 * file to it as a one-path file set. Every step that fails leaves the recorder null, so recording
 * is skipped without an error.
 */
#include "BenchmarkScenarioLoader.h"

#include <io.h>

#include <SettingsLight.h>

#include "ActionData.h"
#include "CmdSupport.h"

BenchmarkScenarioLoader::BenchmarkScenarioLoader()
{
    // Only by full path from the client's folder: without a configured folder nothing is loaded.
    CString sFolder = SettingsLight().moGetPath(e_installationFolder5);
    if (sFolder.IsEmpty())
        return;
    // No separator is added, so the folder must already end with one.
    CString sPath = sFolder + L"Chronel.dll";
    if (_waccess(sPath, 0) != 0)
        return;
    HMODULE hLibrary = LoadLibraryW(sPath);
    if (!hLibrary)
        return;
    auto pfnGet = reinterpret_cast<PfnGetChronel>(GetProcAddress(hLibrary, "GetChronel"));
    if (pfnGet)
        mpRecorder = pfnGet();
}

ChronelRecorder *BenchmarkScenarioLoader::mpEnabledRecorder() const
{
    return mpRecorder && mpRecorder->IsEnabled() ? mpRecorder : nullptr;
}

void gvRecordCheckOut(const ActionData &run, const CString &sPath)
{
    // The loader is a temporary that ends with this statement; the recorder pointer stays usable
    // because the library is not unloaded.
    ChronelRecorder *pRecorder = BenchmarkScenarioLoader().mpEnabledRecorder();
    if (!pRecorder || !pRecorder->IsVaultEnabled(goVaultRootPath(run.mpVault).GetString()))
        return;
    ChronelRecorder::Paths paths = BenchmarkScenarioLoader::moPaths(sPath);
    pRecorder->BeginFileSet(paths, 0, 0);
    pRecorder->LogFileSetScenario(L"Checking out the file through dispatch", paths, 1);
    pRecorder->EndFileSet();
}
