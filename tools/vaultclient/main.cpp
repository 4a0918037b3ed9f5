// vaultclient.exe: the stand-in vault client's command line.
#include "ClientCommands.h"
#include "ClientGuard.h"
#include <ole2.h>

int wmain(int argc, wchar_t **argv)
{
    ClientOutput out;
    return RunGuarded(out, [&] {
        // The client's UI thread: a single-threaded apartment with OLE started.
        HRESULT hr = OleInitialize(nullptr);
        if (FAILED(hr)) {
            out.Line(L"vaultclient cannot start OLE: " + ClientOutput::Result(hr));
            return 1;
        }
        int code = RunClientCommand(std::vector<std::wstring>(argv + 1, argv + argc), out);
        OleUninitialize();
        return code;
    });
}
