// CComPtr, CComQIPtr, CComBSTR and CComVariant.
#include <gtest/gtest.h>

#include "atl_test_module.h"

namespace {

// Counts references and answers IPersist only.
class CountingPersist : public IPersist {
public:
    STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
    {
        // Counts refused queries too, so a test can tell how often a smart pointer asked.
        ++queries;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Never deletes: the tests keep these objects on the stack, and a count back at 0 shows that
    // every reference was returned.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetClassID)(CLSID *) override { return E_NOTIMPL; }

    LONG refs = 0;
    int queries = 0;
};

TEST(ComPtr, CountsItsReferences)
{
    CountingPersist a, b;
    {
        CComPtr<IPersist> p(&a);
        EXPECT_EQ(1, a.refs);
        CComPtr<IPersist> copy(p);
        EXPECT_EQ(2, a.refs);
        // Assigning has to release a and take a reference on b, which the next two counts check.
        copy = &b;
        EXPECT_EQ(1, a.refs);
        EXPECT_EQ(1, b.refs);
        copy = copy;  // self-assignment keeps the reference
        EXPECT_EQ(1, b.refs);
        // Moving hands the pointer over without touching the count, so a stays at 1 and p is left
        // null.
        CComPtr<IPersist> moved(std::move(p));
        EXPECT_EQ(nullptr, p.p);
        EXPECT_EQ(1, a.refs);
        IPersist *out = nullptr;
        EXPECT_EQ(S_OK, moved.CopyTo(&out));
        EXPECT_EQ(2, a.refs);
        // CopyTo gave out a reference of its own, which the caller has to release.
        out->Release();
        EXPECT_EQ(E_POINTER, moved.CopyTo(nullptr));
        // Detach gives the pointer up without releasing it; the count is still 1 when Attach takes
        // it back.
        IPersist *raw = moved.Detach();
        EXPECT_EQ(nullptr, moved.p);
        moved.Attach(raw);  // takes the reference over
        EXPECT_EQ(1, a.refs);
        EXPECT_TRUE(moved.IsEqualObject(&a));
        EXPECT_FALSE(moved.IsEqualObject(&b));
        copy = std::move(moved);  // move-assignment hands the reference over and drops the old one
        EXPECT_EQ(nullptr, moved.p);
        EXPECT_EQ(1, a.refs);
        EXPECT_EQ(0, b.refs);
    }
    EXPECT_EQ(0, a.refs);
    EXPECT_EQ(0, b.refs);
}

TEST(ComPtr, QIPtrQueriesOnAssignment)
{
    CountingPersist a;
    {
        // The cast to IUnknown makes the constructor ask for the interface instead of just copying
        // a pointer of the right type.
        CComQIPtr<IPersist> persist(static_cast<IUnknown *>(&a));
        EXPECT_EQ(1, a.queries);
        EXPECT_EQ(1, a.refs);
        CComQIPtr<IDispatch> disp(static_cast<IUnknown *>(&a));
        // The object refuses IDispatch, so the pointer stays null and no reference is taken.
        EXPECT_EQ(nullptr, disp.p);
        EXPECT_EQ(1, a.refs);
        CComPtr<IUnknown> unk;
        EXPECT_EQ(S_OK, persist.QueryInterface(&unk));
        EXPECT_EQ(2, a.refs);
    }
    EXPECT_EQ(0, a.refs);
}

TEST(ComBstr, LengthAppendCompareAndCopy)
{
    CComBSTR empty;
    EXPECT_EQ(nullptr, empty.m_str);
    EXPECT_EQ(0u, empty.Length());
    // A null BSTR and a null string both count as empty and so compare equal.
    EXPECT_TRUE(empty == static_cast<LPCOLESTR>(nullptr));

    CComBSTR s(L"Gr\x00FC\x00DF");
    EXPECT_EQ(4u, s.Length());
    // Length counts characters and ByteLength bytes: four UTF-16 characters of two bytes each.
    EXPECT_EQ(8u, s.ByteLength());
    EXPECT_EQ(S_OK, s.Append(L", ok"));
    EXPECT_EQ(S_OK, s.Append(L'!'));
    s += CComBSTR(L"?");
    EXPECT_STREQ(L"Gr\x00FC\x00DF, ok!?", s.m_str);
    EXPECT_TRUE(s == L"Gr\x00FC\x00DF, ok!?");
    EXPECT_TRUE(s != L"gr");

    // With the length given, the null in the middle is part of the string; without it, the text
    // would end after the first letter.
    CComBSTR embedded(3, L"a\0b");
    EXPECT_EQ(3u, embedded.Length());
    CComBSTR copy(embedded);
    EXPECT_EQ(3u, copy.Length());
    // Compared as memory, since a string comparison would stop at the embedded null.
    EXPECT_EQ(0, memcmp(L"a\0b", copy.m_str, 3 * sizeof(wchar_t)));

    CComBSTR narrow("abc");
    EXPECT_STREQ(L"abc", narrow.m_str);
    EXPECT_EQ(S_OK, narrow.ToUpper());
    EXPECT_STREQ(L"ABC", narrow.m_str);

    VARIANT v;
    EXPECT_EQ(S_OK, narrow.CopyTo(&v));
    EXPECT_EQ(VT_BSTR, V_VT(&v));
    EXPECT_STREQ(L"ABC", V_BSTR(&v));
    // The variant holds its own copy of the string, separate from narrow, and has to be freed
    // here.
    VariantClear(&v);

    CComBSTR guid(IID_IUnknown);
    EXPECT_STREQ(L"{00000000-0000-0000-C000-000000000046}", guid.m_str);
}

TEST(ComVariant, ConstructorsGiveTheirAutomationTypes)
{
    struct Case {
        CComVariant v;
        VARTYPE vt;
    } cases[] = {
        {CComVariant(true), VT_BOOL},       {CComVariant(7), VT_I4},
        {CComVariant(7L), VT_I4},           {CComVariant(static_cast<short>(7)), VT_I2},
        {CComVariant(BYTE(7)), VT_UI1},     {CComVariant(7.5), VT_R8},
        {CComVariant(7.5f), VT_R4},         {CComVariant(LONGLONG(7)), VT_I8},
        {CComVariant(7u), VT_UI4},          {CComVariant(L"text"), VT_BSTR},
        {CComVariant("text"), VT_BSTR},     {CComVariant(E_FAIL, VT_ERROR), VT_ERROR},
        {CComVariant(7, VT_BSTR), VT_ERROR},  // a type the value cannot have
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.vt, V_VT(&c.v));
    // This and the next two checks pick rows by position: 0 is the bool, 10 the narrow text and 12
    // the impossible type. A row inserted further up shifts them.
    EXPECT_EQ(VARIANT_TRUE, V_BOOL(&cases[0].v));
    EXPECT_STREQ(L"text", V_BSTR(&cases[10].v));
    // A failed construction keeps its error code in the variant itself, as a constructor has no
    // result to return.
    EXPECT_EQ(E_INVALIDARG, V_ERROR(&cases[12].v));
}

TEST(ComVariant, CompareChangeTypeAttachAndDetach)
{
    // Each side allocates its own string, so equality must come from the text and not from the
    // pointer.
    EXPECT_TRUE(CComVariant(L"a") == CComVariant(L"a"));
    EXPECT_FALSE(CComVariant(7) == CComVariant(static_cast<short>(7)));  // types differ
    CComVariant v(L"42");
    EXPECT_EQ(S_OK, v.ChangeType(VT_I4));
    EXPECT_EQ(VT_I4, V_VT(&v));
    EXPECT_EQ(42, V_I4(&v));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, CComVariant(L"x").ChangeType(VT_I4));

    VARIANT raw;
    V_VT(&raw) = VT_BSTR;
    V_BSTR(&raw) = SysAllocString(L"own");
    CComVariant owner;
    EXPECT_EQ(S_OK, owner.Attach(&raw));
    // Attach empties the source, so the string has one owner at a time; after Detach that owner is
    // out, the only one cleared by hand.
    EXPECT_EQ(VT_EMPTY, V_VT(&raw));
    EXPECT_STREQ(L"own", V_BSTR(&owner));
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(S_OK, owner.Detach(&out));
    EXPECT_EQ(VT_EMPTY, V_VT(&owner));
    EXPECT_STREQ(L"own", V_BSTR(&out));
    VariantClear(&out);

    CountingPersist a;
    {
        CComVariant unk(static_cast<IUnknown *>(&a));
        EXPECT_EQ(1, a.refs);
        CComVariant copy(unk);
        EXPECT_EQ(2, a.refs);
        // Overwriting an interface with a number must release the interface, bringing the count
        // from 2 to 1.
        copy = 5;
        EXPECT_EQ(1, a.refs);
    }
    EXPECT_EQ(0, a.refs);
}

} // namespace
