// A program for the shell command's tests: ends at once with the exit code its first argument
// gives in hexadecimal, as Windows ends a program that did not end by itself (0x80000003 for a
// breakpoint no debugger took).
#include <windows.h>

#include <wchar.h>

int wmain(int argc, wchar_t **argv)
{
    ExitProcess(argc > 1 ? static_cast<UINT>(wcstoul(argv[1], nullptr, 16)) : 0);
}
