/*
 * Decides which interfaces the fake task object admits to, with a set failure taking precedence
 * over every id.
 */
#include "FakeTaskObject.h"

STDMETHODIMP FakeTaskObject::QueryInterface(REFIID iid, void **object)
{
    *object = nullptr;
    if (FAILED(m_queryFailure))
        return m_queryFailure;
    // Both bases contain IUnknown, so one fixed cast keeps the object's identity the same.
    if (iid == IID_IUnknown || iid == IID_IDispatch)
        *object = static_cast<IZemTaskSetup *>(this);
    else if (iid == IID_IZemTaskSetup && (m_answers & e_answersSetup))
        *object = static_cast<IZemTaskSetup *>(this);
    else if (iid == IID_IZemTaskInstance && (m_answers & e_answersInstance))
        *object = static_cast<IZemTaskInstance *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}
