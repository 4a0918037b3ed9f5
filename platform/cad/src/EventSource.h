// The connection points of one object: one per event interface, each with its advised sinks,
// and the firing of an event to every sink through IDispatch.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <map>
#include <vector>

namespace krdx {

class ConnectionPoint;

class EventSource {
public:
    // owner: the object whose IConnectionPointContainer this serves (not counted: it owns us).
    EventSource(IUnknown *owner, std::vector<IID> eventInterfaces);
    ~EventSource();
    EventSource(const EventSource &) = delete;
    EventSource &operator=(const EventSource &) = delete;

    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point);
    // Invokes dispid on every sink of the interface; args in order (first argument first).
    // Failures of a sink are ignored: a sink that has gone must not stop the application.
    void Fire(REFIID iid, DISPID id, std::vector<VARIANT> args);
    bool HasSinks(REFIID iid) const;
    // Drops every sink (the object is going away).
    void DisconnectAll();

private:
    IUnknown *m_owner;
    std::vector<ConnectionPoint *> m_points;
};

} // namespace krdx
