// Adding and checking in the outputs of a run, their references to their sources, and the single
// check-in of the task's log file.
#include "ZemManager.h"
#include "CanonicalPath.h"
#include "CheckInCallback.h"
#include "LocalCopy.h"
#include "PathOccupant.h"
#include "RunJournal.h"
#include "RunJournalTasks.h"
#include "TaskValues.h"
#include "VaultErrorLog.h"
#include "ZemVaultCalls.h"
#include <VaultRecords.h>
#include <ZemErrorCodes.h>
#include <shlwapi.h>
#include <algorithm>

namespace
{
constexpr wchar_t CheckInComment[] = L"KADRIX Task Add-in";

bool localFileExists(const CString &path)
{
    return !path.IsEmpty() && PathFileExistsW(path);
}

// A set of files as the vault's id pairs.
class IdPairs : public SafeArr<VaultIdPairRecord>
{
public:
    explicit IdPairs(const std::vector<VaultIdPairRecord> &pairs) : SafeArr(static_cast<ULONG>(pairs.size()))
    {
        for (size_t i = 0; i < pairs.size(); ++i)
            (*this)[static_cast<long>(i)] = pairs[i];
    }
};

// Comment, files, preparation and commit, stopping at the first failure.
HRESULT checkIn(IZemBatchCheckIn *batch, IDispatch *vault, SafeArr<VaultIdPairRecord> &files, long flags,
                IZemUnlockOpCallback *callback)
{
    HRESULT hr = gpRequired(batch)->SetCheckInComment(_bstr_t(CheckInComment));
    SAFEARRAY *array = files.mpGetArray();
    if (SUCCEEDED(hr))
        hr = batch->AddFilesToCheckIn(vault, &array);
    long prepared = 0;
    if (SUCCEEDED(hr))
        hr = batch->PrepareCheckIn(0, flags, 0, &prepared);
    if (SUCCEEDED(hr))
        hr = batch->CommitCheckIn(0, callback);
    return hr;
}

CString formatted(const wchar_t *format, const CString &first, const CString &second = CString())
{
    CString text;
    text.Format(format, first.GetString(), second.GetString());
    return text;
}

void logText(VaultErrorLog &log, HRESULT hr, const wchar_t *text)
{
    log.mvLogVaultError(hr, CString(text));
}

CString leftText(const CString &path)
{
    return formatted(L"'%s' was left: it could not be added to the vault, and nothing shows that it is the file the run "
                     L"wrote.",
                     path);
}
} // namespace

HRESULT ZemManager::mlAddOutputFilesToVault(IZemVault5 *vault, IZemTaskInstance *instance, VaultErrorLog &log)
{
    // The run's saves are over. The outputs saved by a file whose macro did not end are noted now;
    // those noted after the last macro that saved them keep that proof, whatever is at their paths
    // since.
    mvReleaseHeldOutputs();
    mvNoteWrittenOutputs();
    HRESULT hr = mlAddOutputs(vault, instance, log);
    mvRemoveOutputsNotAdded(log);
    HRESULT putBack = mlPutBackKeptCopies(&log);
    // An output left out of the vault work, not replaced, or not in the vault as the run's own for
    // any reason, fails the pass as a failed add would.
    if (SUCCEEDED(hr))
        hr = FAILED(m_skippedOutput) ? m_skippedOutput : FAILED(putBack) ? putBack : mlFirstOutputFailure();
    return SUCCEEDED(hr) ? putBack : hr;
}

// A replaced output whose new file is not in the vault (the vault refused it, or the application
// never wrote it) has failed, and the output is no longer one of the run's. Its kept copy goes back
// into the vault, added and checked in, only where the recovery would put it back too: the
// decision is made under the journal's lock from the copy's note, with the marks of later runs'
// take-outs on it, and the vault's file at the path. A copy that cannot go back is handed to the
// next run's recovery with its notes. S_OK when there was none.
HRESULT ZemManager::mlPutBackKeptCopies(VaultErrorLog *log)
{
    HRESULT result = S_OK;
    std::vector<VaultIdPairRecord> checkIns;
    CString run = RunJournal::gsCurrentRunName();
    for (auto output = m_outputs.begin(); output != m_outputs.end();) {
        if (output->kept.IsEmpty()) {
            ++output;
            continue;
        }
        VaultIdPairRecord added{};
        bool goes = false;
        HRESULT hr = mlDecideKeptCopy(*output, log, goes);
        if (SUCCEEDED(hr) && goes) {
            mvDropKeptCopy(*output);
            result = FAILED(result) ? result : E_ZEM_FILE_NOT_FOUND;
            output = m_outputs.erase(output);
            continue;
        }
        if (SUCCEEDED(hr))
            hr = mlFreePathForKeptCopy(output->path, log);
        if (SUCCEEDED(hr))
            hr = mlReturnKeptCopy(run, output->path, output->kept, added);
        if (FAILED(hr)) {
            // Where the copy is now: still where it was kept, or moved to the path before the add failed.
            CString left = PathFileExistsW(output->kept) ? output->kept : output->path;
            mvSetOutcome(output->path, Outcome::Refused, hr,
                         formatted(L"The vault's former version of '%s' could not go back into the vault; it is in "
                                   L"'%s'.", output->path, left),
                         log);
            result = FAILED(result) ? result : hr;
            RunJournal::gvHandOverOutput(output->path);
            output->kept.Empty();
            ++output;
            continue;
        }
        checkIns.push_back(added);
        mvSetOutcome(output->path, Outcome::Left, E_ZEM_FILE_NOT_FOUND,
                     formatted(L"'%s' was not replaced: the vault's former version went back into the vault.",
                               output->path),
                     log);
        result = FAILED(result) ? result : E_ZEM_FILE_NOT_FOUND;
        output = m_outputs.erase(output);
    }
    HRESULT hr = checkIns.empty() ? S_OK : mlCheckInFiles(checkIns, 1);
    if (FAILED(hr) && log)
        logText(*log, hr, L"Checking in the vault's former versions of outputs that were not replaced.");
    return FAILED(result) ? result : hr;
}

// Whether the output's kept copy goes rather than back, told in the log when it goes.
HRESULT ZemManager::mlDecideKeptCopy(const File &output, VaultErrorLog *log, bool &goes)
{
    RunJournal::OutputNote note;
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    CString why;
    HRESULT hr = S_OK;
    {
        RunJournal::Lock lock;
        note = RunJournal::goNoteOfKeptCopy(output.path, output.kept);
        note.kept = output.kept;
        if (FAILED(hr = mlReadPathNow(note, folder, file)))
            return hr;
        goes = mbKeptCopyGoes(note, hr == S_OK ? file.p : nullptr, L"the run", why);
    }
    if (goes)
        mvSetOutcome(output.path, Outcome::Left, E_ZEM_FILE_NOT_FOUND,
                     why.IsEmpty() ? formatted(L"'%s' was not replaced.", output.path) : why, log);
    return S_OK;
}

// What is at the path now is not proven the run's: the copy proven the run's went with the
// outputs the vault did not take. Whoever wrote it (the application, unseen by the proof, or a
// person), it is set aside whole, named in the log. A file the vault knows by now is another
// run's, and the copy waits for the next run's recovery; so does one held with no sharing.
HRESULT ZemManager::mlFreePathForKeptCopy(const CString &path, VaultErrorLog *log)
{
    PathOccupant occupant;
    HRESULT hr = occupant.mlOpen(path);
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    if (FAILED(hr = mlLookUpFile(path, folder, file)))
        return hr;
    if (hr == S_OK)
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    CString aside;
    return occupant.mlSetAside(aside, [&](const CString &name) {
        if (log)
            log->mvLogVaultError(E_ZEM_NAME_ALREADY_EXISTS,
                                 formatted(L"'%s' was set aside as '%s', so that the vault's former version could go "
                                           L"back: nothing shows that it is the file the run wrote.",
                                           path, name));
    });
}

// A new output below the vault root that the vault did not take (a full disk, no right to add, a
// path too long for it) would stay behind as a local file the vault does not know. A file the
// vault knows by now (another run added it) is the vault's and stays, and so does one that is not
// the copy the run noted as written (a person saved it there meanwhile, or it was there before
// the run). Each such output has failed, and the log says where its file is; that of a replaced
// output is told as its former version goes back or goes.
void ZemManager::mvRemoveOutputsNotAdded(VaultErrorLog &log)
{
    for (const File &output : m_outputs) {
        if (output.informational || output.separate || output.checkedOut || output.fileId || !output.underVaultRoot)
            continue;
        bool told = !output.kept.IsEmpty() || mpOutcomeOf(output.path);
        if (!localFileExists(output.path)) {
            // The application wrote nothing there, or what it wrote was deleted since.
            if (output.written && !told)
                mvSetOutcome(output.path, Outcome::Left, E_ZEM_FILE_NOT_FOUND,
                             formatted(L"'%s' was not added to the vault: the file the run wrote there is gone.",
                                       output.path),
                             &log);
            continue;
        }
        ATL::CComPtr<IZemFolder> folder;
        ATL::CComPtr<IZemFile> file;
        if (m_vault && mlLookUpFile(output.path, folder, file) == S_OK) {
            if (!told)
                mvSetOutcome(output.path, Outcome::Left, E_ZEM_NAME_ALREADY_EXISTS,
                             formatted(output.written && output.written->mbIsAt(output.path)
                                           ? L"'%s' was not added to the vault: the vault holds another file at its "
                                             L"path by now; the file the run wrote is left there as that file's local "
                                             L"copy."
                                           : L"'%s' was not added to the vault: the vault holds another file at its "
                                             L"path by now, and the file the run wrote is no longer there.",
                                       output.path),
                             &log);
            continue;
        }
        CString why;
        HRESULT hr = mlRemoveWrittenCopy(output.path, output.path, output.written, why);
        HRESULT code = hr == S_OK ? E_ZEM_IO_ERROR : hr;
        // Any other file at a replaced output's path is set aside as its former version goes back.
        if (hr == S_FALSE && !told)
            mvSetOutcome(output.path, Outcome::Left, E_ZEM_IO_ERROR, leftText(output.path), &log);
        else if (hr != S_FALSE && !told)
            mvSetOutcome(output.path, Outcome::Refused, code, why, &log);
        else if (hr != S_FALSE)
            log.mvLogVaultError(code, why);
    }
    for (const TooLongOutput &output : m_tooLongOutputs) {
        CString why;
        HRESULT hr = localFileExists(output.callPath) ? mlRemoveWrittenCopy(output.path, output.callPath, output.written, why)
                                                      : S_OK;
        if (hr == S_FALSE)
            log.mvLogVaultError(E_ZEM_IO_ERROR, leftText(output.path));
        else if (!why.IsEmpty())
            log.mvLogVaultError(hr == S_OK ? E_ZEM_IO_ERROR : hr, why);
    }
}

HRESULT ZemManager::mlRemoveWrittenCopy(const CString &path, const CString &callPath,
                                        const std::optional<LocalCopy> &written, CString &why)
{
    HRESULT hr = written ? glRemoveIfCopy(callPath, *written) : S_FALSE;
    if (hr == S_OK)
        why = formatted(L"Removed '%s': it could not be added to the vault.", path);
    else if (FAILED(hr))
        why = formatted(L"Removing '%s'.", path);
    return hr;
}

// Whatever fails on the way, what the run holds checked out is checked in: a file left checked
// out would be locked for everybody else. The first failure is the result.
HRESULT ZemManager::mlAddOutputs(IZemVault5 *vault, IZemTaskInstance *instance, VaultErrorLog &log)
{
    ATL::CComPtr<IZemVaultEx> vaultEx = goQueryOptional<IZemVaultEx>(vault);
    if (m_outputs.empty())
        return S_OK;
    HRESULT added = mlAddNewOutputs(vaultEx, log);
    if (std::none_of(m_outputs.begin(), m_outputs.end(), [](const File &output) { return output.checkedOut; }))
        return added;
    HRESULT sourceData = S_OK;
    if (m_taskType == e_taskConvert) {
        sourceData = mlUpdateOutputCards(instance);
        if (SUCCEEDED(sourceData))
            sourceData = mlAddSourceReferences(instance);
        if (FAILED(sourceData))
            logText(log, sourceData, L"Error creating references from source to destination file.");
    }
    HRESULT checkedIn = mlCheckInOutputs(vaultEx, instance, log);
    return FAILED(added) ? added : FAILED(sourceData) ? sourceData : checkedIn;
}

HRESULT ZemManager::mlAddNewOutputs(IZemVaultEx *vault, VaultErrorLog &log)
{
    ATL::CComPtr<IZemBatchAdd> add;
    HRESULT hr = glOpenUtility(vault, ZemUtil_BatchAdd, add);
    if (FAILED(hr)) {
        logText(log, hr, L"Creating ZemUtil_BatchAdd interface.");
        return hr;
    }
    std::vector<size_t> queued;
    HRESULT refused = mlQueueNewOutputs(add, log, queued);
    if (queued.empty())
        return refused;
    SafeArr<BatchAddResultRecord> results;
    long count = static_cast<long>(queued.size());
    hr = add->CommitAdd(0, SafeArrOut<BatchAddResultRecord>(results), 0, 0, &count);
    if (FAILED(hr)) {
        logText(log, hr, L"Adding files to the vault. No permission to add files to the destination folder?");
        return hr;
    }
    HRESULT marked = mlMarkAddedOutputs(results, queued, log);
    return FAILED(refused) ? refused : marked;
}

// An output goes to the vault by its output path: the vault answers with the folder it was queued
// to, a backslash and its name, which is how the answer finds it again. The first refusal of the
// queue is the result.
HRESULT ZemManager::mlQueueNewOutputs(IZemBatchAdd *add, VaultErrorLog &log, std::vector<size_t> &queued)
{
    HRESULT refused = S_OK;
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        const File &output = m_outputs[i];
        // The log file, checked in on its own, is never added again with the outputs.
        if (output.informational || output.separate || output.checkedOut || !localFileExists(output.outputPath)
            || !mbIsUnderVaultRoot(output.outputPath) || !output.underVaultRoot)
            continue;
        // Only the copy the run noted as written is its output, as for the recovery: any other file
        // at the path (a person's save over it, another run's file) is left or set aside, and told
        // as the outputs not added are. An output that failed already is not sent.
        if (!output.written || !output.written->mbIsAt(output.path) || mbHasFailed(output.path)) {
            refused = FAILED(refused) ? refused : E_ZEM_IO_ERROR;
            continue;
        }
        HRESULT hr = gpRequired(add)->QueueLocalFile(_bstr_t(output.outputPath),
                                                     _bstr_t(goParentPath(output.outputPath)), 0, nullptr, 1);
        if (FAILED(hr)) {
            CString text;
            text.Format(L"Adding file '%s' from path.", static_cast<const wchar_t *>(output.path));
            log.mvLogVaultError(hr, text);
            refused = FAILED(refused) ? refused : hr;
            continue;
        }
        // Noted before the commit: a host killed after it leaves the output checked out.
        RunJournal::gvNoteOutput(output.path, RunJournal::kOutputAdding);
        queued.push_back(i);
    }
    return refused;
}

// A name that exists in the vault by now was free when the output was recorded: another run
// added that file meanwhile and holds it. It is not this run's to check in. A queued output the
// answer does not mark added has failed, and so has the pass.
HRESULT ZemManager::mlMarkAddedOutputs(SafeArr<BatchAddResultRecord> &results, const std::vector<size_t> &queued,
                                       VaultErrorLog &log)
{
    // What the vault answered for each output that an answer names.
    std::vector<std::optional<HRESULT>> answers(m_outputs.size());
    long count = results.mpGetData() ? results.mlGetCount() : 0;
    for (long i = 0; i < count; ++i) {
        const BatchAddResultRecord &result = results[i];
        CString path = result.mbsPath ? CString(result.mbsPath) : CString();
        CString outputPath = gsOutputPath(path);
        for (size_t index : queued)
            if (gbSameTextIgnoringCase(m_outputs[index].outputPath, outputPath))
                answers[index] = result.mhResult;
        if (result.mhResult == E_ZEM_NAME_ALREADY_EXISTS) {
            mvSetOutcome(path, Outcome::Refused, result.mhResult,
                         formatted(L"'%s' was added to the vault by another run meanwhile and was skipped; what is at "
                                   L"its path was left there.",
                                   path),
                         &log);
            continue;
        }
        if (FAILED(result.mhResult)) {
            logText(log, result.mhResult, L"Error adding a file to the vault.");
            continue;
        }
        for (size_t index : queued) {
            File &output = m_outputs[index];
            if (!gbSameTextIgnoringCase(output.outputPath, outputPath))
                continue;
            output.fileId = static_cast<unsigned long>(result.mlFileID);
            output.folderId = static_cast<unsigned long>(result.mlFolderID);
            output.checkedOut = true;
            mvSetOutcome(output.path, output.kept.IsEmpty() ? Outcome::Added : Outcome::Replaced);
            RunJournal::gvNoteOutput(output.path, RunJournal::kOutputAdded, output.fileId);
            RunJournal::gvNoteSucceededAt(RunJournal::gsCurrentRunName(), output.path, output.fileId);
        }
    }
    // The kept copies go once every add is noted: a host killed meanwhile leaves as few adds as can
    // be that the next run knows by the vault alone.
    HRESULT hr = S_OK;
    for (size_t index : queued) {
        if (m_outputs[index].checkedOut) {
            mvDropKeptCopy(m_outputs[index]);
            continue;
        }
        if (!answers[index])
            mvSetOutcome(m_outputs[index].path, Outcome::Refused, E_UNEXPECTED,
                         formatted(L"'%s' was not marked added: the vault's answer to its add does not name it.",
                                   m_outputs[index].path),
                         &log);
        HRESULT answer = answers[index] && FAILED(*answers[index]) ? *answers[index] : E_UNEXPECTED;
        hr = FAILED(hr) ? hr : answer;
    }
    return hr;
}

// Only the copy the run wrote goes in as its output, as for an add. A file saved over it since (a
// person's) is left where it is, told, and the output fails; the check-out goes to the next run
// with the output's notes, as a refused check-in does: its recovery sets that file aside and undoes
// the check-out. An output whose copy could not be read when it was noted goes to the vault as
// before, which refuses it when it is gone.
HRESULT ZemManager::mlCheckInOutputs(IZemVaultEx *vault, IZemTaskInstance *instance, VaultErrorLog &log)
{
    HRESULT left = S_OK;
    std::vector<const File *> batched;
    for (const File &output : m_outputs) {
        if (!output.checkedOut)
            continue;
        if (!output.written || output.written->mbIsAt(output.path)) {
            batched.push_back(&output);
            continue;
        }
        left = E_ZEM_IO_ERROR;
        mvSetOutcome(output.path, Outcome::Left, left,
                     formatted(L"'%s' was not checked in: nothing shows that the file at its path is the file the run "
                               L"wrote. It was left there, checked out, for the next run to set aside and undo the "
                               L"check-out.",
                               output.path),
                     &log);
        RunJournal::gvHandOverOutput(output.path);
    }
    RefPtr<CheckInCallback> callback(new CheckInCallback);
    HRESULT hr = batched.empty() ? S_OK : mlCheckInBatch(vault, instance, batched, callback, log);
    // Each file by the vault's notice of it: a batch that failed for one file checked the others in.
    for (const File *output : batched)
        mvNoteCheckIn(*output, SUCCEEDED(hr) || callback->mbIsCheckedIn(static_cast<long>(output->fileId)), hr, log);
    return FAILED(hr) ? hr : left;
}

HRESULT ZemManager::mlCheckInBatch(IZemVaultEx *vault, IZemTaskInstance *instance, const std::vector<const File *> &outputs,
                                   CheckInCallback *callback, VaultErrorLog &log)
{
    ATL::CComPtr<IZemBatchCheckIn> batch;
    HRESULT hr = glOpenUtility(vault, ZemUtil_BatchCheckIn, batch);
    if (FAILED(hr)) {
        logText(log, hr, L"Checking in all checked out docs.");
        return hr;
    }
    std::vector<VaultIdPairRecord> pairs;
    for (const File *output : outputs)
        pairs.push_back(VaultIdPairRecord{static_cast<long>(output->fileId), static_cast<long>(output->folderId)});
    IdPairs files(pairs);
    _variant_t refToSource;
    gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::RefToSource), &refToSource);
    long flags = 1 | (gbIsVariantTrue(refToSource) ? 0x10000 : 0);
    hr = checkIn(batch, vault, files, flags, callback);
    if (FAILED(hr))
        logText(log, hr, L"Unlocking files.");
    return hr;
}

// A check-out of an output after the run's check-in is somebody else's, never the run's to put
// right. Left checked out, it would be locked for everybody: the next run checks it in.
void ZemManager::mvNoteCheckIn(const File &output, bool checkedIn, HRESULT refusal, VaultErrorLog &log)
{
    if (checkedIn) {
        RunJournal::gvNoteOutput(output.path, RunJournal::kOutputCheckedIn);
        if (!mpOutcomeOf(output.path))
            mvSetOutcome(output.path, Outcome::CheckedIn);
        return;
    }
    RunJournal::gvHandOverOutput(output.path);
    mvSetOutcome(output.path, Outcome::Refused, refusal,
                 formatted(L"'%s' was not checked in: the vault refused it. It stays checked out at its path until the "
                           L"next run checks it in.",
                           output.path),
                 &log);
}

HRESULT ZemManager::mlCheckInFiles(const std::vector<VaultIdPairRecord> &files, long flags)
{
    ATL::CComPtr<IZemBatchCheckIn> batch;
    HRESULT hr = glOpenUtility(m_vault.p, ZemUtil_BatchCheckIn, batch);
    if (FAILED(hr))
        return hr;
    IdPairs pairs(files);
    RefPtr<CheckInCallback> callback(new CheckInCallback);
    return checkIn(gpRequired(batch.p), m_vault, pairs, flags, callback);
}

HRESULT ZemManager::mlAddLocalFile(const CString &path, long &fileId, long &folderId)
{
    ATL::CComPtr<IZemBatchAdd> add;
    HRESULT hr = glOpenUtility(m_vault.p, ZemUtil_BatchAdd, add);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = gpRequired(add.p)->QueueLocalFile(_bstr_t(path), _bstr_t(goParentPath(path)), 0, nullptr, 0)))
        return hr;
    long count = 1;
    SafeArr<BatchAddResultRecord> results;
    if (FAILED(hr = add->CommitAdd(0, SafeArrOut<BatchAddResultRecord>(results), 0, 0, &count)))
        return hr;
    // The ids are only read from a result that says the file was added.
    if (!results.mpGetData() || results.mlGetCount() < 1)
        return E_UNEXPECTED;
    if (FAILED(results[0].mhResult))
        return results[0].mhResult;
    fileId = results[0].mlFileID;
    folderId = results[0].mlFolderID;
    return S_OK;
}

HRESULT ZemManager::mlAddNotedFile(const CString &run, const CString &path, VaultIdPairRecord &added)
{
    LocalCopy copy;
    if (copy.mbRead(path))
        RunJournal::gvNoteWrittenCopyOf(run, path, copy);
    RunJournal::gvNoteOutputOf(run, path, RunJournal::kOutputAdding);
    long fileId = 0, folderId = 0;
    HRESULT hr = mlAddLocalFile(path, fileId, folderId);
    if (FAILED(hr))
        return hr;
    RunJournal::gvNoteOutputOf(run, path, RunJournal::kOutputAdded, static_cast<unsigned long>(fileId));
    added = VaultIdPairRecord{fileId, folderId};
    return S_OK;
}

// The version that went back is the latest at the path: the other ended runs' notes of kept copies
// there say so, as for a run's add, so that their recoveries let their copies go.
HRESULT ZemManager::mlReturnKeptCopy(const CString &run, const CString &path, const CString &kept,
                                     VaultIdPairRecord &added)
{
    LocalCopy copy;
    if (!copy.mbRead(kept))
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_READ_FAULT);
    RunJournal::gvNoteWrittenCopyOf(run, path, copy);
    if (!MoveFileExW(kept, path, MOVEFILE_COPY_ALLOWED))
        return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = mlAddNotedFile(run, path, added);
    if (SUCCEEDED(hr))
        RunJournal::gvNoteSucceededAt(run, path, static_cast<unsigned long>(added.mlFileID));
    return hr;
}

HRESULT ZemManager::mlCheckInFile(const CString &path)
{
    if (!localFileExists(path))
        return S_FALSE;
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    long fileId = 0, folderId = 0;
    HRESULT hr = mlLookUpFile(path, folder, file);
    if (hr == S_OK) {
        if (FAILED(hr = gpRequired(folder.p)->FolderId(&folderId)) || FAILED(hr = gpRequired(file.p)->FileId(&fileId)))
            return hr;
    } else {
        // The log as it goes in: a host killed before its check-in leaves it to the next run.
        RunJournal::gvNoteOutput(path, RunJournal::kOutputLog);
        VaultIdPairRecord added{};
        if (FAILED(hr = mlAddNotedFile(RunJournal::gsCurrentRunName(), path, added)))
            return hr;
        fileId = added.mlFileID;
        folderId = added.mlFolderID;
    }
    ATL::CComPtr<IZemBatchCheckIn> batch;
    if (FAILED(hr = glOpenUtility(m_vault.p, ZemUtil_BatchCheckIn, batch)))
        return hr;
    IdPairs files({VaultIdPairRecord{fileId, folderId}});
    hr = checkIn(gpRequired(batch.p), m_vault, files, 1, nullptr);
    // A check-out of the log after its check-in is somebody else's.
    if (SUCCEEDED(hr))
        RunJournal::gvNoteOutput(path, RunJournal::kOutputCheckedIn);
    File record;
    record.path = path;
    record.outputPath = gsOutputPath(path);
    record.fileId = static_cast<unsigned long>(fileId);
    record.folderId = static_cast<unsigned long>(folderId);
    record.separate = true;
    record.underVaultRoot = true;
    m_outputs.push_back(record);
    return hr;
}

HRESULT ZemManager::mlAddSourceReferences(IZemTaskInstance *instance)
{
    _variant_t value;
    HRESULT hr = gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::RefToSource), &value);
    if (hr == S_FALSE || FAILED(hr))
        return hr == S_FALSE ? S_OK : hr;
    if (hr == S_OK && !gbIsVariantTrue(value))
        return S_OK;
    ATL::CComPtr<IZemBatchReferenceAdder> references;
    if (FAILED(hr = glOpenUtility(m_vault.p, ZemUtil_BatchReferenceAdder, references)))
        return hr;
    for (const File &output : m_outputs) {
        if (!mbTakesSourceData(output))
            continue;
        IdPairs source({VaultIdPairRecord{static_cast<long>(output.owner->fileId),
                                          static_cast<long>(output.owner->folderId)}});
        SAFEARRAY *array = source.mpGetArray();
        if (FAILED(hr = gpRequired(references.p)->AddReferencesToFile(static_cast<long>(output.fileId), &array)))
            return hr;
    }
    VARIANT_BOOL hasWork = VARIANT_FALSE;
    hr = gpRequired(references.p)->PrepareReferences(0, &hasWork);
    if (SUCCEEDED(hr) && hasWork)
        hr = references->CommitReferences(&hasWork);
    return hr;
}
