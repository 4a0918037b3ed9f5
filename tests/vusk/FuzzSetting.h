// How many random inputs the fuzz tests try: VUSK_FUZZ_COUNT in the environment, else a count that
// keeps the suite quick (the tests scale their expectations to it).
#pragma once

#include <stdlib.h>

inline int giFuzzCount(int defaultCount)
{
    const wchar_t *value = _wgetenv(L"VUSK_FUZZ_COUNT");
    int count = value ? _wtoi(value) : 0;
    return count > 0 ? count : defaultCount;
}
