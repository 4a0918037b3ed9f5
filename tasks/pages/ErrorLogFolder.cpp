#include "ErrorLogFolder.h"
#include <atlbase.h>
#include "HarnockStrings.h"

CString gsDefaultErrorLogFolder(IZemTaskSetup *task)
{
    CString folder = L"\\" + gsHarnockText(135, L"Logs") + L"\\";
    ATL::CComBSTR name;
    if (task && SUCCEEDED(task->ReadTaskName(&name)) && name)
        folder += static_cast<const wchar_t *>(name);
    return folder;
}
