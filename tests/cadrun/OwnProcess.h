#pragma once
// Runs one test of this program in a process of its own (for what a process does once: its COM
// shutdown, its one-time reads), and gives that process's exit code.
#include <windows.h>

// debug: the process's WINEDEBUG, or null for this process's own; processId, when given, gets the
// process's id.
DWORD glRunTestInOwnProcess(const wchar_t *test, const wchar_t *debug = nullptr, DWORD *processId = nullptr);
// The same, started: the process's handle (null on failure), which glEndCode waits on and closes.
HANDLE ghStartTestInOwnProcess(const wchar_t *test, const wchar_t *debug = nullptr, DWORD *processId = nullptr);
// The process's exit code, once it has ended; its handle is closed.
DWORD glEndCode(HANDLE process);
