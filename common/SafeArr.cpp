#include "SafeArr.h"

#include <ZemVault.h>

IRecordInfo *gpGetVaultRecordInfo(REFGUID recordGuid)
{
    IRecordInfo *info = nullptr;
    HRESULT hr = GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 9, recordGuid, &info);
    if (FAILED(hr) || !info)
        gvThrowComError(FAILED(hr) ? hr : E_FAIL, L"Couldn't get record info from guids.");
    return info;
}
