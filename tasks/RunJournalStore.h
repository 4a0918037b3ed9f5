#pragma once
// The run journal's keys and the claims on ended runs, shared by its two halves: the changes and
// processes of a run (RunJournal.cpp) and its task and outputs (RunJournalTasks.cpp). Every call
// but the claims' own expects the journal's Lock held.
#include <afxstr.h>
#include <windows.h>
#include <functional>
#include <vector>

namespace RunJournal
{
struct UnfinishedTask;
}

namespace RunJournal::detail
{
inline constexpr wchar_t kProcesses[] = L"Processes";
inline constexpr wchar_t kTask[] = L"Task";
inline constexpr wchar_t kOutputs[] = L"Outputs";
// The local copies of the outputs, by the same value names.
inline constexpr wchar_t kLocalCopies[] = L"LocalCopies";
// The copies of the vault's versions that replaces took out (see KeptCopy).
inline constexpr wchar_t kKeptCopies[] = L"KeptCopies";
inline constexpr wchar_t kVaultRoot[] = L"Vault";
inline constexpr wchar_t kInstance[] = L"Instance";
inline constexpr wchar_t kUnreported[] = L"Unreported";
inline constexpr wchar_t kUnreportedText[] = L"UnreportedText";

CString runKey(const CString &run, const wchar_t *part);
CString currentRunKey(const wchar_t *part);
// The run's number within this process; 0 outside a RunScope.
unsigned long currentRunNumber();
bool isKnown(const FILETIME &time);
bool isRunAlive(const CString &runName);
std::vector<CString> subkeyNames(HKEY key);
std::vector<CString> valueNames(HKEY key);
CString readText(HKEY key, const wchar_t *name);
bool isEmpty(HKEY run, const wchar_t *part);
bool isCanonical(const CString &path);

// The ended runs that claimable accepts, claimed by the run current under the journal's lock
// (taken here): no other recovery works on them until releaseRun.
std::vector<CString> claimEndedRuns(const std::function<bool(HKEY runs, const CString &runName)> &claimable);
bool isClaimedByMe(HKEY runs, const CString &runName);
void releaseRun(HKEY runs, const CString &runName);

// Task notes (RunJournalTasks.cpp) that the run's own end and the recovery of ended runs drop.
void dropTaskNotes(const CString &runName, const UnfinishedTask &unfinished);
void dropOrphanOutputs(HKEY runs, const CString &runName);
} // namespace RunJournal::detail
