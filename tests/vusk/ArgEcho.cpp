// A program for the shell command's tests: writes the arguments it received, one per line in
// UTF-8, to the file that VUSK_ARGS_OUT names.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

int wmain(int argc, wchar_t **argv)
{
    const wchar_t *out = _wgetenv(L"VUSK_ARGS_OUT");
    FILE *file = out ? _wfopen(out, L"wb") : nullptr;
    if (!file)
        return 1;
    for (int i = 1; i < argc; i++) {
        std::wstring arg = argv[i];
        int size = WideCharToMultiByte(CP_UTF8, 0, arg.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(size, '\0');
        WideCharToMultiByte(CP_UTF8, 0, arg.c_str(), -1, &utf8[0], size, nullptr, nullptr);
        fprintf(file, "[%s]\n", utf8.c_str());
    }
    fclose(file);
    return 0;
}
