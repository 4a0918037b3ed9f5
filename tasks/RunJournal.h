#pragma once
// What a task run changes outside itself (the user's start-up add-ins, the STL export settings,
// its temporary macro files) and the CAD application it starts are noted in the user's registry
// before the change, and the note is dropped once the change is put back. A host that is killed
// mid-run leaves its notes behind: the next run, in any process, ends the application and puts
// back what they name, but only for runs whose process has ended, and only where the change is
// still in place. A run's task instance and its outputs are noted too: the next run on the same
// vault checks in what the ended run held, removes the files it provably wrote that the vault
// does not know, adds again what it took out of the vault, and ends its instance.
#include <afxstr.h>
#include <windows.h>
#include <functional>
#include <vector>
#include "LocalCopy.h"
#include "RawRegistryValue.h"

namespace RunJournal
{
// Below HKEY_CURRENT_USER: one subkey per run, named by gsCurrentRunName.
extern const wchar_t kRoot[];

// A process's name: its id and its creation time, so that a later process with a reused id is
// not taken for it. A zero time (one that could not be read) names whichever process has the id.
CString gsRunName(DWORD processId, const FILETIME &created);
// The run current on this thread: this process's name, and the run's number within the process
// while a RunScope is open.
CString gsCurrentRunName();

// One run of a task: its notes live under a key of its own, made current on this thread for the
// scope's life, and removed at its end once it holds no note.
class RunScope
{
public:
    RunScope();
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;
    ~RunScope();

private:
    unsigned long m_previous;
};

// The journal's named mutex, held by the thread that takes it until the object ends, across all
// hosts of the session: what a run reads, notes and changes does not cross another's recovery.
class Lock
{
public:
    Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    ~Lock();

private:
    HANDLE m_mutex = nullptr;
    bool m_owned = false;
};

// A value below HKEY_CURRENT_USER about to be changed to written, and what puts it back.
void gvNoteRegistryChange(const wchar_t *key, const wchar_t *value, const RawRegistryValue &restore,
                          const RawRegistryValue &written);
void gvForgetRegistryChange(const wchar_t *key, const wchar_t *value);
// At the end of the run named: the value goes back only while it still holds what the run wrote,
// and while another live run has it changed too, that run takes over the putting back. The run's
// note, when there is one, says what to put back; restore and written stand in for a missing one.
// False when the value could not be put back: the note stays for a later run.
bool gbPutBackRegistryChange(const CString &run, const wchar_t *key, const wchar_t *value,
                             const RawRegistryValue &restore, const RawRegistryValue &written);
// A file of the run's own, to be removed if the run never removes it.
void gvNoteFile(const wchar_t *path);
void gvForgetFile(const wchar_t *path);

// The CAD application's process of the run current when noted, ended by a later run when the
// run's host has ended; forgotten on destruction.
class ProcessNote
{
public:
    ProcessNote() = default;
    ProcessNote(const ProcessNote &) = delete;
    ProcessNote &operator=(const ProcessNote &) = delete;
    ~ProcessNote() { mvForget(); }
    // A process whose creation time cannot be read is not noted: it could not be told apart.
    void mvNote(HANDLE process, DWORD processId);
    void mvForget();

private:
    CString m_run;
    CString m_name;
};

// What a run still alive noted to put back for a value that still holds what that run wrote:
// a run that starts while another has the value changed puts back the user's value, not the
// other run's.
bool gbFindLiveRestore(const wchar_t *key, const wchar_t *value, const RawRegistryValue &current,
                       RawRegistryValue &restore);

// The vault and task instance of the run current, noted at its start.
void gvNoteTask(const wchar_t *vaultRoot, const wchar_t *instanceId);
// From here on the run's outputs are whole: the application that wrote them has stopped.
void gvNoteOutputsComplete();

// What the run current did with an output, added to what it noted of it before. An output is
// noted before the run first writes it, and again before and after it goes to the vault; a run
// whose task is not noted notes no output.
enum OutputNoteFlags : DWORD
{
    kOutputExisted = 1,    // a file was at the path before the run wrote it
    kOutputAdding = 2,     // queued to be added to the vault
    kOutputAdded = 4,      // added: the vault holds it checked out for the run
    kOutputCheckedOut = 8, // a vault file the run checked out itself
    kOutputLog = 16,       // the run's log: it only grows, is never removed and is checked in as it is
    kOutputReplaced = 32,  // a vault file the run takes out of the vault (noted with its id), to add its output anew
    kOutputWritten = 64,   // the local copy noted is one the application had finished writing
};
void gvNoteOutput(const wchar_t *path, DWORD flags, unsigned long fileId = 0);
// The same for an output of an ended run that this run's recovery has claimed.
void gvNoteOutputOf(const CString &run, const wchar_t *path, DWORD flags, unsigned long fileId = 0);

// The local copy at an output's path, as the run leaves it now; written: the application has
// finished writing it. Nothing is noted when the file cannot be read.
void gvNoteLocalCopy(const wchar_t *path, bool written);
// A copy about to be put at an output's path by the run named, noted as its written copy: once it
// is there, a later recovery knows it for the run's.
void gvNoteWrittenCopyOf(const CString &run, const wchar_t *path, const LocalCopy &copy);

// The copy of the vault's latest version of an output that a replace takes out of the vault,
// noted before it is written and kept until the new file is in the vault or the copy is back in
// it (see KeptCopy).
void gvNoteKeptCopy(const wchar_t *path, const wchar_t *kept);
void gvForgetKeptCopy(const wchar_t *path);

// A path as the journal names an output, and as the run compares outputs: either separator, and
// "." and "..", name the same file.
CString gsOutputName(const wchar_t *path);

struct OutputNote
{
    CString path;
    DWORD flags = 0;
    // The vault file the run added or checked out; for a replace not added yet, the one it took
    // out. 0: not known.
    unsigned long fileId = 0;
    bool hasCopy = false;     // copy: the last local copy noted
    LocalCopy copy;
    CString kept;             // the kept copy of the vault's version a replace took out; empty: none
};

// What a run whose host has ended left of its task.
struct AbandonedTask
{
    CString run;
    CString instanceId;
    bool outputsComplete = false;
    std::vector<OutputNote> outputs;
    // A run that could not report its end: what the vault refused it with, and the status text.
    HRESULT unreported = S_OK;
    CString unreportedText;
    // Notes of a wrong type or size, or whose path is not in its canonical form: ignored.
    std::vector<CString> damaged;
};

// What the work on an ended run's task could not finish: those notes stay for the next run.
struct UnfinishedTask
{
    bool instance = false;
    std::vector<CString> outputs;
};

// The run current could not report its end to the vault, not even as failed: its task goes on as
// an ended run's, with the refusal and the text, and the next run on the vault ends its instance.
void gvHandOverUnreportedTask(HRESULT refused, const wchar_t *text);

// Ends the applications of runs whose process has ended, puts back what they left and removes
// their files and notes. Their task notes stay for gvRecoverAbandonedTasks.
void gvRecoverAbandonedRuns();
// Hands the task of each ended run on the vault of this root to work, once its application is
// ended, and drops its notes afterwards but those of what the work could not finish. Each run is
// claimed under the journal's lock and worked on outside it: two hosts never work on one run.
void gvRecoverAbandonedTasks(const wchar_t *vaultRoot,
                             const std::function<UnfinishedTask(const AbandonedTask &)> &work);
// Whether a run still alive, the current one too, noted an output at the path.
bool gbIsOutputOfLiveRun(const wchar_t *path);

// How recovery waits for an application it ended (WaitForSingleObject when none is set): true
// once the process has ended, false when the wait ran out.
using ProcessWait = bool (*)(HANDLE process, DWORD milliseconds);
void gvSetProcessWait(ProcessWait wait);
} // namespace RunJournal
