#pragma once
// Binds the maker's libraries that an add-in imports lazily by full path from the vault client's
// installation folder, never by the bare name through the search order.
#include <windows.h>
// MinGW's header has no include guard of its own.
#ifndef _DELAY_IMP_VER
#include <delayimp.h>
#endif
#include <initializer_list>

// Answers the delay-load routine's pre-load notification for the libraries named in `libraries`
// (compared without case); returns nullptr for every other notification and library, leaving
// those to the routine. Raises the routine's missing-module exception when a named library is
// not in the client folder.
FARPROC ClientLibraryLoader(unsigned notification, PDelayLoadInfo info,
                            std::initializer_list<const wchar_t *> libraries);
