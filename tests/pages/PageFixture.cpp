/*
 * Prepares the task set-up object and host window that pages need, and gives tests access to the
 * stored task values. The vault from the base class must exist before the "Convert" task can be
 * opened, and teardown lets go of both before the base ends the vault.
 */
#include "PageFixture.h"
#include <TaskValues.h>

void PageTest::SetUp()
{
    VaultTest::SetUp();
    ASSERT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(L"Convert"), VARIANT_TRUE, &mSetup));
    // Visible, because Windows counts a child as visible only when its parents are too.
    mHost = CreateWindowExW(0, L"STATIC", L"Task", WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, mHost);
}

void PageTest::TearDown()
{
    DestroyWindow(mHost);
    mSetup.Release();
    VaultTest::TearDown();
}

_variant_t PageTest::Stored(const wchar_t *name)
{
    _variant_t value;
    gbGetTaskValue(mSetup, name, &value);
    return value;
}

void PageTest::Store(const wchar_t *name, const _variant_t &value)
{
    gvSetTaskValue(mSetup, name, value);
}

testing::AssertionResult IsVariant(const _variant_t &actual, VARTYPE vt, const _variant_t &expected)
{
    // VarCmp converts between number types, so a short 13 would equal a long 13. The type is
    // therefore compared separately, and first.
    if (actual.vt != vt)
        return testing::AssertionFailure() << "type " << actual.vt << ", expected " << vt;
    if (VarCmp(const_cast<VARIANT *>(static_cast<const VARIANT *>(&actual)),
               const_cast<VARIANT *>(static_cast<const VARIANT *>(&expected)), LOCALE_INVARIANT, 0) != VARCMP_EQ)
    {
        _variant_t text(actual);
        text.ChangeType(VT_BSTR);
        return testing::AssertionFailure() << "value " << static_cast<const char *>(_bstr_t(text.bstrVal));
    }
    return testing::AssertionSuccess();
}
