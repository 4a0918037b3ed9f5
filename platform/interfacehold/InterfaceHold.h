#pragma once
// Keeps the remote registration of a process's interfaces up while it talks to another process.
// Wine's COM drops an interface's registration with the last stub of it and waits there for the
// interface's calls to end; when a call on it has only just ended on a worker thread, that end can
// be missed and the wait never returns. Objects freed right after a call are where it strikes: a
// connection point after Advise, a document's sink after its closing event. One stand-by stub per
// interface keeps the registration from being dropped.
#include <windows.h>
#include <objidl.h>
#include <vector>

class InterfaceHold
{
public:
    InterfaceHold() = default;
    ~InterfaceHold();
    InterfaceHold(const InterfaceHold &) = delete;
    InterfaceHold &operator=(const InterfaceHold &) = delete;

    // Once, in the calling thread's apartment (released in it too); an interface that cannot be
    // marshalled is left out.
    void Hold(const std::vector<IID> &interfaces);
    size_t Held() const { return m_streams.size(); }

private:
    std::vector<IStream *> m_streams;
};
