// What a run whose host was killed left in the vault and on disk, put right by the next run on
// the same vault once the journal has ended the killed run's application.
#include "ZemManager.h"
#include "CanonicalPath.h"
#include "HarnockStrings.h"
#include "PathOccupant.h"
#include "RunJournal.h"
#include "RunJournalTasks.h"
#include "TaskRunLock.h"
#include "TaskStatus.h"
#include "VaultErrorLog.h"
#include <ZemErrorCodes.h>
#include "ZemVaultCalls.h"
#include <shlwapi.h>
#include <algorithm>

namespace
{
// The result an instance ends with when its host ended during the run.
constexpr HRESULT kHostEnded = HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED);
constexpr DWORD kHeld = RunJournal::kOutputAdding | RunJournal::kOutputAdded | RunJournal::kOutputCheckedOut
                        | RunJournal::kOutputLog;

CString formatted(const wchar_t *format, const CString &first, const CString &second = CString())
{
    CString text;
    text.Format(format, first.GetString(), second.GetString());
    return text;
}

// How the log names an ended run: by its task instance, or, for notes a run handed over, by itself.
CString endedRunName(const RunJournal::AbandonedTask &task)
{
    return task.instanceId.IsEmpty() ? L"the run " + task.run : L"task instance " + task.instanceId;
}

// The local copy at the output's path is the one the run noted last, once written.
bool isWrittenCopy(const RunJournal::OutputNote &note)
{
    return (note.flags & RunJournal::kOutputWritten) && note.hasCopy && note.copy.mbIsAt(note.path);
}

bool hasId(IZemFile *file, unsigned long id)
{
    long fileId = 0;
    return id && SUCCEEDED(file->FileId(&fileId)) && static_cast<unsigned long>(fileId) == id;
}

// The vault file is the one the run put in the vault or checked out: by its id, or, for an add
// whose id the run never learnt, by the written copy the run noted before it.
bool isRunsFile(IZemFile *file, const RunJournal::OutputNote &note)
{
    if (note.flags & (RunJournal::kOutputAdded | RunJournal::kOutputCheckedOut))
        return hasId(file, note.fileId);
    return (note.flags & RunJournal::kOutputAdding) && isWrittenCopy(note);
}

// Checked out by this user on this computer: a file another user or computer holds, or a person's
// own check-out elsewhere, is not an ended run's here.
bool isCheckedOutHere(IZemFile *file, long userId, const _bstr_t &computer)
{
    long holder = 0;
    _bstr_t holdingComputer;
    return SUCCEEDED(file->CheckedOutByUser(&holder)) && holder && holder == userId
        && SUCCEEDED(file->CheckedOutOnComputer(holdingComputer.GetAddress()))
        && gbSameTextIgnoringCase(holdingComputer, computer);
}

// The run's file, checked out here: a file replaced since is not the ended run's.
bool isHeldHere(IZemFile *file, const RunJournal::OutputNote &note, long userId, const _bstr_t &computer)
{
    return isRunsFile(file, note) && isCheckedOutHere(file, userId, computer);
}

// An add the ended run may have made without learning its id (its host was killed between the
// vault's add and the note): a file at the path that the vault did not hold before the add (the
// note's id: none, or the file a replace took out).
bool isUnnotedAdd(IZemFile *file, const RunJournal::OutputNote &note)
{
    return (note.flags & RunJournal::kOutputAdding)
        && !(note.flags & (RunJournal::kOutputAdded | RunJournal::kOutputCheckedOut | RunJournal::kOutputSucceeded))
        && !hasId(file, note.fileId);
}

// That file is the run's add only while it is checked out here and the vault's version holds the
// copy the run noted as written, whatever its local copy is now: a person working under the same
// account on this computer may have added a file of their own at the path.
bool isRunsUnnotedAdd(IZemFile *file, const RunJournal::OutputNote &note, long userId, const _bstr_t &computer)
{
    return (note.flags & RunJournal::kOutputWritten) && note.hasCopy && isCheckedOutHere(file, userId, computer)
        && glVaultVersionIsOneOf(file, {note.copy}) == S_OK;
}

// What the recovery's log says of an output once it is checked in.
const wchar_t *checkedInText(const RunJournal::OutputNote &note, bool wasInVault)
{
    if (wasInVault)
        return L"Checked in '%s', which the ended run had left checked out.";
    if (note.flags & RunJournal::kOutputLog)
        return L"Added '%s', the ended run's log, to the vault.";
    return L"Added '%s' to the vault again: the ended run had taken it out to replace it.";
}

// A free name in the temporary folder for a copy of the run's own, as the run journal names them.
CString newTemporaryPath()
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (!length || length > MAX_PATH)
        return CString();
    return RunJournal::gsNewOwnFilePath(folder, L"hrc");
}

// The local copy of a vault file the run checked out is still as the check-out left it: the copy
// noted after the check-out, or, when a host was killed before that note, the vault's version. A
// comparison that cannot be made is told: the copy is then set aside though it may be that version.
bool isCheckedOutCopy(const RunJournal::OutputNote &note, IZemFile *file, RecoveryLog &log)
{
    if (note.hasCopy && note.copy.mbIsAt(note.path))
        return true;
    HRESULT hr = glHoldsLatestVersion(file, note.path);
    if (FAILED(hr))
        log.mvLogVaultError(hr, formatted(L"'%s' could not be compared with the vault's version, which could not be "
                                          L"fetched into the temporary folder: it is set aside, though it may be that "
                                          L"version.",
                                          note.path));
    return hr == S_OK;
}

bool isUnderRoot(const CString &path, const CString &root)
{
    CString canonical;
    return gbCanonicalPath(root, canonical) && gbIsPathUnderRoot(path, canonical);
}

// The vault's version goes in a temporary file noted as the run's own before it is written: a host
// killed meanwhile leaves it to the next run to remove.
HRESULT versionIsOneOf(IZemFile *file, long version, const std::vector<LocalCopy> &copies)
{
    LocalCopy fetched;
    CString temporary = newTemporaryPath();
    if (temporary.IsEmpty())
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND);
    RunJournal::gvNoteFile(temporary);
    HRESULT hr = file->FetchLocalCopy(0, _variant_t(version), _variant_t(temporary), 0, nullptr);
    if (SUCCEEDED(hr))
        hr = !fetched.mbRead(temporary) ? HRESULT_FROM_WIN32(GetLastError())
           : std::any_of(copies.begin(), copies.end(), [&](const LocalCopy &copy) { return copy.mbHasContentsOf(fetched); })
               ? S_OK
               : S_FALSE;
    if (gbDeleteLocalFile(temporary) || GetLastError() == ERROR_FILE_NOT_FOUND)
        RunJournal::gvForgetFile(temporary);
    return hr;
}

// Whether any version of the vault file, the latest first, holds the copy; answered as
// glVaultVersionIsOneOf answers.
HRESULT anyVersionIs(IZemFile *file, const LocalCopy &copy)
{
    long latest = 0;
    HRESULT hr = file->CurrentVersion(&latest);
    for (long version = latest; SUCCEEDED(hr) && version > 0; --version)
        if ((hr = versionIsOneOf(file, version, {copy})) != S_FALSE)
            return hr;
    return FAILED(hr) ? hr : S_FALSE;
}

// A person checked in a version over an add whose id the ended run never noted: an earlier version
// of the file at the path holds the copy the run noted as written.
bool isRunsAddUnderLaterVersion(IZemFile *file, const RunJournal::OutputNote &note)
{
    return isUnnotedAdd(file, note) && (note.flags & RunJournal::kOutputWritten) && note.hasCopy
        && anyVersionIs(file, note.copy) == S_OK;
}

// Whose file the vault holds at a replaced output's path, for the copy of the version a run took
// out there.
enum class PathHolder
{
    kNobody,          // no file, and no mark of a later one: the version may go back
    kTakingRun,       // the file the run took out (never removed), or the run's own new file
    kLaterRunsOutput, // a later run noted that its output took the path: the copy goes, whatever came after
    kLaterFile,       // a later run found another file at the path as it took it out
    kAnotherRunsCopy, // a file holding a copy another run noted as written there
    kSomeoneElse,     // any other file
};

PathHolder holderOf(IZemFile *file, const RunJournal::OutputNote &note)
{
    if (note.flags & RunJournal::kOutputSucceeded)
        return PathHolder::kLaterRunsOutput;
    if (file && (hasId(file, note.fileId) || isRunsFile(file, note)))
        return PathHolder::kTakingRun;
    if (note.flags & RunJournal::kOutputSuperseded)
        return PathHolder::kLaterFile;
    if (!file)
        return PathHolder::kNobody;
    return glVaultVersionIsOneOf(file, note.othersWritten) == S_OK ? PathHolder::kAnotherRunsCopy
                                                                     : PathHolder::kSomeoneElse;
}

// Why the copy goes, told of the run that took the version out; empty where nothing is to be told.
CString whyKeptCopyGoes(PathHolder holder, const RunJournal::OutputNote &note, const wchar_t *run)
{
    const wchar_t *format = holder == PathHolder::kLaterRunsOutput
        ? L"A later run's output took the place of '%s' in the vault: the version %s took out is no longer needed, "
          L"and its copy '%s' goes."
        : holder == PathHolder::kAnotherRunsCopy
        ? L"'%s' in the vault is a later run's output: the version %s took out is no longer needed, and its copy "
          L"'%s' goes."
        : holder == PathHolder::kLaterFile || holder == PathHolder::kSomeoneElse
        ? L"Another file took the place of '%s' in the vault: the version %s took out is no longer needed, and its "
          L"copy '%s' goes."
        : nullptr;
    CString text;
    if (format)
        text.Format(format, note.path.GetString(), run, note.kept.GetString());
    return text;
}
} // namespace

HRESULT glVaultVersionIsOneOf(IZemFile *file, const std::vector<LocalCopy> &copies)
{
    long version = 0;
    if (copies.empty())
        return S_FALSE;
    HRESULT hr = file->CurrentVersion(&version);
    return FAILED(hr) ? hr : versionIsOneOf(file, version, copies);
}

HRESULT glHoldsLatestVersion(IZemFile *file, const CString &path)
{
    LocalCopy local;
    return local.mbRead(path) ? glVaultVersionIsOneOf(file, {local}) : S_FALSE;
}

bool ZemManager::mbRecoverAbandonedRuns(RecoveryLog &log)
{
    bool finished = true;
    RunJournal::gvRecoverAbandonedTasks(m_vaultRoot, [&](const RunJournal::AbandonedTask &task) {
        // A task with no instance holds only kept copies its run handed over.
        if (SUCCEEDED(task.unreported) && !task.instanceId.IsEmpty())
            log.mvLogLine(formatted(L"A task host ended during the run of task instance %s: what the run left is put right.",
                                    task.instanceId));
        for (const CString &path : task.damaged)
            log.mvLogLine(formatted(L"The note of '%s' in the run journal is damaged and was ignored.", path));
        RunJournal::UnfinishedTask unfinished;
        try
        {
            mvRecoverOutputs(task, log, unfinished);
        }
        catch (const _com_error &error)
        {
            log.mvLogVaultError(error.Error(), L"Putting right the outputs of the ended run.");
            for (const RunJournal::OutputNote &note : task.outputs)
                unfinished.outputs.push_back(note.path);
        }
        try
        {
            mvEndAbandonedInstance(task, log);
        }
        catch (const _com_error &error)
        {
            log.mvLogVaultError(error.Error(), formatted(L"Ending task instance %s.", task.instanceId));
            unfinished.instance = true;
        }
        finished = finished && !unfinished.instance && unfinished.outputs.empty();
        return unfinished;
    });
    return finished;
}

// An output the run added or checked out is checked in only while its local copy is the one the
// run noted as written: undoing an add would throw away a good file, and a copy that a person
// saved or edited since is not the run's to check in. A vault file the run checked out and never
// wrote gets its check-out undone while its local copy is still the vault's version.
// An output a live run writes too waits with all its notes: whatever that run does at the path, a
// recovery after it has ended finds what the ended run left there.
void ZemManager::mvRecoverOutputs(const RunJournal::AbandonedTask &task, RecoveryLog &log,
                                  RunJournal::UnfinishedTask &result)
{
    std::vector<VaultIdPairRecord> checkIns;
    // Each check-in's path, and the line that tells it once done.
    std::vector<std::pair<CString, const wchar_t *>> checkInPaths;
    std::vector<CString> &unfinished = result.outputs;
    for (const RunJournal::OutputNote &noted : task.outputs) {
        RunJournal::OutputNote note = noted;
        ATL::CComPtr<IZemFolder> folder;
        ATL::CComPtr<IZemFile> file;
        HRESULT hr = S_OK;
        {
            // Read under the journal's lock, as a live run's output pass reads its own: a take-out
            // marks the note before the vault's file leaves the path.
            RunJournal::Lock lock;
            if (RunJournal::gbIsOutputOfLiveRun(note.path)) {
                log.mvLogLine(formatted(L"'%s' waits: a run still running writes it; what the ended run (%s) left "
                                        L"there stays noted for a run after that one has ended.",
                                        note.path, endedRunName(task)));
                result.waiting.push_back(note.path);
                continue;
            }
            hr = mlReadPathNow(note, folder, file);
        }
        if (FAILED(hr))
            log.mvLogVaultError(hr, formatted(L"Looking up '%s' in the vault.", note.path));
        size_t held = checkIns.size();
        bool inVault = hr == S_OK && file;
        bool done = SUCCEEDED(hr)
            && (inVault ? mbRecoverVaultOutput(task.run, note, folder, file, log, checkIns)
                        : mbRecoverLocalOutput(task, note, log, checkIns, result.waiting));
        if (!done)
            unfinished.push_back(note.path);
        if (checkIns.size() > held)
            checkInPaths.emplace_back(note.path, checkedInText(note, inVault));
    }
    if (checkIns.empty())
        return;
    HRESULT hr = mlCheckInFiles(checkIns, 1);
    if (FAILED(hr))
        log.mvLogVaultError(hr, L"Checking in what the ended run left checked out.");
    for (const auto &[path, text] : checkInPaths)
        if (FAILED(hr))
            unfinished.push_back(path);
        else
            log.mvLogLine(formatted(text, path));
}

// False when a step the output needs failed. An add whose id the run never noted is known by the
// vault's file, whose id is noted for the run first: a recovery cut short knows it then too.
bool ZemManager::mbRecoverVaultOutput(const CString &run, const RunJournal::OutputNote &noted, IZemFolder *folder,
                                      IZemFile *file, RecoveryLog &log, std::vector<VaultIdPairRecord> &checkIns)
{
    IZemVault5 *vault = mpRequireVault();
    long userId = 0, fileId = 0;
    _bstr_t computer;
    gvCheckVaultCall(vault->QueryLoggedInUserId(&userId));
    gvCheckVaultCall(vault->QueryComputerName(computer.GetAddress()));
    RunJournal::OutputNote note = noted;
    if (isUnnotedAdd(file, note)) {
        if (isRunsUnnotedAdd(file, note, userId, computer)) {
            if (SUCCEEDED(file->FileId(&fileId))) {
                note.flags |= RunJournal::kOutputAdded;
                note.fileId = static_cast<unsigned long>(fileId);
                RunJournal::gvNoteOutputOf(run, note.path, RunJournal::kOutputAdded, note.fileId);
            }
        } else if (isRunsAddUnderLaterVersion(file, note) && SUCCEEDED(file->FileId(&fileId))) {
            // The file is the person's to hold now: its id is not noted, it only tells the kept
            // copy below that the run's new file took the path.
            note.fileId = static_cast<unsigned long>(fileId);
            log.mvLogLine(formatted(L"'%s' in the vault was left as it is: a later version was checked in over the file "
                                    L"the ended run added.", note.path));
        } else {
            log.mvLogLine(formatted(L"'%s' in the vault was left as it is: nothing shows that it holds the file the "
                                    L"ended run added.", note.path));
        }
    }
    // A later run's file at the path is never the ended run's.
    bool held = (note.flags & kHeld) && !(note.flags & (RunJournal::kOutputSucceeded | RunJournal::kOutputCheckedIn))
                && isHeldHere(file, note, userId, computer);
    return (!held || mbRecoverHeldOutput(note, folder, file, log, checkIns)) && mbSettleKeptCopy(note, file, log);
}

bool ZemManager::mbRecoverHeldOutput(const RunJournal::OutputNote &note, IZemFolder *folder, IZemFile *file,
                                     RecoveryLog &log, std::vector<VaultIdPairRecord> &checkIns)
{
    long fileId = 0, folderId = 0;
    bool checkedOut = (note.flags & RunJournal::kOutputCheckedOut) && !(note.flags & RunJournal::kOutputLog);
    // The log only grows, and goes in as it is; any other output only as the copy the run wrote.
    // Any other copy is set aside unless it is the vault's version, and the check-out undone, which
    // puts the vault's version back: the one the check-out found, or the one the run added.
    if (!(note.flags & RunJournal::kOutputLog) && !isWrittenCopy(note)) {
        if (!isCheckedOutCopy(note, file, log) && !mbSetAsideCheckedOutCopy(note, log))
            return false;
        HRESULT hr = file->UndoCheckOut(0, 0);
        if (FAILED(hr)) {
            log.mvLogVaultError(hr, formatted(L"Undoing the check-out of '%s'.", note.path));
            return false;
        }
        log.mvLogLine(formatted(checkedOut ? L"The check-out of '%s' was undone: the ended run had not finished writing it."
                                           : L"The check-out of '%s' was undone: the vault keeps the version the ended run added.",
                                note.path));
        return true;
    }
    if (FAILED(file->FileId(&fileId)) || !folder || FAILED(folder->FolderId(&folderId)))
        return false;
    checkIns.push_back(VaultIdPairRecord{fileId, folderId});
    return true;
}

// The local copy of a vault file the ended run checked out or added, that nothing shows is the vault's
// version or the copy the run wrote (the application was writing it, or a person saved it): set
// aside whole, so that the check-out can be undone. False while another program holds it: the
// check-out stays noted for the next run.
bool ZemManager::mbSetAsideCheckedOutCopy(const RunJournal::OutputNote &note, RecoveryLog &log)
{
    PathOccupant occupant;
    CString aside;
    HRESULT hr = occupant.mlOpen(note.path);
    if (hr == S_FALSE)
        return true;
    if (SUCCEEDED(hr))
        hr = occupant.mlSetAside(aside, [&](const CString &name) {
            log.mvLogLine(formatted(L"'%s' was set aside as '%s': nothing shows that it is the file the ended run "
                                    L"wrote or the vault's version.",
                                    note.path, name));
        });
    if (FAILED(hr))
        log.mvLogVaultError(hr, formatted(L"'%s' could not be set aside: it stays checked out until the next run.",
                                          note.path));
    return SUCCEEDED(hr);
}

HRESULT ZemManager::mlReadPathNow(RunJournal::OutputNote &note, ATL::CComPtr<IZemFolder> &folder,
                                  ATL::CComPtr<IZemFile> &file) const
{
    if (!note.kept.IsEmpty()) {
        RunJournal::OutputNote now = RunJournal::goNoteOfKeptCopy(note.path, note.kept);
        note.flags |= now.flags & (RunJournal::kOutputSucceeded | RunJournal::kOutputSuperseded);
        if (now.flags & RunJournal::kOutputSucceeded)
            note.fileId = now.fileId;
    }
    return mlLookUpFile(note.path, folder, file);
}

bool ZemManager::mbKeptCopyGoes(const RunJournal::OutputNote &note, IZemFile *file, const wchar_t *run, CString &why)
{
    PathHolder holder = holderOf(file, note);
    why = whyKeptCopyGoes(holder, note, run);
    return holder != PathHolder::kNobody;
}

// The kept copy of the version the ended run took out goes once the vault no longer needs it. False
// when it could not go.
bool ZemManager::mbSettleKeptCopy(const RunJournal::OutputNote &note, IZemFile *file, RecoveryLog &log)
{
    if (note.kept.IsEmpty() || GetFileAttributesW(note.kept) == INVALID_FILE_ATTRIBUTES)
        return true;
    CString why;
    mbKeptCopyGoes(note, file, L"the ended run", why);
    if (!why.IsEmpty())
        log.mvLogLine(why);
    return mbRemoveKeptCopy(note.kept, log);
}

bool ZemManager::mbRemoveKeptCopy(const CString &kept, RecoveryLog &log)
{
    if (kept.IsEmpty() || gbDeleteLocalFile(kept) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    log.mvLogVaultError(HRESULT_FROM_WIN32(GetLastError()), formatted(L"Removing '%s'.", kept));
    return false;
}

// A file the vault does not know, below the vault root: an output the ended run took out of the
// vault goes back in, as the new file the run wrote or, when there is none, as the version it
// kept, unless a later file took its place since; one it wrote where there was none is
// removed only while it is provably the file the application wrote for the run. Any other file at
// the path is left.
bool ZemManager::mbRecoverLocalOutput(const RunJournal::AbandonedTask &task, const RunJournal::OutputNote &note,
                                      RecoveryLog &log, std::vector<VaultIdPairRecord> &checkIns,
                                      std::vector<CString> &waiting)
{
    if (!isUnderRoot(note.path, m_vaultRoot))
        return true;
    if (note.flags & RunJournal::kOutputLog)
        return mbAddEndedRunLog(task, note.path, checkIns, log);
    // A later file took the place of the version the run took out: whatever is at the path now is
    // not the run's to put in, and the version never goes back.
    CString why;
    if (mbKeptCopyGoes(note, nullptr, L"the ended run", why))
        return mbSettleKeptCopy(note, nullptr, log);
    if (note.flags & RunJournal::kOutputReplaced)
        return mbRecoverReplacedOutput(task, note, checkIns, log, waiting);
    bool exists = PathFileExistsW(note.path) != FALSE;
    if (!exists || (note.flags & (RunJournal::kOutputExisted | RunJournal::kOutputCheckedOut)))
        return true;
    bool written = (note.flags & RunJournal::kOutputWritten) && note.hasCopy;
    PathOccupant occupant;
    HRESULT hr = written ? occupant.mlOpen(note.path) : S_OK;
    if (hr == S_FALSE) {
        log.mvLogLine(formatted(L"'%s' was not removed: it was gone already.", note.path));
        return true;
    }
    if (hr == S_OK)
        hr = written ? occupant.mlRemoveIf(note.copy) : S_FALSE;
    if (hr == S_FALSE)
        log.mvLogLine(formatted(L"'%s' was left: nothing shows that it is the file the ended run wrote.", note.path));
    else if (SUCCEEDED(hr))
        log.mvLogLine(formatted(L"Removed '%s': the ended run wrote it and the vault does not know it.", note.path));
    else
        log.mvLogVaultError(hr, formatted(L"Removing '%s'.", note.path));
    return SUCCEEDED(hr);
}

// The file at a replaced output's path goes in while it is the one the run wrote, and the kept
// copy goes after it. A file another ended run noted as written there, which that run's recovery
// puts in, is that run's to put right: the kept copy waits, noted, for a run after that one. Any
// other file (one cut short by the kill, one the application finished before the run noted it, a
// person's, another ended run's that no recovery puts in) is set aside beside it, whole,
// and the kept copy goes back in its place: the vault takes no file over one it does not know.
// Only a file that cannot be moved (held with no sharing) keeps the copy waiting, noted, for the
// next run.
bool ZemManager::mbRecoverReplacedOutput(const RunJournal::AbandonedTask &task, const RunJournal::OutputNote &note,
                                         std::vector<VaultIdPairRecord> &checkIns, RecoveryLog &log,
                                         std::vector<CString> &waiting)
{
    PathOccupant occupant;
    HRESULT hr = occupant.mlOpen(note.path);
    if (hr == S_FALSE)
        return mbReturnKeptCopy(task, note, checkIns, log);
    // A file held open by a reader is judged by its path, as it goes in by it.
    auto isAt = [&](const LocalCopy &copy) { return hr == S_OK ? occupant.mbIs(copy) : copy.mbIsAt(note.path); };
    if ((note.flags & RunJournal::kOutputWritten) && note.hasCopy && isAt(note.copy)) {
        occupant.mvClose();
        return mbAddReplacingOutput(task, note, checkIns, log);
    }
    if (note.kept.IsEmpty() || GetFileAttributesW(note.kept) == INVALID_FILE_ATTRIBUTES) {
        log.mvLogLine(formatted(L"'%s' was left: nothing shows that it is the file the ended run wrote.", note.path));
        return true;
    }
    if (std::any_of(note.othersToAdd.begin(), note.othersToAdd.end(), isAt)) {
        log.mvLogLine(formatted(L"'%s' waits: another ended run wrote the file there, which that run puts right; what "
                                L"the ended run (%s) left there stays noted for a run after that one.",
                                note.path, endedRunName(task)));
        waiting.push_back(note.path);
        return true;
    }
    CString aside;
    if (SUCCEEDED(hr))
        hr = occupant.mlSetAside(aside, [&](const CString &name) {
            log.mvLogLine(formatted(L"'%s' was set aside as '%s': nothing shows that it is the file the ended run "
                                    L"wrote.",
                                    note.path, name));
        });
    if (FAILED(hr)) {
        log.mvLogVaultError(hr, formatted(L"'%s' could not be set aside: the version that the ended run took out of "
                                          L"the vault stays in '%s' until the next run.",
                                          note.path, note.kept));
        return false;
    }
    occupant.mvClose();
    return mbReturnKeptCopy(task, note, checkIns, log);
}

// The run's written file goes in again, and the kept copy after it. It is the run's output: the
// other ended runs' copies of the versions they took out there are no longer needed.
bool ZemManager::mbAddReplacingOutput(const RunJournal::AbandonedTask &task, const RunJournal::OutputNote &note,
                                      std::vector<VaultIdPairRecord> &checkIns, RecoveryLog &log)
{
    VaultIdPairRecord added{};
    HRESULT hr = mlAddNotedFile(task.run, note.path, added);
    if (FAILED(hr)) {
        log.mvLogVaultError(hr, formatted(L"Adding '%s' to the vault again.", note.path));
        return false;
    }
    RunJournal::gvNoteSucceededAt(task.run, note.path, static_cast<unsigned long>(added.mlFileID));
    checkIns.push_back(added);
    return mbRemoveKeptCopy(note.kept, log);
}

// The application never began the new file: the vault's version the run kept goes back. A move
// that fails keeps the copy and its note for the next run.
bool ZemManager::mbReturnKeptCopy(const RunJournal::AbandonedTask &task, const RunJournal::OutputNote &note,
                                  std::vector<VaultIdPairRecord> &checkIns, RecoveryLog &log)
{
    if (note.kept.IsEmpty() || GetFileAttributesW(note.kept) == INVALID_FILE_ATTRIBUTES) {
        log.mvLogLine(formatted(L"'%s' is not in the vault, and no copy of the version the ended run noted it would "
                                L"take out is left to add again.",
                                note.path));
        return true;
    }
    VaultIdPairRecord added{};
    HRESULT hr = mlReturnKeptCopy(task.run, note.path, note.kept, added);
    if (FAILED(hr)) {
        log.mvLogVaultError(hr, formatted(L"Putting '%s' back from '%s'.", note.path, note.kept));
        return false;
    }
    checkIns.push_back(added);
    return true;
}

// The ended run's log, which the vault does not know yet, goes in as the run would have put it
// at its end: it tells what that run did, a recovery it made too. False when the add failed.
bool ZemManager::mbAddEndedRunLog(const RunJournal::AbandonedTask &task, const CString &path,
                                  std::vector<VaultIdPairRecord> &checkIns, RecoveryLog &log)
{
    if (!PathFileExistsW(path))
        return true;
    VaultIdPairRecord added{};
    HRESULT hr = mlAddNotedFile(task.run, path, added);
    if (FAILED(hr)) {
        log.mvLogVaultError(hr, formatted(L"Adding '%s', the ended run's log.", path));
        return false;
    }
    checkIns.push_back(added);
    return true;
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
