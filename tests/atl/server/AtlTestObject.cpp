/*
 * Implements the test object: the name is read and written under the object's lock, and both
 * failure methods return through Error, which also records the error info.
 */
#include "AtlTestObject.h"

STDMETHODIMP CAtlTestObject::Add(long a, long b, long *sum)
{
    if (sum == nullptr)
        return E_POINTER;
    *sum = a + b;
    return S_OK;
}

STDMETHODIMP CAtlTestObject::get_Name(BSTR *name)
{
    ObjectLock lock(this);
    return m_name.CopyTo(name);
}

STDMETHODIMP CAtlTestObject::put_Name(BSTR name)
{
    ObjectLock lock(this);
    m_name = name;
    return S_OK;
}

STDMETHODIMP CAtlTestObject::Fail(long code)
{
    return Error(L"Test failure", IID_IAtlTestObject, code);
}

STDMETHODIMP CAtlTestObject::FailFromTable()
{
    // Without a code, the HRESULT is built from the string id: 200 gives 0x800400C8.
    return Error(IDS_TABLE_FAILURE, IID_IAtlTestObject);
}

OBJECT_ENTRY_AUTO(CLSID_AtlTestObject, CAtlTestObject)
