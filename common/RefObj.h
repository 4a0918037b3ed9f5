// Intrusive reference counting: RefObj is the base of counted objects, RefPtr holds one reference
// to a RefObj or to a COM object (anything with AddRef and Release).
#pragma once

#include <windows.h>

class RefObj {
public:
    RefObj() = default;
    RefObj(const RefObj &) = delete;
    RefObj &operator=(const RefObj &) = delete;
    virtual ~RefObj() = default;

    // Safe on any thread.
    long AddRef() { return InterlockedIncrement(&m_lCount); }
    long Release()
    {
        long count = InterlockedDecrement(&m_lCount);
        if (count == 0)
            delete this;
        return count;
    }

private:
    LONG m_lCount = 0;
};

template <class T>
class RefPtr {
public:
    RefPtr() = default;
    // Takes a reference of its own.
    RefPtr(T *object) : m_p(object)
    {
        if (m_p)
            m_p->AddRef();
    }
    RefPtr(const RefPtr &other) : RefPtr(other.m_p) {}
    RefPtr(RefPtr &&other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    virtual ~RefPtr()
    {
        if (m_p)
            m_p->Release();
    }

    RefPtr &operator=(const RefPtr &other) { return *this = other.m_p; }
    RefPtr &operator=(T *object)
    {
        if (object)
            object->AddRef();
        T *old = m_p;
        m_p = object;
        if (old)
            old->Release();
        return *this;
    }

    T *operator->() const { return m_p; }
    T &operator*() const { return *m_p; }
    operator T *() const { return m_p; }
    T *mpGet() const { return m_p; }

private:
    T *m_p = nullptr;
};
