// vuskdemo.exe <vault folder>: stores the demo actions in the vault known at the folder.
// Exit code: 0 stored, 1 the vault cannot be opened, 2 the store failed, 3 usage.
#include <ole2.h>

#include "DemoActions.h"
#include "VaultFolder.h"

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2 || FAILED(OleInitialize(nullptr)))
        return 3;
    int code;
    {
        ATL::CComPtr<IZemVaultEx> vault;
        if (FAILED(OpenVaultFolder(argv[1], vault)))
            code = 1;
        else
            code = gbStoreDemoActions(vault) ? 0 : 2;
    }
    OleUninitialize();
    return code;
}
