// Event sinks on IDispEventImpl and IDispEventSimpleImpl, advised on a fake event source.
#include <gtest/gtest.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "atl_test_module.h"
#include "atltest.h"

namespace {

// Connects a sink object to a fake event source and checks how fired events reach its handlers.
// CTestSink holds two independent sinks for the same event interface: one reads parameter types
// from a registered type library, the other from a table in its map entry. FakeSource accepts one
// sink at a time and must be advised before Fire is called, since Fire uses the stored sink
// directly. The suite registers the type library once for all tests, and TearDown disconnects
// whatever a test left advised. Handlers append a line to calls, which the tests compare as a
// whole.
const DWORD kCookie = 0x1234;

// An event source with one connection point for _IAtlTestEvents; fails the test on any call it
// does not expect.
class FakeSource : public IConnectionPointContainer, public IConnectionPoint {
public:
    // The connection must be gone by now, as the source holds a reference that only Unadvise gives
    // back.
    ~FakeSource() { EXPECT_EQ(nullptr, sink); }

    STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
    {
        // Both bases derive from IUnknown, so one of them has to be picked, and always the same
        // one, to keep a single identity.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPointContainer)) {
            *ppv = static_cast<IConnectionPointContainer *>(this);
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IConnectionPoint)) {
            *ppv = static_cast<IConnectionPoint *>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed answers: the fixture owns the source, so reference counts do not control its lifetime.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }

    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **) override
    {
        ADD_FAILURE() << "EnumConnectionPoints";
        return E_NOTIMPL;
    }
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint **ppCP) override
    {
        *ppCP = nullptr;
        if (!IsEqualIID(riid, DIID__IAtlTestEvents))
            return CONNECT_E_NOCONNECTION;
        *ppCP = this;
        return S_OK;
    }

    STDMETHOD(GetConnectionInterface)(IID *) override
    {
        ADD_FAILURE() << "GetConnectionInterface";
        return E_NOTIMPL;
    }
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **) override
    {
        ADD_FAILURE() << "GetConnectionPointContainer";
        return E_NOTIMPL;
    }
    STDMETHOD(Advise)(IUnknown *pUnkSink, DWORD *pdwCookie) override
    {
        *pdwCookie = 0;
        // A second sink is refused while one is connected, and the first one stays.
        if (sink != nullptr)
            return CONNECT_E_ADVISELIMIT;
        // Asks for the event interface itself, not just IDispatch. The reference gained here is
        // held until Unadvise.
        HRESULT hr = pUnkSink->QueryInterface(DIID__IAtlTestEvents, reinterpret_cast<void **>(&sink));
        if (FAILED(hr))
            return CONNECT_E_CANNOTCONNECT;
        *pdwCookie = kCookie;
        return S_OK;
    }
    STDMETHOD(Unadvise)(DWORD dwCookie) override
    {
        // Also catches a repeated Unadvise, because the sink is null after the first.
        if (dwCookie != kCookie || sink == nullptr)
            return CONNECT_E_NOCONNECTION;
        sink->Release();
        sink = nullptr;
        return S_OK;
    }
    STDMETHOD(EnumConnections)(IEnumConnections **) override
    {
        ADD_FAILURE() << "EnumConnections";
        return E_NOTIMPL;
    }

    IUnknown *Unknown() { return static_cast<IConnectionPointContainer *>(this); }

    // Fires an event with the arguments in declaration order.
    HRESULT Fire(DISPID dispid, std::vector<VARIANT> args, VARIANT *result = nullptr)
    {
        // DISPPARAMS carries arguments last first: n, s, cancel, extra is sent as extra, cancel,
        // s, n.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return sink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    }

    // Null means not connected; Advise and Unadvise both rely on that.
    IDispatch *sink = nullptr;
};

// The VARIANT only borrows the string. Nobody clears it, so the caller's BSTR has to outlive the
// event.
VARIANT Bstr(BSTR b)
{
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = b;
    return v;
}

VARIANT Short(short s)
{
    VARIANT v;
    V_VT(&v) = VT_I2;
    V_I2(&v) = s;
    return v;
}

// Passes the address, so the handler's write lands in the caller's variable.
VARIANT BoolRef(VARIANT_BOOL *p)
{
    VARIANT v;
    V_VT(&v) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&v) = p;
    return v;
}

// Describes OnSimpleSaved by hand, with one BSTR parameter. The simple sink has no type library to
// consult, so this must be kept in step with the handler's signature.
_ATL_FUNC_INFO g_savedInfo = {CC_STDCALL, VT_EMPTY, 1, {VT_BSTR}};

// Derives from two sink bases that differ in their id, 1 or 2. The id is the first number of each
// map entry and decides which base an entry belongs to.
class CTestSink : public IDispEventImpl<1, CTestSink, &DIID__IAtlTestEvents, &LIBID_AtlTestLib, 1, 0>,
                  public IDispEventSimpleImpl<2, CTestSink, &DIID__IAtlTestEvents> {
public:
    typedef IDispEventImpl<1, CTestSink, &DIID__IAtlTestEvents, &LIBID_AtlTestLib, 1, 0> TypeLibSink;
    typedef IDispEventSimpleImpl<2, CTestSink, &DIID__IAtlTestEvents> SimpleSink;

    HRESULT __stdcall OnFileSaved(BSTR path)
    {
        calls.push_back(L"saved " + std::wstring(path));
        // A success code other than S_OK, so that the test can recognise it in the event's result.
        return S_FALSE;
    }
    void __stdcall OnCounted(long n, short s, VARIANT_BOOL *cancel, VARIANT extra)
    {
        // Records the type tag of extra next to its text. The text is read as a BSTR, so the event
        // must carry one there.
        calls.push_back(L"counted " + std::to_wstring(n) + L" " + std::to_wstring(s) + L" " +
                        std::to_wstring(V_VT(&extra)) + L" " + V_BSTR(&extra));
        *cancel = VARIANT_TRUE;
    }
    HRESULT __stdcall OnSimpleSaved(BSTR path)
    {
        calls.push_back(L"simple " + std::wstring(path));
        return S_OK;
    }

    BEGIN_SINK_MAP(CTestSink)
        SINK_ENTRY_EX(1, DIID__IAtlTestEvents, 7, &CTestSink::OnFileSaved)
        SINK_ENTRY_EX(1, DIID__IAtlTestEvents, 10, &CTestSink::OnCounted)
        SINK_ENTRY_INFO(2, DIID__IAtlTestEvents, 7, &CTestSink::OnSimpleSaved, &g_savedInfo)
    END_SINK_MAP()

    TypeLibSink &Typed() { return *this; }
    SimpleSink &Simple() { return *this; }

    std::vector<std::wstring> calls;
};

class DispEventTest : public testing::Test {
protected:
    // Registers the type library from the server DLL next to the test program, since the typed
    // sink finds its library through the registry by id and version.
    static void SetUpTestSuite()
    {
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring path(exe);
        // Keeps everything up to and including the last backslash, so the file name can be
        // appended directly.
        path = path.substr(0, path.rfind(L'\\') + 1) + L"atltestserver.dll";
        ITypeLib *typeLib = nullptr;
        ASSERT_EQ(S_OK, LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &typeLib));
        typeLib->Release();
    }
    static void TearDownTestSuite() { UnRegisterTypeLib(LIBID_AtlTestLib, 1, 0, 0, SYS_WIN64); }

    void TearDown() override
    {
        // 0xFEFEFEFE marks a sink that is not advised. Disconnecting here also covers tests that
        // stopped early, and it has to happen before the source's destructor checks for a leftover
        // sink.
        if (sink.Typed().m_dwEventCookie != 0xFEFEFEFE)
            sink.Typed().DispEventUnadvise(source.Unknown());
        if (sink.Simple().m_dwEventCookie != 0xFEFEFEFE)
            sink.Simple().DispEventUnadvise(source.Unknown());
    }

    // Declared before the sink and therefore destroyed after it.
    FakeSource source;
    CTestSink sink;
    CComBSTR path{L"C:\\out\\a.pdf"};
};

TEST_F(DispEventTest, AdvisesAndUnadvisesThroughTheConnectionPoint)
{
    EXPECT_EQ(0xFEFEFEFEu, sink.Typed().m_dwEventCookie);
    EXPECT_EQ(0xFEFEFEFEu, sink.Simple().m_dwEventCookie);
    ASSERT_EQ(S_OK, sink.Typed().DispEventAdvise(source.Unknown()));
    EXPECT_EQ(kCookie, sink.Typed().m_dwEventCookie);
    // The source was given the sink's _IDispEvent part itself, not some separate helper object.
    EXPECT_EQ(static_cast<void *>(static_cast<_IDispEvent *>(&sink.Typed())), static_cast<void *>(source.sink));

    // Advised already: refused, the connection stays.
    EXPECT_EQ(E_FAIL, sink.Typed().DispEventAdvise(source.Unknown()));
    EXPECT_EQ(kCookie, sink.Typed().m_dwEventCookie);

    EXPECT_EQ(S_OK, sink.Typed().DispEventUnadvise(source.Unknown()));
    EXPECT_EQ(0xFEFEFEFEu, sink.Typed().m_dwEventCookie);
    EXPECT_EQ(nullptr, source.sink);
    // Unadvising again fails at the source; the cookie stays the not-advised value.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, sink.Typed().DispEventUnadvise(source.Unknown()));
    EXPECT_EQ(0xFEFEFEFEu, sink.Typed().m_dwEventCookie);
}

TEST_F(DispEventTest, FailedAdviseLeavesTheSinkNotAdvised)
{
    // An object without IConnectionPointContainer, so advising fails at the very first query.
    struct NoContainer : IUnknown {
        STDMETHOD(QueryInterface)(REFIID, void **ppv) override
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHOD_(ULONG, AddRef)() override { return 2; }
        STDMETHOD_(ULONG, Release)() override { return 1; }
    } plain;
    // The code from the failed QueryInterface is passed on unchanged.
    EXPECT_EQ(E_NOINTERFACE, sink.Typed().DispEventAdvise(&plain));
    EXPECT_EQ(0xFEFEFEFEu, sink.Typed().m_dwEventCookie);
    EXPECT_EQ(E_INVALIDARG, sink.Typed().DispEventAdvise(nullptr));
    // The second argument replaces the sink's default event interface; the source has no
    // connection point for this one.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, sink.Typed().DispEventAdvise(source.Unknown(), &IID_IPropertyNotifySink));
    EXPECT_EQ(0xFEFEFEFEu, sink.Typed().m_dwEventCookie);
}

TEST_F(DispEventTest, SinkAnswersOnlyItsEventInterface)
{
    // The cast treats _IDispEvent as an IUnknown, which relies on its vtable starting with the
    // same three methods.
    IUnknown *unk = reinterpret_cast<IUnknown *>(static_cast<_IDispEvent *>(&sink.Typed()));
    for (const IID *iid : {&IID_IUnknown, &IID_IDispatch, &DIID__IAtlTestEvents}) {
        void *pv = nullptr;
        EXPECT_EQ(S_OK, unk->QueryInterface(*iid, &pv));
        EXPECT_EQ(static_cast<void *>(unk), pv);
    }
    void *pv = reinterpret_cast<void *>(1);
    EXPECT_EQ(E_NOINTERFACE, unk->QueryInterface(IID_IConnectionPoint, &pv));
    EXPECT_EQ(nullptr, pv);
    // Both return 1 because the sink is not reference counted; its owner decides how long it
    // lives.
    EXPECT_EQ(1u, unk->AddRef());
    EXPECT_EQ(1u, unk->Release());
}

TEST_F(DispEventTest, EventsReachTheirHandlersByDispatchId)
{
    ASSERT_EQ(S_OK, sink.Typed().DispEventAdvise(source.Unknown()));
    // The handler's result goes to the source as the event's result; the call itself succeeds.
    CComVariant result;
    EXPECT_EQ(S_OK, source.Fire(7, {Bstr(path)}, &result));
    EXPECT_EQ(VT_ERROR, V_VT(&result));
    EXPECT_EQ(S_FALSE, V_ERROR(&result));

    VARIANT_BOOL cancel = VARIANT_FALSE;
    CComBSTR extra(L"x");
    // n arrives as a short and is converted to the declared long.
    EXPECT_EQ(S_OK, source.Fire(10, {Short(5), Short(3), BoolRef(&cancel), Bstr(extra)}));
    EXPECT_EQ(VARIANT_TRUE, cancel);

    // A dispatch id without a handler is ignored.
    EXPECT_EQ(S_OK, source.Fire(99, {}));
    // The 8 is VT_BSTR, the type tag of extra. Event 99 added no line.
    EXPECT_EQ((std::vector<std::wstring>{L"saved C:\\out\\a.pdf", L"counted 5 3 8 x"}), sink.calls);
}

TEST_F(DispEventTest, MalformedEventsDoNotReachTheHandler)
{
    ASSERT_EQ(S_OK, sink.Typed().DispEventAdvise(source.Unknown()));
    // The handler declares one argument and none is sent.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, source.Fire(7, {}));
    CComBSTR text(L"many");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // The text cannot be converted to the long that the first parameter needs, so the handler is
    // not called.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, source.Fire(10, {Bstr(text), Short(3), BoolRef(&cancel), Bstr(text)}));
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(DispEventTest, UnregisteredTypeLibraryVersionDropsEvents)
{
    // Version 9.0 is not registered, so the parameter types cannot be looked up. The source still
    // gets S_OK.
    sink.Typed().m_wMajorVerNum = 9;
    ASSERT_EQ(S_OK, sink.Typed().DispEventAdvise(source.Unknown()));
    EXPECT_EQ(S_OK, source.Fire(7, {Bstr(path)}));
    EXPECT_TRUE(sink.calls.empty());
    // No new advise is needed: the version is read when an event arrives, not when the sink
    // connects.
    sink.Typed().m_wMajorVerNum = 1;
    EXPECT_EQ(S_OK, source.Fire(7, {Bstr(path)}));
    EXPECT_EQ(1u, sink.calls.size());
}

TEST_F(DispEventTest, SimpleSinkTakesItsTypesFromTheEntry)
{
    ASSERT_EQ(S_OK, sink.Simple().DispEventAdvise(source.Unknown()));
    EXPECT_EQ(kCookie, sink.Simple().m_dwEventCookie);
    // Here the parameter types come from g_savedInfo.
    EXPECT_EQ(S_OK, source.Fire(7, {Bstr(path)}));
    // Entries of the other sink id are not this sink's.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    EXPECT_EQ(S_OK, source.Fire(10, {Short(5), Short(3), BoolRef(&cancel), Bstr(path)}));
    // Event 10 is mapped only under sink id 1, so nothing wrote to cancel.
    EXPECT_EQ(VARIANT_FALSE, cancel);
    EXPECT_EQ((std::vector<std::wstring>{L"simple C:\\out\\a.pdf"}), sink.calls);
    EXPECT_EQ(S_OK, sink.Simple().DispEventUnadvise(source.Unknown()));
}

} // namespace
