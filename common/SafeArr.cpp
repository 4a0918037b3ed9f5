/*
 * Looks up vault record descriptions and counts array elements, turning failed calls into
 * exceptions.
 */
#include "SafeArr.h"

#include <ZemVault.h>

IRecordInfo *gpGetVaultRecordInfo(REFGUID recordGuid)
{
    IRecordInfo *info = nullptr;
    HRESULT hr = GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 9, recordGuid, &info);
    if (FAILED(hr) || !info)
        gvThrowComError(FAILED(hr) ? hr : E_FAIL, L"Couldn't get record info from guids.");
    // The caller owns this reference and must release it.
    return info;
}

long glGetSafeArrCount(SAFEARRAY *array)
{
    LONG lower = 0, upper = 0;
    HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
    if (FAILED(hr))
        gvThrowAutomationError(hr, L"Could not get lower bound of array");
    hr = SafeArrayGetUBound(array, 1, &upper);
    if (FAILED(hr))
        gvThrowAutomationError(hr, L"Could not get upper bound of array");
    // Both bounds are inclusive: 1 to 3 gives 3, and an empty vector's 0 to -1 gives 0.
    return upper - lower + 1;
}
