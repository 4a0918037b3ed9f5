// A program that the shell command's tests hand as a value: it must never run. When it does, it
// writes INJECTED to the file that VUSK_INJECTED_OUT names.
#include <stdio.h>
#include <stdlib.h>

int wmain()
{
    const wchar_t *out = _wgetenv(L"VUSK_INJECTED_OUT");
    FILE *file = out ? _wfopen(out, L"ab") : nullptr;
    if (!file)
        return 1;
    fputs("INJECTED\n", file);
    fclose(file);
    return 0;
}
