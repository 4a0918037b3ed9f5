#pragma once
// Nothing thrown inside the add-in may reach its caller across a COM boundary: the exception
// becomes the call's HRESULT.
#include <afx.h>
#include <comdef.h>
#include <new>

template <class Call>
HRESULT glCallGuarded(Call call)
{
    try
    {
        return call();
    }
    catch (const _com_error &error)
    {
        return error.Error();
    }
    catch (const std::bad_alloc &)
    {
        return E_OUTOFMEMORY;
    }
    catch (CException *exception)
    {
        HRESULT hr = exception->IsKindOf(RUNTIME_CLASS(CMemoryException)) ? E_OUTOFMEMORY : E_FAIL;
        exception->Delete();
        return hr;
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
}
