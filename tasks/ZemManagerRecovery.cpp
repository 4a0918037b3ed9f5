// What a run whose host was killed left in the vault and on disk, put right by the next run on
// the same vault once the journal has ended the killed run's application.
#include "ZemManager.h"
#include "HarnockStrings.h"
#include "RunJournal.h"
#include "TaskRunLock.h"
#include "TaskStatus.h"
#include "VaultErrorLog.h"
#include "ZemVaultCalls.h"
#include <shlwapi.h>

namespace
{
// The result an instance ends with when its host ended during the run.
constexpr HRESULT kHostEnded = HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED);
constexpr DWORD kHeld = RunJournal::kOutputAdding | RunJournal::kOutputAdded | RunJournal::kOutputCheckedOut
                        | RunJournal::kOutputLog;

CString formatted(const wchar_t *format, const CString &value)
{
    CString text;
    text.Format(format, value.GetString());
    return text;
}

// The vault file is still the one the run noted, checked out by this user on this computer: a
// file another user or computer holds, or that was replaced since, is not the ended run's.
bool isHeldHere(IZemFile *file, const RunJournal::OutputNote &note, long userId, const _bstr_t &computer)
{
    long fileId = 0, holder = 0;
    _bstr_t holdingComputer;
    return SUCCEEDED(file->FileId(&fileId)) && (!note.fileId || static_cast<unsigned long>(fileId) == note.fileId)
        && SUCCEEDED(file->CheckedOutByUser(&holder)) && holder && holder == userId
        && SUCCEEDED(file->CheckedOutOnComputer(holdingComputer.GetAddress()))
        && gbSameTextIgnoringCase(holdingComputer, computer);
}
} // namespace

void ZemManager::mvRecoverAbandonedRuns(RecoveryLog &log)
{
    RunJournal::gvRecoverAbandonedTasks(m_vaultRoot, [&](const RunJournal::AbandonedTask &task) {
        if (SUCCEEDED(task.unreported))
            log.mvLogLine(formatted(L"A task host ended during the run of task instance %s: what the run left is put right.",
                                    task.instanceId));
        try
        {
            mvRecoverOutputs(task, log);
        }
        catch (const _com_error &error)
        {
            log.mvLogVaultError(error.Error(), L"Putting right the outputs of the ended run.");
        }
        try
        {
            mvEndAbandonedInstance(task, log);
        }
        catch (const _com_error &error)
        {
            log.mvLogVaultError(error.Error(), formatted(L"Ending task instance %s.", task.instanceId));
        }
    });
}

// An output the run added is whole (outputs go to the vault after the application stopped) and
// is checked in: undoing the add would throw away a good file. A vault file the run checked out
// and wrote over is checked in only when it is whole; else its check-out is undone and the
// vault's version comes back.
void ZemManager::mvRecoverOutputs(const RunJournal::AbandonedTask &task, RecoveryLog &log)
{
    IZemVault5 *vault = mpRequireVault();
    long userId = 0;
    _bstr_t computer;
    gvCheckVaultCall(vault->QueryLoggedInUserId(&userId));
    gvCheckVaultCall(vault->QueryComputerName(computer.GetAddress()));
    std::vector<VaultIdPairRecord> checkIns;
    std::vector<CString> checkInPaths;
    for (const RunJournal::OutputNote &note : task.outputs) {
        if (RunJournal::gbIsOutputOfLiveRun(note.path)) {
            log.mvLogLine(formatted(L"'%s' was left: a run still running writes it.", note.path));
            continue;
        }
        ATL::CComPtr<IZemFolder> folder;
        ATL::CComPtr<IZemFile> file;
        HRESULT hr = mlLookUpFile(note.path, folder, file);
        if (FAILED(hr)) {
            log.mvLogVaultError(hr, formatted(L"Looking up '%s' in the vault.", note.path));
            continue;
        }
        if (hr == S_OK && file) {
            long folderId = 0;
            if (!(note.flags & kHeld) || !isHeldHere(file, note, userId, computer))
                continue;
            if ((note.flags & RunJournal::kOutputCheckedOut) && !(note.flags & RunJournal::kOutputLog)
                && !task.outputsComplete) {
                hr = file->UndoCheckOut(0, 0);
                if (FAILED(hr))
                    log.mvLogVaultError(hr, formatted(L"Undoing the check-out of '%s'.", note.path));
                else
                    log.mvLogLine(formatted(L"The check-out of '%s' was undone: the ended run had not finished writing it.",
                                            note.path));
                continue;
            }
            long fileId = 0;
            if (SUCCEEDED(file->FileId(&fileId)) && folder && SUCCEEDED(folder->FolderId(&folderId))) {
                checkIns.push_back(VaultIdPairRecord{fileId, folderId});
                checkInPaths.push_back(note.path);
            }
            continue;
        }
        if (note.flags & RunJournal::kOutputLog) {
            mvAddEndedRunLog(note.path, checkIns, log);
            continue;
        }
        // A file the vault does not know: removed only when the ended run wrote it where there was
        // none, below the vault root.
        if (note.flags & (RunJournal::kOutputExisted | RunJournal::kOutputLog) || !mbIsUnderVaultRoot(note.path)
            || !PathFileExistsW(note.path))
            continue;
        if (gbDeleteLocalFile(note.path))
            log.mvLogLine(formatted(L"Removed '%s': the ended run wrote it and the vault does not know it.", note.path));
        else
            log.mvLogVaultError(HRESULT_FROM_WIN32(GetLastError()), formatted(L"Removing '%s'.", note.path));
    }
    if (checkIns.empty())
        return;
    HRESULT hr = mlCheckInFiles(checkIns, 1);
    if (FAILED(hr)) {
        log.mvLogVaultError(hr, L"Checking in what the ended run left checked out.");
        return;
    }
    for (const CString &path : checkInPaths)
        log.mvLogLine(formatted(L"Checked in '%s', which the ended run had left checked out.", path));
}

// The ended run's log, which the vault does not know yet, goes in as the run would have put it
// at its end: it tells what that run did, a recovery it made too.
void ZemManager::mvAddEndedRunLog(const CString &path, std::vector<VaultIdPairRecord> &checkIns, RecoveryLog &log)
{
    if (!mbIsUnderVaultRoot(path) || !PathFileExistsW(path))
        return;
    long fileId = 0, folderId = 0;
    HRESULT hr = mlAddLocalFile(path, fileId, folderId);
    if (FAILED(hr)) {
        log.mvLogVaultError(hr, formatted(L"Adding '%s', the ended run's log.", path));
        return;
    }
    checkIns.push_back(VaultIdPairRecord{fileId, folderId});
    log.mvLogLine(formatted(L"Added '%s', the ended run's log, to the vault.", path));
}

// An instance that a run of this session runs again, or that has ended, is left as it is.
void ZemManager::mvEndAbandonedInstance(const RunJournal::AbandonedTask &task, RecoveryLog &log)
{
    if (task.instanceId.IsEmpty())
        return;
    ATL::CComPtr<IZemTaskInstance> instance;
    HRESULT hr = mpRequireVault()->LookUpTaskInstance(_bstr_t(task.instanceId), &instance);
    if (hr != S_OK || !instance) {
        gvCheckVaultCall(hr);
        return;
    }
    TaskRunLock running;
    if (running.mlTake(task.instanceId) != S_OK) {
        log.mvLogLine(formatted(L"Task instance %s was left: it is running again.", task.instanceId));
        return;
    }
    long status = 0;
    gvCheckVaultCall(instance->ReadInstanceStatus(&status));
    if (status == e_statusFinished || status == e_statusFinishedOther || status == e_statusFailed)
        return;
    if (FAILED(task.unreported)) {
        gvCheckVaultCall(instance->ReportInstanceStatus(e_statusFailed, task.unreported,
                                                        _bstr_t(task.unreportedText.GetString()), _variant_t(), 0));
        log.mvLogLine(formatted(L"Task instance %s was ended as failed: its run could not report its result.",
                                task.instanceId));
        return;
    }
    CString text = gsHarnockText(619, L"The task host ended during the run.");
    gvCheckVaultCall(instance->ReportInstanceStatus(e_statusFailed, kHostEnded, _bstr_t(text.GetString()), _variant_t(), 0));
    log.mvLogLine(formatted(L"Task instance %s was ended as failed: its task host ended during the run.",
                            task.instanceId));
}
