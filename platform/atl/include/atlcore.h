// Critical sections and threading models: what an object root, a module and a class factory
// lock with, and how they count references.
#pragma once

#include <windows.h>
#include <ole2.h>

namespace ATL {

class CComCriticalSection {
public:
    CComCriticalSection() { ZeroMemory(&m_sec, sizeof(m_sec)); }
    HRESULT Lock() { EnterCriticalSection(&m_sec); return S_OK; }
    HRESULT Unlock() { LeaveCriticalSection(&m_sec); return S_OK; }
    HRESULT Init()
    {
        return InitializeCriticalSectionAndSpinCount(&m_sec, 0) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }
    HRESULT Term() { DeleteCriticalSection(&m_sec); return S_OK; }

    CRITICAL_SECTION m_sec;
};

// Initialised and deleted by its own lifetime.
class CComAutoCriticalSection : public CComCriticalSection {
public:
    CComAutoCriticalSection() { CComCriticalSection::Init(); }
    ~CComAutoCriticalSection() { CComCriticalSection::Term(); }
    CComAutoCriticalSection(const CComAutoCriticalSection &) = delete;
    CComAutoCriticalSection &operator=(const CComAutoCriticalSection &) = delete;

private:
    HRESULT Init();  // initialised by the constructor only
    HRESULT Term();
};

// Initialised by Init (which can fail), deleted only when Init succeeded.
class CComSafeDeleteCriticalSection : public CComCriticalSection {
public:
    ~CComSafeDeleteCriticalSection() { Term(); }
    HRESULT Init()
    {
        HRESULT hr = CComCriticalSection::Init();
        m_bInitialized = SUCCEEDED(hr);
        return hr;
    }
    HRESULT Term()
    {
        if (!m_bInitialized)
            return S_OK;
        m_bInitialized = false;
        return CComCriticalSection::Term();
    }

private:
    bool m_bInitialized = false;
};

class CComAutoDeleteCriticalSection : public CComSafeDeleteCriticalSection {
private:
    HRESULT Term();  // deleted by the destructor only
};

class CComFakeCriticalSection {
public:
    HRESULT Lock() { return S_OK; }
    HRESULT Unlock() { return S_OK; }
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
};

class CComMultiThreadModelNoCS {
public:
    static ULONG WINAPI Increment(LPLONG p) { return InterlockedIncrement(p); }
    static ULONG WINAPI Decrement(LPLONG p) { return InterlockedDecrement(p); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection AutoDeleteCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

class CComMultiThreadModel {
public:
    static ULONG WINAPI Increment(LPLONG p) { return InterlockedIncrement(p); }
    static ULONG WINAPI Decrement(LPLONG p) { return InterlockedDecrement(p); }
    typedef CComAutoCriticalSection AutoCriticalSection;
    typedef CComAutoDeleteCriticalSection AutoDeleteCriticalSection;
    typedef CComCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

class CComSingleThreadModel {
public:
    static ULONG WINAPI Increment(LPLONG p) { return ++(*p); }
    static ULONG WINAPI Decrement(LPLONG p) { return --(*p); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection AutoDeleteCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComSingleThreadModel ThreadModelNoCS;
};

// Free threaded unless a program says otherwise, as ATL is by default.
typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

// Holds a lock for a scope.
template <class TLock>
class CComCritSecLock {
public:
    explicit CComCritSecLock(TLock &cs) : m_cs(cs) { m_cs.Lock(); }
    ~CComCritSecLock() { m_cs.Unlock(); }
    CComCritSecLock(const CComCritSecLock &) = delete;
    CComCritSecLock &operator=(const CComCritSecLock &) = delete;

private:
    TLock &m_cs;
};

} // namespace ATL
