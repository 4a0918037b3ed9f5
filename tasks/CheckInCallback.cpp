/*
 * Gives the vault its callback interface, with one reference added for the caller, and answers its
 * messages by code alone; the file and result passed play no part.
 */
#include "CheckInCallback.h"

STDMETHODIMP CheckInCallback::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IZemUnlockOpCallback))) {
        *object = static_cast<IZemUnlockOpCallback *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CheckInCallback::UnlockOpMessage(long code, long, long, BSTR, HRESULT, long *answer)
{
    if (!answer)
        return E_POINTER;
    *answer = code == 3 || code == 5 ? 0 : -1;
    return S_OK;
}
