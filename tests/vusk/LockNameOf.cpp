// A second process for the parameter file command's tests: writes the lock name of the output that
// its first argument names, in UTF-16, to the file that its second argument names.
#include <windows.h>

#include <stdio.h>

#include "CmdGenerateFile.h"

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3)
        return 10;
    CString name = CmdGenerateFile::moOutputLockName(argv[1]);
    FILE *file = _wfopen(argv[2], L"wb");
    if (!file)
        return 11;
    fwrite(name.GetString(), sizeof(wchar_t), static_cast<size_t>(name.GetLength()), file);
    fclose(file);
    return 0;
}
