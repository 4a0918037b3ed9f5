#pragma once
// What a task run changes outside itself (the user's start-up add-ins, the STL export settings,
// its temporary macro files) is noted in the user's registry before it is changed, and the note
// is dropped once the change is put back. A host that is killed mid-run leaves its notes behind:
// the next run, in any process, puts back what they name, but only for runs whose process has
// ended, and only where the change is still in place.
#include <afxstr.h>
#include <windows.h>
#include "RawRegistryValue.h"

namespace RunJournal
{
// Below HKEY_CURRENT_USER: one subkey per process that ran a task, named by gsRunName.
extern const wchar_t kRoot[];

// A run's name: its process id and the process's creation time, so that a later process with a
// reused id is not taken for it.
CString gsRunName(DWORD processId, const FILETIME &created);
CString gsCurrentRunName();

// A value below HKEY_CURRENT_USER about to be changed to written, and what puts it back.
void gvNoteRegistryChange(const wchar_t *key, const wchar_t *value, const RawRegistryValue &restore,
                          const RawRegistryValue &written);
void gvForgetRegistryChange(const wchar_t *key, const wchar_t *value);
// A file of the run's own, to be removed if the run never removes it.
void gvNoteFile(const wchar_t *path);
void gvForgetFile(const wchar_t *path);

// What a run still alive noted to put back for a value that still holds what that run wrote:
// a run that starts while another has the value changed puts back the user's value, not the
// other run's.
bool gbFindLiveRestore(const wchar_t *key, const wchar_t *value, const RawRegistryValue &current,
                       RawRegistryValue &restore);

// Puts back what runs of ended processes left and removes their files and notes.
void gvRecoverAbandonedRuns();
} // namespace RunJournal
