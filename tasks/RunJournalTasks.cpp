#include "RunJournalTasks.h"
#include "CanonicalPath.h"
#include "KeptCopy.h"
#include "RunJournal.h"
#include "RunJournalStore.h"
#include "RawRegistryValue.h"
#include <Registry.h>
#include <algorithm>

namespace RunJournal
{
using namespace detail;

namespace
{
struct OutputValue
{
    DWORD flags = 0;
    DWORD fileId = 0;
};

// A binary value of exactly the type's size; false for a missing or damaged one.
template <typename Value>
bool readBinary(HKEY key, const wchar_t *name, Value &value)
{
    Value read{};
    DWORD type = REG_NONE, size = sizeof(read);
    if (!key || RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&read), &size) != ERROR_SUCCESS
        || type != REG_BINARY || size != sizeof(read))
        return false;
    value = read;
    return true;
}

OutputValue readOutput(HKEY outputs, const wchar_t *name)
{
    OutputValue value;
    readBinary(outputs, name, value);
    return value;
}

// The run's note of the output at the path, with its local and its kept copy; false where there is
// no note that can be read, told by damaged where one stands there. A damaged copy's note is read
// without it, and told by damaged.
bool readOutputNote(HKEY runs, const CString &runName, const CString &path, OutputNote &note)
{
    Registry outputs, copies, kept;
    OutputValue value;
    note = OutputNote{path};
    if (!isCanonical(path) || !outputs.mbOpen(runs, runName + L"\\" + kOutputs, KEY_READ, FALSE))
        return false;
    if (!readBinary(outputs.mhGetKey(), path, value)) {
        note.damaged = RegQueryValueExW(outputs.mhGetKey(), path, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        return false;
    }
    note.flags = value.flags;
    note.fileId = value.fileId;
    RawRegistryValue copy;
    if (copies.mbOpen(runs, runName + L"\\" + kLocalCopies, KEY_READ, FALSE)
        && RawRegistryValue::mbRead(copies.mhGetKey(), path, copy) && copy.exists) {
        note.hasCopy = copy.type == REG_BINARY && note.copy.mbFromBytes(copy.data);
        note.damaged = !note.hasCopy;
    }
    if (kept.mbOpen(runs, runName + L"\\" + kKeptCopies, KEY_READ, FALSE)
        && RegQueryValueExW(kept.mhGetKey(), path, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        note.kept = readText(kept.mhGetKey(), path);
        if (!KeptCopy::mbIsOwnPath(note.kept)) {
            note.kept.Empty();
            note.damaged = true;
        }
    }
    return true;
}

AbandonedTask readTask(HKEY runs, const CString &runName)
{
    AbandonedTask task;
    task.run = runName;
    Registry notes, outputs;
    if (notes.mbOpen(runs, runName + L"\\" + kTask, KEY_READ, FALSE)) {
        task.instanceId = readText(notes.mhGetKey(), kInstance);
        DWORD unreported = 0;
        if (notes.mbQueryDWord(kUnreported, &unreported) && FAILED(static_cast<HRESULT>(unreported))) {
            task.unreported = static_cast<HRESULT>(unreported);
            task.unreportedText = readText(notes.mhGetKey(), kUnreportedText);
        }
    }
    if (outputs.mbOpen(runs, runName + L"\\" + kOutputs, KEY_READ, FALSE))
        for (const CString &path : valueNames(outputs.mhGetKey())) {
            OutputNote note;
            bool read = readOutputNote(runs, runName, path, note);
            if (read)
                task.outputs.push_back(note);
            if (!read || note.damaged)
                task.damaged.push_back(path);
        }
    return task;
}

void noteOutput(const CString &run, const wchar_t *path, DWORD flags, unsigned long fileId)
{
    // Only the outputs of a run whose task is noted can be put right.
    Registry task, outputs;
    if (!path || !*path || !task.mbOpen(HKEY_CURRENT_USER, runKey(run, kTask), KEY_READ, FALSE)
        || !outputs.mbOpen(HKEY_CURRENT_USER, runKey(run, kOutputs), KEY_READ | KEY_WRITE, TRUE))
        return;
    CString name = gsOutputPath(path);
    OutputValue value = readOutput(outputs.mhGetKey(), name);
    value.flags |= flags;
    if (fileId)
        value.fileId = fileId;
    RegSetValueExW(outputs.mhGetKey(), name, 0, REG_BINARY, reinterpret_cast<const BYTE *>(&value), sizeof(value));
}

// An ended run's task is the vault's work once its application is ended (and its files no
// longer written), and only on its own vault.
bool isTaskOfVault(HKEY runs, const CString &runName, const wchar_t *vaultRoot)
{
    Registry run, notes;
    return run.mbOpen(runs, runName, KEY_READ, FALSE) && isEmpty(run.mhGetKey(), kProcesses)
        && notes.mbOpen(run.mhGetKey(), kTask, KEY_READ, FALSE)
        && CompareStringOrdinal(readText(notes.mhGetKey(), kVaultRoot), -1, vaultRoot, -1, TRUE) == CSTR_EQUAL;
}

// A replace's written copy goes in at its recovery; no other note's does.
bool addsWrittenCopy(const OutputNote &note)
{
    return (note.flags & kOutputReplaced) && !(note.flags & (kOutputSucceeded | kOutputSuperseded));
}

// Each output's written copies that the other runs noted at its path.
void noteOthersWritten(std::vector<AbandonedTask> &tasks)
{
    for (AbandonedTask &task : tasks)
        for (OutputNote &note : task.outputs)
            for (const AbandonedTask &other : tasks)
                for (const OutputNote &written : other.outputs)
                    if (&other != &task && written.hasCopy && (written.flags & kOutputWritten)
                        && CompareStringOrdinal(written.path, -1, note.path, -1, TRUE) == CSTR_EQUAL) {
                        note.othersWritten.push_back(written.copy);
                        if (addsWrittenCopy(written))
                            note.othersToAdd.push_back(written.copy);
                    }
}

// A replace's note at a path where another ended run's copy goes in, which it would wait for.
bool mayWait(const OutputNote &note)
{
    return addsWrittenCopy(note) && !note.othersToAdd.empty();
}

// A run whose recovery puts its written copy in at a path where another ended run's note would
// wait for it goes first: that note then finds the file in the vault, and is settled in the same
// pass rather than by the next run. The others keep the order in which they were claimed.
void putFirstTheRunsWaitedFor(std::vector<AbandonedTask> &tasks)
{
    std::vector<CString> waitedAt;
    for (const AbandonedTask &task : tasks)
        for (const OutputNote &note : task.outputs)
            if (mayWait(note))
                waitedAt.push_back(note.path);
    auto isWaitedAt = [&](const CString &path) {
        return std::any_of(waitedAt.begin(), waitedAt.end(), [&](const CString &waited) {
            return CompareStringOrdinal(waited, -1, path, -1, TRUE) == CSTR_EQUAL;
        });
    };
    std::stable_partition(tasks.begin(), tasks.end(), [&](const AbandonedTask &task) {
        return std::any_of(task.outputs.begin(), task.outputs.end(), [&](const OutputNote &note) {
            return addsWrittenCopy(note) && (note.flags & kOutputWritten) && note.hasCopy && isWaitedAt(note.path)
                && note.copy.mbIsAt(note.path);
        });
    });
}
} // namespace

namespace detail
{
// The notes of an ended run's task go, but those of what its recovery could not finish. The
// outputs go before the task: a host killed between the two leaves a task whose recovery finds its
// instance ended, never outputs that no recovery takes.
void dropTaskNotes(const CString &runName, const UnfinishedTask &unfinished)
{
    std::vector<CString> kept = unfinished.outputs;
    kept.insert(kept.end(), unfinished.waiting.begin(), unfinished.waiting.end());
    if (!unfinished.instance && kept.empty()) {
        for (const wchar_t *part : {kOutputs, kLocalCopies, kKeptCopies, kTask})
            RegDeleteTreeW(HKEY_CURRENT_USER, runKey(runName, part));
        return;
    }
    for (const wchar_t *part : {kOutputs, kLocalCopies, kKeptCopies}) {
        Registry notes;
        if (!notes.mbOpen(HKEY_CURRENT_USER, runKey(runName, part), KEY_READ | KEY_WRITE, FALSE))
            continue;
        for (const CString &path : valueNames(notes.mhGetKey()))
            if (std::find(kept.begin(), kept.end(), path) == kept.end())
                RegDeleteValueW(notes.mhGetKey(), path);
    }
}

// Outputs without their task are what a host killed inside its last clean-up left: nothing of
// them is left to put right.
void dropOrphanOutputs(HKEY runs, const CString &runName)
{
    Registry run;
    if (!run.mbOpen(runs, runName, KEY_READ | KEY_WRITE, FALSE) || !isEmpty(run.mhGetKey(), kTask))
        return;
    for (const wchar_t *part : {kOutputs, kLocalCopies, kKeptCopies})
        RegDeleteTreeW(run.mhGetKey(), part);
}
} // namespace detail

void gvRecoverAbandonedTasks(const wchar_t *vaultRoot,
                             const std::function<UnfinishedTask(const AbandonedTask &)> &work)
{
    std::vector<AbandonedTask> tasks;
    for (const CString &runName : claimEndedRuns([vaultRoot](HKEY runs, const CString &runName) {
             return isTaskOfVault(runs, runName, vaultRoot);
         })) {
        Lock lock;
        Registry runs;
        if (runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ, FALSE))
            tasks.push_back(readTask(runs.mhGetKey(), runName));
    }
    noteOthersWritten(tasks);
    putFirstTheRunsWaitedFor(tasks);
    for (const AbandonedTask &task : tasks) {
        UnfinishedTask unfinished = work(task);
        Lock lock;
        Registry runs;
        if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ | KEY_WRITE, FALSE) || !isClaimedByMe(runs.mhGetKey(), task.run))
            continue;
        dropTaskNotes(task.run, unfinished);
        releaseRun(runs.mhGetKey(), task.run);
    }
}

void gvNoteTask(const wchar_t *vaultRoot, const wchar_t *instanceId)
{
    Lock lock;
    Registry notes;
    if (notes.mbOpen(HKEY_CURRENT_USER, currentRunKey(kTask), KEY_WRITE, TRUE)) {
        RawRegistryValue::moText(vaultRoot).mbWrite(notes.mhGetKey(), kVaultRoot);
        RawRegistryValue::moText(instanceId).mbWrite(notes.mhGetKey(), kInstance);
    }
}

namespace
{
// The name under which the run current hands notes to the next run: this process's id with a
// creation time one tick before its own, which the journal takes for an ended process's.
bool handOverName(CString &ended)
{
    FILETIME creation{}, exit, kernel, user;
    if (!currentRunNumber() || !GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user) || !isKnown(creation))
        return false;
    ULARGE_INTEGER earlier{{creation.dwLowDateTime, creation.dwHighDateTime}};
    --earlier.QuadPart;
    ended.Format(L"%s-%08lX",
                 gsRunName(GetCurrentProcessId(), FILETIME{earlier.LowPart, earlier.HighPart}).GetString(), currentRunNumber());
    return true;
}

// Under the journal's lock: the run current's task key, and that of the task it hands to the next
// run (made when missing), named in ended. False when either cannot be opened.
bool openHandOver(CString &ended, Registry &task, Registry &handed)
{
    return handOverName(ended) && task.mbOpen(HKEY_CURRENT_USER, currentRunKey(kTask), KEY_READ, FALSE)
        && handed.mbOpen(HKEY_CURRENT_USER, runKey(ended, kTask), KEY_READ | KEY_WRITE, TRUE);
}

bool copyValue(const CString &from, const CString &to, const CString &name)
{
    Registry source, target;
    RawRegistryValue value;
    if (!source.mbOpen(HKEY_CURRENT_USER, from, KEY_READ, FALSE))
        return true;
    return !RawRegistryValue::mbRead(source.mhGetKey(), name, value) || !value.exists
        || (target.mbOpen(HKEY_CURRENT_USER, to, KEY_WRITE, TRUE) && value.mbWrite(target.mhGetKey(), name));
}

void deleteValue(const CString &key, const CString &name)
{
    Registry notes;
    if (notes.mbOpen(HKEY_CURRENT_USER, key, KEY_WRITE, FALSE))
        RegDeleteValueW(notes.mhGetKey(), name);
}
} // namespace

void gvHandOverOutput(const wchar_t *path)
{
    CString ended, name = gsOutputPath(path);
    Lock lock;
    Registry task, handed;
    if (!openHandOver(ended, task, handed)
        || !RawRegistryValue::moText(readText(task.mhGetKey(), kVaultRoot)).mbWrite(handed.mhGetKey(), kVaultRoot))
        return;
    // The output's note last, so that it never stands without its copies; the run current keeps
    // its own notes until all are over.
    for (const wchar_t *part : {kLocalCopies, kKeptCopies, kOutputs})
        if (!copyValue(currentRunKey(part), runKey(ended, part), name))
            return;
    for (const wchar_t *part : {kOutputs, kLocalCopies, kKeptCopies})
        deleteValue(currentRunKey(part), name);
}

// The run's task, the whole of it, under the hand-over name.
void gvHandOverUnreportedTask(HRESULT refused, const wchar_t *text)
{
    CString ended;
    Lock lock;
    Registry task, handed;
    if (!openHandOver(ended, task, handed) || RegCopyTreeW(task.mhGetKey(), nullptr, handed.mhGetKey()) != ERROR_SUCCESS)
        return;
    RawRegistryValue::moNumber(static_cast<DWORD>(refused)).mbWrite(handed.mhGetKey(), kUnreported);
    RawRegistryValue::moText(text).mbWrite(handed.mhGetKey(), kUnreportedText);
}

void gvNoteOutput(const wchar_t *path, DWORD flags, unsigned long fileId)
{
    Lock lock;
    noteOutput(gsCurrentRunName(), path, flags, fileId);
}

void gvNoteOutputOf(const CString &run, const wchar_t *path, DWORD flags, unsigned long fileId)
{
    Lock lock;
    noteOutput(run, path, flags, fileId);
}

namespace
{
// The copy first: a written flag never stands beside an older copy.
void noteCopy(const CString &run, const wchar_t *path, const LocalCopy &copy, DWORD flags)
{
    Registry task, copies;
    if (!task.mbOpen(HKEY_CURRENT_USER, runKey(run, kTask), KEY_READ, FALSE)
        || !copies.mbOpen(HKEY_CURRENT_USER, runKey(run, kLocalCopies), KEY_WRITE, TRUE))
        return;
    CString name = gsOutputPath(path);
    std::vector<BYTE> bytes = copy.mvToBytes();
    if (RegSetValueExW(copies.mhGetKey(), name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()))
        == ERROR_SUCCESS)
        noteOutput(run, name, flags, 0);
}
} // namespace

void gvNoteLocalCopy(const wchar_t *path, bool written)
{
    LocalCopy copy;
    if (!path || !*path || !copy.mbRead(path))
        return;
    Lock lock;
    noteCopy(gsCurrentRunName(), path, copy, written ? kOutputWritten : 0);
}

void gvNoteWrittenCopyOf(const CString &run, const wchar_t *path, const LocalCopy &copy)
{
    Lock lock;
    noteCopy(run, path, copy, kOutputWritten);
}

void gvNoteKeptCopy(const wchar_t *path, const wchar_t *kept)
{
    Lock lock;
    Registry task, copies;
    if (task.mbOpen(HKEY_CURRENT_USER, currentRunKey(kTask), KEY_READ, FALSE)
        && copies.mbOpen(HKEY_CURRENT_USER, currentRunKey(kKeptCopies), KEY_WRITE, TRUE))
        RawRegistryValue::moText(kept).mbWrite(copies.mhGetKey(), gsOutputPath(path));
}

namespace
{
// Under the journal's lock: the runs but the one named that noted a kept copy at the path, those
// still alive too when live.
template <typename Note>
void forKeptCopyAt(const CString &run, const CString &name, bool live, Note note)
{
    Registry runs;
    if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ, FALSE))
        return;
    for (const CString &runName : subkeyNames(runs.mhGetKey())) {
        Registry copies;
        if (runName != run && copies.mbOpen(runs.mhGetKey(), runName + L"\\" + kKeptCopies, KEY_READ, FALSE)
            && RegQueryValueExW(copies.mhGetKey(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS
            && (live || !isRunAlive(runName)))
            note(runs.mhGetKey(), runName);
    }
}
} // namespace

void gvNoteSucceededAt(const CString &run, const wchar_t *path, unsigned long fileId)
{
    Lock lock;
    CString name = gsOutputPath(path);
    forKeptCopyAt(run, name, false, [&](HKEY, const CString &runName) { noteOutput(runName, name, kOutputSucceeded, fileId); });
}

// A live run's note too: its host may be killed before its own file takes the path. The marks go
// before the run's own note of the replace, in one hold of the lock: a host killed between the two
// leaves marks that are true whatever it did next (a later file took the path), and never a
// replace noted whose marks are missing.
void gvNoteTakingOut(const wchar_t *path, unsigned long fileId)
{
    Lock lock;
    CString name = gsOutputPath(path);
    forKeptCopyAt(gsCurrentRunName(), name, true, [&](HKEY runs, const CString &runName) {
        Registry outputs;
        outputs.mbOpen(runs, runName + L"\\" + kOutputs, KEY_READ, FALSE);
        // A note whose id is not known tells nothing of the file at the path.
        unsigned long noted = readOutput(outputs.mhGetKey(), name).fileId;
        if (noted && noted != fileId)
            noteOutput(runName, name, kOutputSuperseded, 0);
    });
    noteOutput(gsCurrentRunName(), name, kOutputReplaced, fileId);
}

namespace
{
struct RunsNote
{
    CString run;
    OutputNote note;
    bool read = false; // false: a note that cannot be read whole, damaged
};

// Under the journal's lock: every run's note of the output at the path, one that cannot be read
// whole too.
std::vector<RunsNote> notesAt(const CString &name)
{
    std::vector<RunsNote> notes;
    Registry runs;
    if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ, FALSE))
        return notes;
    for (const CString &runName : subkeyNames(runs.mhGetKey())) {
        RunsNote found{runName};
        found.read = readOutputNote(runs.mhGetKey(), runName, name, found.note);
        if (found.read || found.note.damaged)
            notes.push_back(found);
    }
    return notes;
}
} // namespace

OutputNote goNoteOfKeptCopy(const wchar_t *path, const wchar_t *kept)
{
    Lock lock;
    CString name = gsOutputPath(path);
    for (const RunsNote &found : notesAt(name))
        if (found.read && !found.note.kept.IsEmpty()
            && CompareStringOrdinal(found.note.kept, -1, kept, -1, TRUE) == CSTR_EQUAL)
            return found.note;
    return OutputNote{name};
}

std::vector<OutputNote> goNotesOfOtherRunsAt(const wchar_t *path)
{
    Lock lock;
    CString current = gsCurrentRunName();
    std::vector<OutputNote> notes;
    for (const RunsNote &found : notesAt(gsOutputPath(path)))
        if (found.run != current)
            notes.push_back(found.note);
    return notes;
}

void gvForgetKeptCopy(const wchar_t *path)
{
    Lock lock;
    Registry copies;
    if (copies.mbOpen(HKEY_CURRENT_USER, currentRunKey(kKeptCopies), KEY_WRITE, FALSE))
        RegDeleteValueW(copies.mhGetKey(), gsOutputPath(path));
}

bool gbIsOutputOfLiveRun(const wchar_t *path)
{
    Lock lock;
    Registry runs;
    if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ, FALSE))
        return false;
    CString name = gsOutputPath(path);
    for (const CString &runName : subkeyNames(runs.mhGetKey())) {
        Registry outputs;
        if (outputs.mbOpen(runs.mhGetKey(), runName + L"\\" + kOutputs, KEY_READ, FALSE)
            && RegQueryValueExW(outputs.mhGetKey(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS
            && isRunAlive(runName))
            return true;
    }
    return false;
}
} // namespace RunJournal
