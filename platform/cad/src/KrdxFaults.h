// Faults on request, for the tests of the task add-in's driver: read from the registry when the
// application starts (HKCU "Software\Kadrix\Krdx Faults", or its subkey named by the environment
// variable KRDX_FAULT_PROFILE, which a started application inherits from its starter) and changed
// at run time through IKrdxTesting.
#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace krdx {

struct KrdxFaults {
    // Milliseconds before the running-object table registration; kNever: never registered.
    static constexpr DWORD kNever = 0xFFFFFFFF;
    DWORD monikerDelay = 0;
    std::wstring revision;                      // replaces the reported revision when not empty
    std::map<std::wstring, HRESULT> failingCalls; // operation name -> HRESULT it fails with
    long runErrorCode = 0;                      // reported by every macro run when not 0
    bool runSuccess = true;                     // false: macro runs clear the success flag
    std::wstring runDialog, runDialogParent;    // a dialog each macro run shows and waits on
    std::wstring startDialog, startDialogParent; // a dialog shown at start, before registering
    DWORD runGrowMegabytes = 0;                 // working set added by each macro run
    bool runHangs = false;                      // a macro run never returns
    bool runDies = false;                       // the process ends during a macro run
    bool noFrame = false;                       // AppGetFrame hands out an object that is no frame
    bool startDies = false;                     // the process ends during its start, never registered

    static KrdxFaults FromRegistry();
    // The fault for an operation, S_OK when none.
    HRESULT CallFault(const std::wstring &operation) const;
};

} // namespace krdx
