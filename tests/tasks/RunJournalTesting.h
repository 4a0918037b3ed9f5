// A killed host as the journal sees it: a run's notes handed to a run whose process has ended.
#pragma once
#include <RunJournal.h>
#include <RunJournalTasks.h>
#include <string>
#include <vector>

bool runNoted(const CString &run);
// The names of a key's subkeys below HKEY_CURRENT_USER; none when it cannot be opened.
std::vector<std::wstring> subkeysOf(const std::wstring &path);
// This process under a creation time it does not have: a run whose process has ended.
CString deadRun();
// A run's notes handed to another name.
void moveRun(const CString &from, const CString &to);
// The notes of a run handed to an ended run, as a killed host leaves them.
void abandonRun(const CString &run);
void abandonCurrentRun();
// The kept copies in the task add-in's folder for them.
std::vector<std::wstring> keptCopies();
// The files set aside beside a path, named as the run names them: "<name> (set aside <date> <time>
// UTC[ <number>])<extension>"; a file beside it named otherwise is not among them.
std::vector<std::wstring> setAsideBeside(const std::wstring &path);
// A process of this program that never runs a line: a stand-in for an application left running;
// the caller closes its handle.
PROCESS_INFORMATION startIdleProcess();
