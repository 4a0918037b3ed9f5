#pragma once
// Ends this process, as a kill would, just before the n-th change that this program's own code
// makes outside itself: a file created, written, copied, moved or removed, a folder made or
// removed, a registry key made or a value or key written or removed, a process started (counted
// twice: before its creation, and once it exists, before its creation returns). The
// program's import table is patched, so that calls of other modules (the stand-in vault's, the
// system's) are not counted.
#include <windows.h>

class ChangeKiller
{
public:
    // From now on; change 0 only counts.
    static void gvArm(long change, UINT exitCode);
    // Calls the action, instead of ending the process, just before the n-th change.
    static void gvActAt(long change, void (*action)());
    // Calls the action once, at the next process start, before the process is started.
    static void gvActAtProcessStart(void (*action)());
    // Ends the process with exitCode once the next process it starts exists, before its creation
    // returns.
    static void gvEndOnceAProcessStarted(UINT exitCode);
    static long glCounted();
};
