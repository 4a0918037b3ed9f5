// Object roots, CComObject, the interface map, creators, the class factory and error info.
#include <gtest/gtest.h>

#include "atl_test_module.h"
#include "atltest.h"

namespace {

// Exercises ATL's object machinery with two small COM classes, CSample and CLoner, made directly
// through CComObject, through the class's own CreateInstance and through class factories. The
// checks look at three things: the HRESULT, the reference count and how far the module's lock
// count has moved. CSample reports its construction and final release through g_life and also
// takes its FinalConstruct result from there, so a test must set that result before it creates an
// object. ComObjectTest resets this shared state and notes the starting lock count before each
// test. The last tests cover counting across threads and the per-thread COM error object.
struct Lifetime {
    int constructed = 0;
    int finalReleased = 0;
    HRESULT finalConstructResult = S_OK;
};
Lifetime g_life;

// Two unrelated interfaces, so that the map's offsets matter.
class ATL_NO_VTABLE CSample : public IPersist,
                              public ISupportErrorInfoImpl<&IID_IPersist>,
                              public CComObjectRootEx<CComSingleThreadModel>,
                              public CComCoClass<CSample, &CLSID_AtlTestObject> {
public:
    // The order matters: the first entry also answers IID_IUnknown, which
    // QueryInterfaceFollowsTheMap checks.
    BEGIN_COM_MAP(CSample)
        COM_INTERFACE_ENTRY(IPersist)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    DECLARE_NO_REGISTRY()

    HRESULT FinalConstruct()
    {
        // Counted before the result is returned, so a construction that is told to fail is counted
        // too.
        ++g_life.constructed;
        return g_life.finalConstructResult;
    }
    void FinalRelease() { ++g_life.finalReleased; }

    // Answers with a CLSID other than the one given to CComCoClass, so a caller that sees
    // CLSID_AtlTestSolo knows that this method ran.
    STDMETHOD(GetClassID)(CLSID *pClassID) override
    {
        *pClassID = CLSID_AtlTestSolo;
        return S_OK;
    }
    // Reads the count without changing it, which an AddRef and Release pair could not do on an
    // object whose count is still 0.
    LONG RefCount() const { return m_dwRef; }
};

// The counterpart to CSample: its count is kept by the multi-threaded model, and its creator
// refuses an outer unknown.
class ATL_NO_VTABLE CLoner : public IPersist,
                             public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CLoner> {
public:
    DECLARE_NOT_AGGREGATABLE(CLoner)
    BEGIN_COM_MAP(CLoner)
        COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()
    STDMETHOD(GetClassID)(CLSID *) override { return E_NOTIMPL; }
};

// A controlling unknown that counts what the inner object forwards to it.
class OuterUnknown : public IUnknown {
public:
    // Refuses every interface but records the request, so a test can tell a forwarded query from
    // one that the inner object answered itself.
    STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
    {
        ++queries;
        lastQuery = riid;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are plain numbers. The object lives on the test's stack, so reaching 0 deletes
    // nothing.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }

    // Starts at 1 for the test's own hold; anything above that was added by the inner object.
    LONG refs = 1;
    int queries = 0;
    IID lastQuery = IID_NULL;
};

class ComObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_life = Lifetime();
        // Tests compare against this baseline, so locks already held by the module do not disturb
        // them.
        baseLocks = _Module.GetLockCount();
    }
    LONG Locks() const { return _Module.GetLockCount() - baseLocks; }

    LONG baseLocks = 0;
};

TEST_F(ComObjectTest, CreateInstanceGivesUnreferencedObjectThatLocksTheModule)
{
    CComObject<CSample> *p = nullptr;
    ASSERT_EQ(S_OK, CComObject<CSample>::CreateInstance(&p));
    ASSERT_NE(nullptr, p);
    // CreateInstance hands the object over with a count of 0. The caller must AddRef before
    // anything can Release it.
    EXPECT_EQ(0, p->RefCount());
    EXPECT_EQ(1, g_life.constructed);
    EXPECT_EQ(1, Locks());

    EXPECT_EQ(1u, p->AddRef());
    IPersist *persist = nullptr;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)));
    // One reference from AddRef and one from QueryInterface.
    EXPECT_EQ(2, p->RefCount());
    EXPECT_EQ(static_cast<IPersist *>(p), persist);
    EXPECT_EQ(1u, persist->Release());
    EXPECT_EQ(0, g_life.finalReleased);
    // The last Release runs FinalRelease, destroys the object and gives back its module lock, so p
    // must not be used after this line.
    EXPECT_EQ(0u, p->Release());
    EXPECT_EQ(1, g_life.finalReleased);
    EXPECT_EQ(0, Locks());
}

TEST_F(ComObjectTest, QueryInterfaceFollowsTheMap)
{
    CComPtr<IPersist> persist;
    // Unlike CComObject's CreateInstance, this one returns an interface that already carries a
    // reference, which the CComPtr then owns.
    ASSERT_EQ(S_OK, CSample::CreateInstance(&persist));

    CComPtr<IUnknown> unk1, unk2;
    CComPtr<ISupportErrorInfo> sei;
    ASSERT_EQ(S_OK, persist->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk1)));
    ASSERT_EQ(S_OK, persist->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void **>(&sei)));
    ASSERT_EQ(S_OK, sei->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk2)));
    EXPECT_EQ(unk1.p, unk2.p);  // one identity
    EXPECT_EQ(static_cast<IUnknown *>(persist.p), unk1.p);  // the first entry
    // Each interface base has its own vtable pointer inside the object, so the two addresses
    // differ although the identity is the same.
    EXPECT_NE(static_cast<void *>(persist.p), static_cast<void *>(sei.p));

    // A non-null start value proves that the failing call itself writes null.
    void *pv = reinterpret_cast<void *>(1);
    EXPECT_EQ(E_NOINTERFACE, persist->QueryInterface(IID_IDispatch, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(E_POINTER, persist->QueryInterface(IID_IPersist, nullptr));

    // Only the IID given to ISupportErrorInfoImpl is reported as supported; any other gets
    // S_FALSE, which is still a success code.
    EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(IID_IPersist));
    EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(IID_IDispatch));
}

TEST_F(ComObjectTest, FailedFinalConstructDeletesTheObject)
{
    g_life.finalConstructResult = E_ACCESSDENIED;
    CComObject<CSample> *p = reinterpret_cast<CComObject<CSample> *>(1);
    EXPECT_EQ(E_ACCESSDENIED, CComObject<CSample>::CreateInstance(&p));
    EXPECT_EQ(nullptr, p);
    // Deleting the object runs FinalRelease even though FinalConstruct failed, so FinalRelease has
    // to cope with a partly set up object.
    EXPECT_EQ(1, g_life.finalReleased);
    EXPECT_EQ(0, Locks());

    // The same failure through the class's own creator must not leave an object or a lock behind
    // either.
    CComPtr<IPersist> persist;
    EXPECT_EQ(E_ACCESSDENIED, CSample::CreateInstance(&persist));
    EXPECT_EQ(nullptr, persist.p);
    EXPECT_EQ(0, Locks());
}

// Builds a class factory by passing the object creator as the untyped first argument of the
// factory's creator; the factory calls it later for each new object. EXPECT is used because ASSERT
// cannot return from a function with a result, so callers check the pointer for null themselves.
CComPtr<IClassFactory> MakeFactory(_ATL_CREATORFUNC *pfnCreateInstance, _ATL_CREATORFUNC *pfnFactory)
{
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(S_OK, pfnFactory(reinterpret_cast<void *>(pfnCreateInstance), IID_IClassFactory,
                               reinterpret_cast<void **>(&factory)));
    return factory;
}

TEST_F(ComObjectTest, ClassFactoryCreatesAndLocks)
{
    CComPtr<IClassFactory> factory =
        MakeFactory(CSample::_CreatorClass::CreateInstance, CSample::_ClassFactoryCreatorClass::CreateInstance);
    ASSERT_NE(nullptr, factory.p);
    // The first reference (the module's cache) does not lock the module, every other one does.
    EXPECT_EQ(0, Locks());
    // Goes through the raw pointer because CComPtr's arrow operator hides AddRef and Release.
    factory.p->AddRef();
    EXPECT_EQ(1, Locks());
    factory.p->Release();
    EXPECT_EQ(0, Locks());

    CComPtr<IPersist> persist;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void **>(&persist)));
    CLSID clsid;
    EXPECT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_AtlTestSolo, clsid));
    // Only the new object holds a lock here; the factory's single reference adds none.
    EXPECT_EQ(1, Locks());

    void *pv = reinterpret_cast<void *>(1);
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IDispatch, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IPersist, nullptr));

    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    // One lock from the object and one from LockServer. The sum also shows that the two failed
    // creations above left nothing alive.
    EXPECT_EQ(2, Locks());
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    persist.Release();
    factory.Release();
    EXPECT_EQ(0, Locks());
}

TEST_F(ComObjectTest, AggregationOnlyForIUnknown)
{
    CComPtr<IClassFactory> factory =
        MakeFactory(CSample::_CreatorClass::CreateInstance, CSample::_ClassFactoryCreatorClass::CreateInstance);
    OuterUnknown outer;
    void *pv = reinterpret_cast<void *>(1);
    // While aggregating, the creator may only hand out IUnknown: the outer object needs the inner
    // one's own unknown to control its lifetime.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IPersist, &pv));
    EXPECT_EQ(nullptr, pv);

    IUnknown *inner = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void **>(&inner)));
    EXPECT_EQ(1, outer.refs);  // the inner unknown counts on its own

    // Interfaces of the inner object count on the outer one.
    IPersist *persist = nullptr;
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)));
    EXPECT_EQ(2, outer.refs);
    // Their QueryInterface goes to the outer object.
    void *dispatch = reinterpret_cast<void *>(1);
    EXPECT_EQ(E_NOINTERFACE, persist->QueryInterface(IID_IDispatch, &dispatch));
    // Exactly one query: neither the creation nor the inner unknown's QueryInterface asked the
    // outer object.
    EXPECT_EQ(1, outer.queries);
    EXPECT_TRUE(IsEqualIID(IID_IDispatch, outer.lastQuery));
    persist->Release();
    EXPECT_EQ(1, outer.refs);

    IUnknown *same = nullptr;
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&same)));
    EXPECT_EQ(inner, same);
    // The inner unknown returns itself with one more reference, so its count goes from 2 back to 1
    // and FinalRelease has not run yet.
    EXPECT_EQ(1u, same->Release());
    EXPECT_EQ(0, g_life.finalReleased);
    EXPECT_EQ(0u, inner->Release());
    EXPECT_EQ(1, g_life.finalReleased);
    factory.Release();
    EXPECT_EQ(0, Locks());
}

TEST_F(ComObjectTest, NotAggregatableClassRefusesAnOuterUnknown)
{
    CComPtr<IClassFactory> factory =
        MakeFactory(CLoner::_CreatorClass::CreateInstance, CLoner::_ClassFactoryCreatorClass::CreateInstance);
    OuterUnknown outer;
    void *pv = reinterpret_cast<void *>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IUnknown, &pv));
    EXPECT_EQ(nullptr, pv);
    // The refusal must not leave a reference on the outer object.
    EXPECT_EQ(1, outer.refs);
    CComPtr<IPersist> persist;
    EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void **>(&persist)));
}

// Thread body that adds and drops one reference 20000 times. The argument must have been an
// IUnknown pointer before it became void, since it is cast straight back to one.
DWORD WINAPI AddRefAndRelease(void *object)
{
    IUnknown *unk = static_cast<IUnknown *>(object);
    for (int i = 0; i < 20000; ++i) {
        unk->AddRef();
        unk->Release();
    }
    return 0;
}

TEST_F(ComObjectTest, MultiThreadedModelCountsAcrossThreads)
{
    CComObject<CLoner> *p = nullptr;
    ASSERT_EQ(S_OK, CComObject<CLoner>::CreateInstance(&p));
    // This reference keeps the count above 0 while the threads run; without it one of their
    // Releases could destroy the object.
    p->AddRef();
    HANDLE threads[4];
    for (HANDLE &thread : threads)
        thread = CreateThread(nullptr, 0, AddRefAndRelease, static_cast<IUnknown *>(static_cast<IPersist *>(p)), 0, nullptr);
    // Every thread must have finished before the count is read.
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE thread : threads)
        CloseHandle(thread);
    // After 80000 balanced pairs only the test's reference is left, so one more gives 2. A lost
    // update would show up here.
    EXPECT_EQ(2u, p->AddRef());
    EXPECT_EQ(1u, p->Release());
    EXPECT_EQ(0u, p->Release());
    EXPECT_EQ(0, Locks());
}

// GetErrorInfo hands over the thread's error object and clears it, so each call sees only what was
// set since the previous one.
CComPtr<IErrorInfo> TakeErrorInfo()
{
    CComPtr<IErrorInfo> info;
    EXPECT_EQ(S_OK, GetErrorInfo(0, &info));
    return info;
}

TEST_F(ComObjectTest, ErrorSetsTheThreadsErrorInfo)
{
    // A given code of 0 becomes DISP_E_EXCEPTION, while any other code comes back unchanged.
    struct Case {
        HRESULT given;
        HRESULT returned;
    } cases[] = {{0, DISP_E_EXCEPTION}, {E_ACCESSDENIED, E_ACCESSDENIED}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.returned, CSample::Error(L"Nothing \x201Cworks\x201D", IID_IPersist, c.given));
        CComPtr<IErrorInfo> info = TakeErrorInfo();
        ASSERT_NE(nullptr, info.p);
        CComBSTR desc, source;
        GUID guid;
        EXPECT_EQ(S_OK, info->GetDescription(&desc));
        EXPECT_STREQ(L"Nothing \x201Cworks\x201D", desc.m_str);
        EXPECT_EQ(S_OK, info->GetGUID(&guid));
        EXPECT_TRUE(IsEqualGUID(IID_IPersist, guid));
        // The class is not registered here, so there is no ProgID to name as the source.
        EXPECT_EQ(S_OK, info->GetSource(&source));
        EXPECT_EQ(0u, source.Length());
    }
}

TEST_F(ComObjectTest, ErrorFromMissingStringUsesItsIdAsCode)
{
    // With no code given, the string id becomes the low word: 4321 is 0x10E1, so the result is
    // 0x800410E1.
    EXPECT_EQ(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 4321), CSample::Error(4321u, IID_IPersist));
    CComPtr<IErrorInfo> info = TakeErrorInfo();
    ASSERT_NE(nullptr, info.p);
    CComBSTR desc;
    info->GetDescription(&desc);
    EXPECT_STREQ(L"Unknown Error", desc.m_str);
}

} // namespace
