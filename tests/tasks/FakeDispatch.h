#pragma once
// The parts every strict fake shares: IDispatch, which no fake expects to be called, and the
// reference counting of a fake that lives on the test's stack.
#include <gmock/gmock.h>
#include <oaidl.h>

// IDispatch of one or more dual interfaces that Base derives from.
template <class Base>
class DispatchMocks : public Base
{
public:
    MOCK_METHOD(HRESULT, GetTypeInfoCount, (UINT *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, GetTypeInfo, (UINT, LCID, ITypeInfo **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, GetIDsOfNames, (REFIID, LPOLESTR *, UINT, LCID, DISPID *),
                (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, Invoke, (DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *),
                (Calltype(STDMETHODCALLTYPE), override));
};

// A fake of one interface, answering the listed interface ids besides IUnknown and IDispatch.
template <class Interface, const IID *... Answered>
class FakeComObject : public DispatchMocks<Interface>
{
public:
    virtual ~FakeComObject() = default;

    ULONG mlRefCount() const { return m_refs; }

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && ((iid != *Answered) && ...))
            return E_NOINTERFACE;
        *object = static_cast<Interface *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }

private:
    ULONG m_refs = 1;
};
