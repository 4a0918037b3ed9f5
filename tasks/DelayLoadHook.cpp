/*
 * Passes the delay-load helper's notifications to the loader for two libraries.
 */
#include "DelayLoadHook.h"

FARPROC WINAPI DelayLoadHook(unsigned notification, PDelayLoadInfo info)
{
    return ClientLibraryLoader(notification, info, {L"Lexmund.dll", L"Rigmarel.dll"});
}

PfnDliHook __pfnDliNotifyHook2 = DelayLoadHook;
