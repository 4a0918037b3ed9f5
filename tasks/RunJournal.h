#pragma once
// What a task run changes outside itself (the user's start-up add-ins, the STL export settings,
// its temporary macro files) and the CAD application it starts are noted in the user's registry
// before the change, and the note is dropped once the change is put back. A host that is killed
// mid-run leaves its notes behind: the next run, in any process, ends the application and puts
// back what they name, but only for runs whose process has ended, and only where the change is
// still in place. A run's task and outputs are noted in the same journal (RunJournalTasks.h).
#include <afxstr.h>
#include <windows.h>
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
// A free path in the folder for a file of this process's own: the prefix, this process's name
// (its id and creation time, so that no other process takes it, not even one with the id again)
// and a number of the process's, in hexadecimal, and ".tmp". No file is made, so that the path can
// be noted before the file is written. Empty when there is none (GetLastError tells why).
CString gsNewOwnFilePath(const CString &folder, const wchar_t *prefix);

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
// A file whose read-only flag the run clears to remove it, known by its volume, file index, last
// write and size: a host killed before it went leaves the next run to put the flag back on that
// very file.
void gvNoteReadOnlyFile(const wchar_t *path, const BY_HANDLE_FILE_INFORMATION &file);
void gvForgetReadOnlyFile(const wchar_t *path);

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

// Ends the applications of runs whose process has ended, puts back what they left and removes
// their files and notes. Their task notes stay for gvRecoverAbandonedTasks (RunJournalTasks.h).
void gvRecoverAbandonedRuns();
// How recovery waits for an application it ended (WaitForSingleObject when none is set): true
// once the process has ended, false when the wait ran out.
using ProcessWait = bool (*)(HANDLE process, DWORD milliseconds);
void gvSetProcessWait(ProcessWait wait);
} // namespace RunJournal
