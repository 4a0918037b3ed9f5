// vaultclient.exe: the stand-in vault client's command line.
#include "ClientCommands.h"
#include <ole2.h>

int wmain(int argc, wchar_t **argv)
{
    // The client's UI thread: a single-threaded apartment with OLE started.
    if (FAILED(OleInitialize(nullptr)))
        return 2;
    int code;
    {
        ClientOutput out;
        code = RunClientCommand(std::vector<std::wstring>(argv + 1, argv + argc), out);
    }
    OleUninitialize();
    return code;
}
