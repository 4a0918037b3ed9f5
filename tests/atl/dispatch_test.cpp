// IDispatchImpl over the module's own type library and over a registered one.
#include <gtest/gtest.h>

#include "atl_test_module.h"
#include "atltest.h"

namespace {

// Runs IDispatch calls through IDispatchImpl, which resolves names and arguments from a type
// library picked by CAtlModule::m_libid and the two version parameters. The fixture must set
// m_libid before an object is used and clears it afterwards. Version 0xFFFF.0xFFFF reaches the
// module's own library, while 7.0 stands for one that is not registered. Only Add does any work,
// and its uneven formula reveals swapped arguments.
template <WORD wMajor, WORD wMinor>
class ATL_NO_VTABLE CDual : public IDispatchImpl<IAtlTestObject, &IID_IAtlTestObject, &CAtlModule::m_libid, wMajor, wMinor>,
                            public CComObjectRootEx<CComSingleThreadModel> {
public:
    BEGIN_COM_MAP(CDual)
        COM_INTERFACE_ENTRY(IAtlTestObject)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(Add)(long a, long b, long *sum) override
    {
        *sum = a * 100 + b;
        return S_OK;
    }
    STDMETHOD(get_Name)(BSTR *) override { return E_NOTIMPL; }
    STDMETHOD(put_Name)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(Fail)(long) override { return E_NOTIMPL; }
    STDMETHOD(FailFromTable)() override { return E_NOTIMPL; }
};

class DispatchImplTest : public testing::Test {
protected:
    void SetUp() override { CAtlModule::m_libid = LIBID_AtlTestLib; }
    void TearDown() override { CAtlModule::m_libid = GUID_NULL; }

    template <class T>
    static CComPtr<IDispatch> Make()
    {
        // The new object has a count of 0; the returned CComPtr takes the first reference and so
        // owns it.
        CComObject<T> *p = nullptr;
        EXPECT_EQ(S_OK, CComObject<T>::CreateInstance(&p));
        return CComPtr<IDispatch>(p);
    }
};

TEST_F(DispatchImplTest, VersionFFFFLoadsTheModulesOwnLibrary)
{
    CComPtr<IDispatch> disp = Make<CDual<0xFFFF, 0xFFFF>>();
    LPOLESTR name = const_cast<LPOLESTR>(L"Add");
    DISPID id = 0;
    ASSERT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    EXPECT_EQ(1, id);
    CComVariant args[2] = {CComVariant(2L), CComVariant(3L)};  // last first: Add(3, 2)
    DISPPARAMS params = {args, nullptr, 2, 0};
    CComVariant result;
    ASSERT_EQ(S_OK, disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
    EXPECT_EQ(VT_I4, V_VT(&result));
    // 3 * 100 + 2; swapped arguments would give 203.
    EXPECT_EQ(302, V_I4(&result));
}

TEST_F(DispatchImplTest, UnregisteredVersionFailsEveryCall)
{
    CComPtr<IDispatch> disp = Make<CDual<7, 0>>();
    UINT count = 0;
    // The count is answered without loading the library, so it succeeds even here.
    EXPECT_EQ(S_OK, disp->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(E_POINTER, disp->GetTypeInfoCount(nullptr));
    CComPtr<ITypeInfo> info;
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, disp->GetTypeInfo(0, 0, &info));
    EXPECT_EQ(nullptr, info.p);
    LPOLESTR name = const_cast<LPOLESTR>(L"Add");
    DISPID id = 0;
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The empty argument list does not matter: the missing library is reported first.
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
}

} // namespace
