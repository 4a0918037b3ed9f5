#pragma once
// Binds the maker's libraries Lexmund and Rigmarel, which the add-in imports lazily, from the
// vault client's installation folder.
#include <ClientLibraryLoader.h>

FARPROC WINAPI DelayLoadHook(unsigned notification, PDelayLoadInfo info);
