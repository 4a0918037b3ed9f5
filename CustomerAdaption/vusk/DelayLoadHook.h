// Binds the maker's libraries that the add-in imports lazily (Lexmund, Rigmarel, Quibbet) by full
// path from the vault client's installation folder.
#pragma once

#include <ClientLibraryLoader.h>

FARPROC WINAPI DelayLoadHook(unsigned notification, PDelayLoadInfo pInfo);
