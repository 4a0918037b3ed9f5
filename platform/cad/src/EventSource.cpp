/*
 * Keeps the event sinks of a COM object and calls them when an event is fired. There is one
 * connection point for each event interface; clients look it up by interface id and add or remove
 * sinks there under cookies, and Fire goes through the same list of points to reach those sinks.
 * Clients may hold a point longer than the owner lives, so points are counted objects and are cut
 * off from the owner and the sinks before EventSource gives up its own reference.
 */
#include "EventSource.h"

#include <oleauto.h>
#include <olectl.h>

namespace krdx {

// Created with one reference, which belongs to EventSource. The owner pointer is not counted,
// because the owner holds this object through EventSource and a count would keep both alive.
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IUnknown *owner, REFIID iid) : m_owner(owner), m_iid(iid) {}

    STDMETHOD(QueryInterface)(REFIID iid, void **out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IConnectionPoint)
            return E_NOINTERFACE;
        *out = static_cast<IConnectionPoint *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&m_refs); }
    STDMETHOD_(ULONG, Release)() override
    {
        // The count is kept in a local because the object may be gone when it is returned.
        ULONG left = InterlockedDecrement(&m_refs);
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(GetConnectionInterface)(IID *iid) override
    {
        if (iid == nullptr)
            return E_POINTER;
        *iid = m_iid;
        return S_OK;
    }
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **container) override
    {
        if (container == nullptr)
            return E_POINTER;
        *container = nullptr;
        // Disconnect clears the owner, so a client that still holds the point afterwards gets
        // E_UNEXPECTED.
        return m_owner != nullptr ? m_owner->QueryInterface(IID_IConnectionPointContainer,
                                                           reinterpret_cast<void **>(container))
                                  : E_UNEXPECTED;
    }
    STDMETHOD(Advise)(IUnknown *sink, DWORD *cookie) override
    {
        if (sink == nullptr || cookie == nullptr)
            return E_POINTER;
        *cookie = 0;
        IDispatch *dispatch = nullptr;
        // The sink is asked for the event interface first and for plain IDispatch second. Both
        // results are used as IDispatch, so the event interfaces have to be dispatch interfaces.
        // The reference obtained here belongs to m_sinks until Unadvise or Disconnect.
        if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void **>(&dispatch))) &&
            FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = ++m_lastCookie;
        // Cookies count up from 1, which leaves 0 for a failed call. A sink advised twice gets two
        // cookies, such as 1 and 2, and receives each event twice.
        m_sinks[*cookie] = dispatch;
        return S_OK;
    }
    STDMETHOD(Unadvise)(DWORD cookie) override
    {
        auto found = m_sinks.find(cookie);
        if (found == m_sinks.end())
            return CONNECT_E_NOCONNECTION;
        IDispatch *sink = found->second;
        // Erased before the release, since releasing a sink can run code that calls back into this
        // object.
        m_sinks.erase(found);
        sink->Release();
        return S_OK;
    }
    STDMETHOD(EnumConnections)(IEnumConnections **connections) override
    {
        if (connections != nullptr)
            *connections = nullptr;
        return E_NOTIMPL;
    }

    REFIID Iid() const { return m_iid; }
    bool HasSinks() const { return !m_sinks.empty(); }
    // Returns a copy in which each sink carries an extra reference that the caller must release.
    // This lets a sink unadvise itself during an event without disturbing the caller's loop.
    std::vector<IDispatch *> Sinks() const
    {
        std::vector<IDispatch *> sinks;
        for (const auto &entry : m_sinks) {
            entry.second->AddRef();
            sinks.push_back(entry.second);
        }
        return sinks;
    }
    void Disconnect()
    {
        m_owner = nullptr;
        // The map is emptied before the first release, so a call that comes back from a sink finds
        // no entries. A second Disconnect finds nothing left to release.
        auto sinks = std::move(m_sinks);
        m_sinks.clear();
        for (auto &entry : sinks)
            entry.second->Release();
    }

private:
    ~ConnectionPoint() { Disconnect(); }

    LONG m_refs = 1;
    IUnknown *m_owner;
    IID m_iid;
    DWORD m_lastCookie = 0;
    std::map<DWORD, IDispatch *> m_sinks;
};

EventSource::EventSource(IUnknown *owner, std::vector<IID> eventInterfaces) : m_owner(owner)
{
    for (const IID &iid : eventInterfaces)
        m_points.push_back(new ConnectionPoint(owner, iid));
}

EventSource::~EventSource()
{
    for (ConnectionPoint *point : m_points) {
        point->Disconnect();
        point->Release();
    }
}

HRESULT EventSource::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    if (point == nullptr)
        return E_POINTER;
    *point = nullptr;
    for (ConnectionPoint *candidate : m_points) {
        if (candidate->Iid() == iid) {
            candidate->AddRef();
            *point = candidate;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

bool EventSource::HasSinks(REFIID iid) const
{
    for (ConnectionPoint *point : m_points)
        if (point->Iid() == iid)
            return point->HasSinks();
    return false;
}

void EventSource::Fire(REFIID iid, DISPID id, std::vector<VARIANT> args)
{
    // Invoke expects the last argument first: {a, b} is passed as {b, a}. The copies share their
    // strings and objects with args, so just one of the two vectors may be cleared.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    for (ConnectionPoint *point : m_points) {
        if (point->Iid() != iid)
            continue;
        // Works on a snapshot: a sink removed by an earlier sink during this event still receives
        // it.
        for (IDispatch *sink : point->Sinks()) {
            VARIANT result;
            VariantInit(&result);
            sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
            VariantClear(&result);
            sink->Release();
        }
    }
    // Fire owns the contents of the arguments and frees them even when no sink was called, so
    // callers must not free them.
    for (VARIANT &arg : args)
        VariantClear(&arg);
}

// The points stay in the list, so FindConnectionPoint still finds them afterwards, but they no
// longer know their owner.
void EventSource::DisconnectAll()
{
    for (ConnectionPoint *point : m_points)
        point->Disconnect();
}

} // namespace krdx
