#pragma once
// A run's task instance and its outputs, noted in the run journal: the next run on the same vault
// checks in what an ended run held, removes the files it provably wrote that the vault does not
// know, adds again what it took out of the vault, and ends its instance. A run that cannot finish
// that work itself (a kept copy that cannot go back, an end the vault refused) hands its notes to
// the next run on the vault.
#include <afxstr.h>
#include <windows.h>
#include <functional>
#include <vector>
#include "LocalCopy.h"

namespace RunJournal
{
// The vault and task instance of the run current, noted at its start.
void gvNoteTask(const wchar_t *vaultRoot, const wchar_t *instanceId);

// What the run current did with an output, added to what it noted of it before. An output is
// noted before the run first writes it, and again before and after it goes to the vault; a run
// whose task is not noted notes no output.
enum OutputNoteFlags : DWORD
{
    kOutputExisted = 1,    // a file was at the path before the run wrote it
    kOutputAdding = 2,     // queued to be added to the vault; the note's id is what the vault held at the path before
    kOutputAdded = 4,      // added: the vault holds it checked out for the run
    kOutputCheckedOut = 8, // a vault file the run checked out itself
    kOutputLog = 16,       // the run's log: it only grows, is never removed and is checked in as it is
    kOutputReplaced = 32,  // a vault file the run takes out of the vault (noted with its id), to add its output anew
    kOutputWritten = 64,   // the local copy noted is one the application had finished writing
    kOutputSucceeded = 128, // a later run added its own output at the path: the note's id is that file's
    kOutputSuperseded = 256, // a later run took out another file at the path: the kept copy's version is not the latest
    kOutputCheckedIn = 512,  // the run's check-in of it succeeded: nothing of it is the run's to hold any more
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

struct OutputNote
{
    CString path;
    DWORD flags = 0;
    // The vault file the run added or checked out; for a replace not added yet, the one it took
    // out. 0: not known; for an add not noted as added, the vault held no file at the path.
    unsigned long fileId = 0;
    bool hasCopy = false;     // copy: the last local copy noted
    LocalCopy copy;
    CString kept;             // the kept copy of the vault's version a replace took out; empty: none
    // Its copy or its kept copy could not be read: it may name any file at the path.
    bool damaged = false;
    // The copies other ended runs of the vault noted as written at the path: a vault file that
    // holds one of them is a run's output, not a person's.
    std::vector<LocalCopy> othersWritten;
    // Those of them that their own recovery puts in the vault, found at the path: a replace's, where
    // no later file took the path since. Another run's copy there is only that run's to put right then.
    std::vector<LocalCopy> othersToAdd;
};

// What a run whose host has ended left of its task.
struct AbandonedTask
{
    CString run;
    CString instanceId;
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
    // Outputs a live run writes too: they wait, all their notes kept, until that run has ended.
    std::vector<CString> waiting;
};

// An output that the run current could not put right (a kept copy it could not put back into the
// vault, an output it could not check in): its notes go to a task of this vault that the journal
// takes for an ended run's, with no instance of its own, so that the next run on the vault tries
// again.
void gvHandOverOutput(const wchar_t *path);
// The run current could not report its end to the vault, not even as failed: its task goes on as
// an ended run's, with the refusal and the text, and the next run on the vault ends its instance.
void gvHandOverUnreportedTask(HRESULT refused, const wchar_t *text);

// Hands the task of each ended run on the vault of this root to work, once its application is
// ended, and drops its notes afterwards but those of what the work could not finish. Each run is
// claimed under the journal's lock and worked on outside it: two hosts never work on one run.
void gvRecoverAbandonedTasks(const wchar_t *vaultRoot,
                             const std::function<UnfinishedTask(const AbandonedTask &)> &work);
// Whether a run still alive, the current one too, noted an output at the path.
bool gbIsOutputOfLiveRun(const wchar_t *path);

// The run named (the run current, or an ended run whose written output a recovery put in) has
// added its own output at the path: the kept copy of the version another ended run took out there
// is no longer needed, whatever comes after, which that run's note now says for its recovery.
void gvNoteSucceededAt(const CString &run, const wchar_t *path, unsigned long fileId);
// The run current is about to take the vault file of this id out at the path: where another run's
// note of a kept copy there names another file, a later file took that version's place in the
// vault meanwhile (a person's add, another run's), whose copy this run keeps. That note says so
// for a recovery of that run, and for that run's own output pass, so that the copy never goes
// back, whichever run decides first. The run's own note of the replace (kOutputReplaced, the id)
// follows the marks.
void gvNoteTakingOut(const wchar_t *path, unsigned long fileId);
// The note of the output at the path whose kept copy is kept, whichever run holds it now (the run
// that took the file out, or the one it handed its notes to), with the marks other runs set on it.
// A note with no flags where none names that copy.
OutputNote goNoteOfKeptCopy(const wchar_t *path, const wchar_t *kept);
// The notes of the output at the path of every run but the one current, live or ended, with their
// local and kept copies: what another run wrote there, or may put back there. A note that cannot be
// read whole is among them, damaged.
std::vector<OutputNote> goNotesOfOtherRunsAt(const wchar_t *path);
} // namespace RunJournal
