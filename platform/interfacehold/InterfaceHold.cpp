/*
 * Registers one dummy object with COM under a list of interfaces and withdraws it again. Hold
 * marshals a single StandbyObject once per interface and keeps the streams, which are the only
 * handles to those registrations. The registrations keep the object alive after Hold has let go of
 * it; the destructor revokes them one by one.
 */
#include "InterfaceHold.h"
#include <oaidl.h>
#include <algorithm>

namespace
{
// Answers to the held interfaces only; nobody unmarshals it, so none of them is ever called.
class StandbyObject : public IDispatch
{
public:
    explicit StandbyObject(const std::vector<IID> &interfaces) : m_interfaces(interfaces) {}

    // Every accepted id gets the same IDispatch pointer, whatever methods that interface really
    // has. IMarshal is refused unless listed, which leaves the object to COM's standard
    // marshalling.
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch &&
            std::find(m_interfaces.begin(), m_interfaces.end(), iid) == m_interfaces.end())
            return E_NOINTERFACE;
        *out = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&m_refs); }
    STDMETHOD_(ULONG, Release)() override
    {
        // Kept in a local because the member no longer exists after the delete.
        ULONG left = InterlockedDecrement(&m_refs);
        if (!left)
            delete this;
        return left;
    }
    STDMETHOD(GetTypeInfoCount)(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    virtual ~StandbyObject() = default;

    LONG m_refs = 1;
    std::vector<IID> m_interfaces;
};
} // namespace

InterfaceHold::~InterfaceHold()
{
    for (IStream *stream : m_streams)
    {
        LARGE_INTEGER start = {};
        // Marshalling left the position behind the written data, and the release reads from the
        // current position.
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        CoReleaseMarshalData(stream);
        stream->Release();
    }
}

void InterfaceHold::Hold(const std::vector<IID> &interfaces)
{
    if (!m_streams.empty())
        return;
    StandbyObject *standby = new StandbyObject(interfaces);
    for (const IID &iid : interfaces)
    {
        IStream *stream = nullptr;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
            continue;
        // A table-strong registration holds its reference until CoReleaseMarshalData, even if
        // nobody ever unmarshals it.
        if (SUCCEEDED(CoMarshalInterface(stream, iid, standby, MSHCTX_LOCAL, nullptr, MSHLFLAGS_TABLESTRONG)))
            m_streams.push_back(stream);
        else
            stream->Release();
    }
    // Gives up the creator's reference; if nothing could be marshalled, this deletes the object.
    standby->Release();
}
