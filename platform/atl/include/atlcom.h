// ATL's COM objects: object roots, the interface map, CComObject and its relatives, creators,
// the class factory, co-classes, error info, IDispatchImpl and IDispEventImpl sinks.
#pragma once

#include <limits.h>
#include <new>

#include "atlbase.h"

namespace ATL {

// Interface map ----------------------------------------------------------------------------

typedef HRESULT(WINAPI _ATL_CREATORARGFUNC)(void *pv, REFIID riid, LPVOID *ppv, DWORD_PTR dw);

// One row of the table that END_COM_MAP closes with a row whose pFunc is null. For a simple entry,
// dw is the byte distance from the start of the object to the interface's base.
struct _ATL_INTMAP_ENTRY {
    const IID *piid;
    DWORD_PTR dw;  // offset of the interface in the object
    _ATL_CREATORARGFUNC *pFunc;
};

// A marker value for pFunc, not a callable address. It tells the query code to use dw as a plain
// offset instead of calling a function.
#define _ATL_SIMPLEMAPENTRY ((ATL::_ATL_CREATORARGFUNC *)1)
#define _ATL_PACKING 8
// Casts a made-up non-null address, because static_cast maps a null pointer to null and would hide
// the base's offset. With a base 16 bytes into the class, 8 becomes 24, and taking 8 off again
// leaves 16. No object is touched.
#define offsetofclass(base, derived) \
    (reinterpret_cast<DWORD_PTR>(static_cast<base *>(reinterpret_cast<derived *>(_ATL_PACKING))) - _ATL_PACKING)

// IUnknown answers with the first entry; others by their IID; the result is AddRef'ed.
HRESULT WINAPI AtlInternalQueryInterface(void *pThis, const _ATL_INTMAP_ENTRY *pEntries, REFIID iid, void **ppvObject);

inline BOOL InlineIsEqualUnknown(REFGUID rguid1) { return IsEqualGUID(rguid1, IID_IUnknown); }

// Opens the table inside _GetEntries, so just entry macros may follow until END_COM_MAP closes the
// array, the function and the map. _GetRawUnknown adds the first row's dw to this, so the first
// entry must be a simple one whose dw is a real offset.
#define BEGIN_COM_MAP(x)                                                                           \
public:                                                                                            \
    typedef x _ComMapClass;                                                                        \
    IUnknown *_GetRawUnknown()                                                                     \
    {                                                                                              \
        return reinterpret_cast<IUnknown *>(reinterpret_cast<INT_PTR>(this) + _GetEntries()->dw);  \
    }                                                                                              \
    IUnknown *GetUnknown() { return _GetRawUnknown(); }                                            \
    HRESULT _InternalQueryInterface(REFIID iid, void **ppvObject)                                  \
    {                                                                                              \
        return this->InternalQueryInterface(this, _GetEntries(), iid, ppvObject);                  \
    }                                                                                              \
    static const ATL::_ATL_INTMAP_ENTRY *WINAPI _GetEntries()                                      \
    {                                                                                              \
        static const ATL::_ATL_INTMAP_ENTRY _entries[] = {

// For an interface whose IID is given by hand. COM_INTERFACE_ENTRY takes it from the type through
// __uuidof instead.
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
// Interface x reached through base x2, where x is inherited more than once.
#define COM_INTERFACE_ENTRY2(x, x2)                                                                \
    {&__uuidof(x),                                                                                 \
     reinterpret_cast<DWORD_PTR>(static_cast<x *>(static_cast<x2 *>(reinterpret_cast<_ComMapClass *>(_ATL_PACKING)))) - \
         _ATL_PACKING,                                                                             \
     _ATL_SIMPLEMAPENTRY},

// The class stays abstract: IUnknown comes from CComObject and its relatives.
#define END_COM_MAP()                                                                              \
    {nullptr, 0, nullptr}};                                                                        \
    return _entries;                                                                               \
    }                                                                                              \
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                                                  \
    virtual ULONG STDMETHODCALLTYPE Release() = 0;                                                 \
    STDMETHOD(QueryInterface)(REFIID, void **) = 0;

// Object roots ------------------------------------------------------------------------------

class CComObjectRootBase {
public:
    // A new object starts with no references. The first one comes from whoever creates it, for
    // instance the QueryInterface call in CComCreator.
    CComObjectRootBase() { m_dwRef = 0; }

    // These hooks are not virtual. The creators call them through the complete object type, so a
    // class replaces one by declaring a member with the same name and signature, which hides this
    // default.
    HRESULT FinalConstruct() { return S_OK; }
    HRESULT _AtlFinalConstruct() { return S_OK; }
    void FinalRelease() {}
    void _AtlFinalRelease() {}
    static void WINAPI ObjectMain(bool) {}

    // Called through this-> in the interface map, so a class can hide it with its own version to
    // intercept queries.
    static HRESULT WINAPI InternalQueryInterface(void *pThis, const _ATL_INTMAP_ENTRY *pEntries, REFIID iid,
                                                 void **ppvObject)
    {
        return AtlInternalQueryInterface(pThis, pEntries, iid, ppvObject);
    }

    // The Outer functions are valid just for an object built as CComContainedObject, where the
    // union below holds the outer pointer rather than a count.
    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void **ppvObject) { return m_pOuterUnknown->QueryInterface(iid, ppvObject); }

    // Receives the creator's pv argument before FinalConstruct. The default ignores it;
    // CComClassFactory hides it to store its creator function.
    void SetVoid(void *) {}
    // Empty unless the class uses DECLARE_PROTECT_FINAL_CONSTRUCT, which hides both functions with
    // ones that really count.
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}

    // An object either counts its own references or passes them to an outer object, so both uses
    // share the storage. Calling InternalAddRef on a contained object would change the pointer,
    // not a count.
    union {
        LONG m_dwRef;
        IUnknown *m_pOuterUnknown;  // when aggregated
    };
};

// Declared ahead because the lock class holds a pointer to this root, while the root names the
// lock class in its ObjectLock typedef.
template <class ThreadModel>
class CComObjectRootEx;

// Holds the object's critical section for the length of a scope, so every return path unlocks it.
// A null pointer is accepted and locks nothing.
template <class ThreadModel>
class CComObjectLockT {
public:
    explicit CComObjectLockT(CComObjectRootEx<ThreadModel> *p) : m_p(p)
    {
        if (m_p != nullptr)
            m_p->Lock();
    }
    ~CComObjectLockT()
    {
        if (m_p != nullptr)
            m_p->Unlock();
    }
    // A copy would unlock a second time for a single Lock, so copying is ruled out.
    CComObjectLockT(const CComObjectLockT &) = delete;
    CComObjectLockT &operator=(const CComObjectLockT &) = delete;

private:
    CComObjectRootEx<ThreadModel> *m_p;
};

// Adds the counting and locking that ThreadModel selects at compile time. One class source can
// thus run with interlocked counts and a real critical section, or with plain ones.
template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    typedef ThreadModel _ThreadModel;
    typedef typename _ThreadModel::AutoCriticalSection _CritSec;
    typedef typename _ThreadModel::AutoDeleteCriticalSection _AutoDelCritSec;
    typedef CComObjectLockT<_ThreadModel> ObjectLock;

    // Returns the new count. The Release methods decide on this returned value and do not read
    // m_dwRef again, as another thread may have changed it in between.
    ULONG InternalAddRef() { return _ThreadModel::Increment(&m_dwRef); }
    // Reaching 0 here destroys nothing; the Release method of the final class does that.
    // InternalFinalConstructRelease depends on it to bring the count back to 0 while the creator
    // still holds the object.
    ULONG InternalRelease() { return _ThreadModel::Decrement(&m_dwRef); }
    // Must succeed before the first Lock. The creators call it ahead of FinalConstruct, so
    // FinalConstruct may already take the object lock, and a failure here skips FinalConstruct.
    HRESULT _AtlInitialConstruct() { return m_critsec.Init(); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    // Belongs to a base class, so it is destroyed after the members of the classes derived from
    // it, whose destructors can still use the lock.
    _AutoDelCritSec m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// Keeps the object alive while FinalConstruct hands out and releases its own interfaces.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                     \
    void InternalFinalConstructAddRef() { InternalAddRef(); } \
    void InternalFinalConstructRelease() { InternalRelease(); }

// Objects -----------------------------------------------------------------------------------

// The module stays loaded until the object's members are gone.
template <class T>
void AtlDeleteUnderModuleLock(T *p)
{
    // The object's destructor gives up its own module lock before its members and bases are
    // destroyed. If this is the last object, the count goes from 1 to 2 here, back to 1 inside
    // delete, and to 0 after the last destructor has returned.
    _pAtlModule->Lock();
    delete p;
    _pAtlModule->Unlock();
}

// The ordinary object: counts its references and holds a lock on the module while it lives.
template <class Base>
class CComObject : public Base {
public:
    typedef Base _BaseClass;
    // The unused parameter lets CComCreator construct each kind of object with the same T1(pv)
    // expression. The lock taken here is paired with the Unlock in the destructor.
    CComObject(void * = nullptr) { _pAtlModule->Lock(); }
    virtual ~CComObject()
    {
        // Guards against a second delete. If FinalRelease causes an AddRef and Release on this
        // object, the count moves from -1073741823 to -1073741822 and back, so Release does not
        // see 0.
        this->m_dwRef = -(LONG_MAX / 2);
        // Runs here rather than in a base destructor, because the class's own members are still
        // intact at this point. It also runs when construction failed, so FinalRelease must cope
        // with a half-built object.
        this->FinalRelease();
        this->_AtlFinalRelease();
        _pAtlModule->Unlock();
    }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        // The count is kept in a local variable because the object may be gone by the time it is
        // returned.
        ULONG l = this->InternalRelease();
        if (l == 0)
            AtlDeleteUnderModuleLock(this);
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
    // Takes the IID from the pointer's type, so the two cannot disagree.
    template <class Q>
    HRESULT STDMETHODCALLTYPE QueryInterface(Q **pp)
    {
        return QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
    }

    // A new object with a reference count of 0, or nothing when FinalConstruct fails.
    static HRESULT WINAPI CreateInstance(CComObject<Base> **pp);
};

// Builds the object in two phases, so that a failure can be reported as an HRESULT instead of an
// exception. The caller must AddRef the result before passing it on: with a count of 0, the first
// AddRef and Release pair would destroy it.
template <class Base>
HRESULT WINAPI CComObject<Base>::CreateInstance(CComObject<Base> **pp)
{
    if (pp == nullptr)
        return E_POINTER;
    *pp = nullptr;
    CComObject<Base> *p = new (std::nothrow) CComObject<Base>();
    if (p == nullptr)
        return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    // With DECLARE_PROTECT_FINAL_CONSTRUCT the count becomes 1 here. An AddRef and Release inside
    // FinalConstruct then go 1, 2, 1; without the macro they would go 0, 1, 0 and delete the
    // object during its own construction.
    p->InternalFinalConstructAddRef();
    HRESULT hRes = p->_AtlInitialConstruct();
    if (SUCCEEDED(hRes))
        hRes = p->FinalConstruct();
    if (SUCCEEDED(hRes))
        hRes = p->_AtlFinalConstruct();
    // Must run on failure as well, to undo the matching call above. It lowers the count without
    // deleting.
    p->InternalFinalConstructRelease();
    // S_OK is the one result that keeps the object. Another success code, such as S_FALSE from
    // FinalConstruct, also destroys it and is returned with a null pointer.
    if (hRes != S_OK) {
        delete p;
        p = nullptr;
    }
    *pp = p;
    return hRes;
}

// Like CComObject without the module lock: for objects that must not keep the module loaded.
template <class Base>
class CComObjectNoLock : public Base {
public:
    typedef Base _BaseClass;
    CComObjectNoLock(void * = nullptr) {}
    virtual ~CComObjectNoLock()
    {
        // Same guard as in CComObject: references taken and dropped during FinalRelease must not
        // bring the count to 0 again.
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
        this->_AtlFinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
};

// A class factory cached by the module: the module's own reference does not lock the module,
// every further one does.
template <class Base>
class CComObjectCached : public Base {
public:
    typedef Base _BaseClass;
    CComObjectCached(void * = nullptr) {}
    virtual ~CComObjectCached()
    {
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
        this->_AtlFinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override
    {
        // Counting and the test for 2 happen under one lock, so the step that locks the module
        // belongs to exactly this call.
        CComCritSecLock<CComGlobalsThreadModel::AutoCriticalSection> lock(m_csCached);
        ULONG l = this->InternalAddRef();
        // The first reference is the cache's own. A client's reference takes the count from 1 to 2
        // and locks the module; a third changes nothing more. Falling back to 1 in Release unlocks
        // it, so a cached factory alone does not keep the module loaded.
        if (l == 2)
            _pAtlModule->Lock();
        return l;
    }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG l;
        {
            // The inner scope ends before the delete below, because the critical section is a
            // member and must not be left after it has been destroyed.
            CComCritSecLock<CComGlobalsThreadModel::AutoCriticalSection> lock(m_csCached);
            l = this->InternalRelease();
        }
        if (l == 0)
            delete this;
        else if (l == 1)
            _pAtlModule->Unlock();
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }

private:
    CComGlobalsThreadModel::AutoCriticalSection m_csCached;
};

// The inner part of an aggregated object: its IUnknown calls go to the outer object.
template <class Base>
class CComContainedObject : public Base {
public:
    typedef Base _BaseClass;
    // Runs after the root has set the count to 0 and replaces it with the outer pointer. No
    // reference is taken: the outer object owns the inner one, and a reference back would form a
    // cycle that keeps both alive.
    explicit CComContainedObject(void *pv) { this->m_pOuterUnknown = static_cast<IUnknown *>(pv); }

    // A client holding an inner interface thereby keeps the outer object alive, and queries
    // through it can reach the outer object's interfaces too.
    STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override { return this->OuterQueryInterface(iid, ppvObject); }
    IUnknown *GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregated object: its own IUnknown (the inner, non-delegating one) counts references and
// answers IUnknown; everything else comes from the contained object's interface map.
template <class contained>
class CComAggObject : public IUnknown,
                      public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
public:
    // The wrapper needs a count of its own but no critical section, hence the NoCS model. The
    // contained object keeps the full model and its own lock.
    typedef CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> _Root;

    // Here pv is really used: it is the outer unknown, which the contained object delegates to.
    explicit CComAggObject(void *pv) : m_contained(pv) { _pAtlModule->Lock(); }
    virtual ~CComAggObject()
    {
        this->m_dwRef = -(LONG_MAX / 2);
        FinalRelease();
        _pAtlModule->Unlock();
    }

    // Two roots need setting up, the contained object's and the wrapper's. The contained one goes
    // first, and its failure is returned at once.
    HRESULT _AtlInitialConstruct()
    {
        HRESULT hr = m_contained._AtlInitialConstruct();
        return SUCCEEDED(hr) ? _Root::_AtlInitialConstruct() : hr;
    }
    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    HRESULT _AtlFinalConstruct() { return m_contained._AtlFinalConstruct(); }
    // Forwards both release hooks of the contained object, whose class has no knowledge of this
    // wrapper. The destructor therefore makes just this one call.
    void FinalRelease()
    {
        m_contained.FinalRelease();
        m_contained._AtlFinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            AtlDeleteUnderModuleLock(this);
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        // IUnknown must be answered here and not by the map. The outer object needs a pointer that
        // controls the inner object's lifetime, while the contained object's IUnknown would send
        // the calls back to the outer object.
        if (InlineIsEqualUnknown(iid)) {
            *ppvObject = static_cast<IUnknown *>(this);
            AddRef();
            return S_OK;
        }
        // The AddRef on an interface found here goes through the contained object to the outer
        // unknown, so it does not change this wrapper's count.
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }

    CComContainedObject<contained> m_contained;
};

// Creators ----------------------------------------------------------------------------------

template <class T1>
class CComCreator {
public:
    // pv is the outer unknown when aggregating.
    static HRESULT WINAPI CreateInstance(void *pv, REFIID riid, LPVOID *ppv)
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        T1 *p = new (std::nothrow) T1(pv);
        if (p == nullptr)
            return E_OUTOFMEMORY;
        // Comes before FinalConstruct, so that the class can already use what it was given.
        p->SetVoid(pv);
        p->InternalFinalConstructAddRef();
        HRESULT hRes = p->_AtlInitialConstruct();
        if (SUCCEEDED(hRes))
            hRes = p->FinalConstruct();
        if (SUCCEEDED(hRes))
            hRes = p->_AtlFinalConstruct();
        p->InternalFinalConstructRelease();
        // Takes the first lasting reference, moving the count from 0 to 1. The caller receives
        // that one and no separate AddRef is needed.
        if (hRes == S_OK)
            hRes = p->QueryInterface(riid, ppv);
        // Covers failed construction as well as an unsupported riid. In both cases no reference
        // has been handed out, so the object is deleted directly instead of through Release.
        if (hRes != S_OK)
            delete p;
        return hRes;
    }
};

// T1 for a plain object, T2 when there is an outer unknown.
template <class T1, class T2>
class CComCreator2 {
public:
    // Picks the creator at run time by whether pv is null. Both arguments are types with a static
    // CreateInstance, so a CComFailCreator can stand in for a case the class refuses.
    static HRESULT WINAPI CreateInstance(void *pv, REFIID riid, LPVOID *ppv)
    {
        return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
    }
};

// Creates nothing and returns the fixed hr, after clearing the output as the real creators do.
template <HRESULT hr>
class CComFailCreator {
public:
    static HRESULT WINAPI CreateInstance(void *, REFIID, LPVOID *ppv)
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        return hr;
    }
};

// Aggregation requests end in CComFailCreator, so no object is constructed for them.
#define DECLARE_NOT_AGGREGATABLE(x)                                                   \
public:                                                                               \
    typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>,                   \
                              ATL::CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
#define DECLARE_AGGREGATABLE(x)                                                       \
public:                                                                               \
    typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>,                   \
                              ATL::CComCreator<ATL::CComAggObject<x>>> _CreatorClass;
// The mirror case: creation without an outer unknown returns E_FAIL.
#define DECLARE_ONLY_AGGREGATABLE(x)                                                  \
public:                                                                               \
    typedef ATL::CComCreator2<ATL::CComFailCreator<E_FAIL>,                           \
                              ATL::CComCreator<ATL::CComAggObject<x>>> _CreatorClass;

// Class factory -----------------------------------------------------------------------------

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    virtual ~CComClassFactory() {}

    // Aggregation is only for IUnknown, as COM requires.
    STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void **ppvObj) override
    {
        if (ppvObj == nullptr)
            return E_POINTER;
        *ppvObj = nullptr;
        // An outer object must first obtain the inner non-delegating IUnknown, the pointer it uses
        // to own the inner object. Other interfaces are queried from that one later.
        if (pUnkOuter != nullptr && !InlineIsEqualUnknown(riid))
            return CLASS_E_NOAGGREGATION;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    STDMETHOD(LockServer)(BOOL fLock) override
    {
        // Counts on the module, not on this factory, so a client can keep the server loaded
        // without holding an object. Each TRUE call needs a matching FALSE call.
        if (fLock)
            _pAtlModule->Lock();
        else
            _pAtlModule->Unlock();
        return S_OK;
    }
    // The factory is itself built by CComCreator, whose pv is in this case a creator function and
    // not an outer unknown. It must be set before the first CreateInstance, which calls it without
    // a null check.
    void SetVoid(void *pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC *>(pv); }

    _ATL_CREATORFUNC *m_pfnCreateInstance = nullptr;
};

// Wraps the factory in CComObjectCached, so the reference kept by the module does not hold the
// module loaded.
#define DECLARE_CLASSFACTORY_EX(cf) typedef ATL::CComCreator<ATL::CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(ATL::CComClassFactory)

// Registry ----------------------------------------------------------------------------------

#define DECLARE_REGISTRY_RESOURCEID(x)                                  \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister)                \
    {                                                                   \
        return ATL::_pAtlModule->UpdateRegistryFromResource(x, bRegister); \
    }
// For classes that need no registration; reports success for registering and unregistering alike.
#define DECLARE_NO_REGISTRY() \
    static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }

// Error info --------------------------------------------------------------------------------

// Sets the thread's error info (source: the ProgID of clsid) and returns hRes, or
// DISP_E_EXCEPTION when hRes is 0.
HRESULT WINAPI AtlReportError(const CLSID &clsid, LPCOLESTR lpszDesc, const IID &iid = GUID_NULL, HRESULT hRes = 0);
HRESULT WINAPI AtlReportError(const CLSID &clsid, LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                              const IID &iid = GUID_NULL, HRESULT hRes = 0);
// The description is string nID of hInst; hRes 0 gives MAKE_HRESULT(1, FACILITY_ITF, nID).
HRESULT WINAPI AtlReportError(const CLSID &clsid, UINT nID, const IID &iid = GUID_NULL, HRESULT hRes = 0,
                              HINSTANCE hInst = _AtlBaseModule.GetResourceInstance());

// Suits a class that reports rich errors for a single interface. Any other IID gets S_FALSE, which
// SUCCEEDED counts as success, so callers must compare with S_OK.
template <const IID *piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return IsEqualGUID(riid, *piid) ? S_OK : S_FALSE; }
};

// Co-class ----------------------------------------------------------------------------------

template <class T, const CLSID *pclsid = &CLSID_NULL>
class CComCoClass {
public:
    // These are defaults. A class that states another DECLARE_ macro itself hides the typedef
    // inherited from here, and T::_CreatorClass below then finds the class's own choice.
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)
    typedef T _CoClass;

    static const CLSID &WINAPI GetObjectCLSID() { return *pclsid; }

    // The Error overloads are static and return the HRESULT to pass on, so a method can report and
    // fail in one return statement. The source is the CLSID given as the template argument.
    static HRESULT WINAPI Error(LPCOLESTR lpszDesc, const IID &iid = GUID_NULL, HRESULT hRes = 0)
    {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
    static HRESULT WINAPI Error(LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                                const IID &iid = GUID_NULL, HRESULT hRes = 0)
    {
        return AtlReportError(GetObjectCLSID(), lpszDesc, dwHelpID, lpszHelpFile, iid, hRes);
    }
    static HRESULT WINAPI Error(UINT nID, const IID &iid = GUID_NULL, HRESULT hRes = 0,
                                HINSTANCE hInst = _AtlBaseModule.GetResourceInstance())
    {
        return AtlReportError(GetObjectCLSID(), nID, iid, hRes, hInst);
    }

    // Goes directly to the creator that the class chose, without a class factory or a registry
    // lookup. T is named explicitly so that its own typedef wins over the default.
    template <class Q>
    static HRESULT CreateInstance(IUnknown *punkOuter, Q **pp)
    {
        return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), reinterpret_cast<void **>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q **pp)
    {
        return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void **>(pp));
    }
};

} // namespace ATL

#include "atldispatch.h"
#include "atldispevent.h"
