/*
 * Forwards delay-load notifications, with three DLL names, to ClientLibraryLoader.
 */
#include "DelayLoadHook.h"

FARPROC WINAPI DelayLoadHook(unsigned notification, PDelayLoadInfo pInfo)
{
    return ClientLibraryLoader(notification, pInfo, {L"Lexmund.dll", L"Rigmarel.dll", L"Quibbet.dll"});
}
