/*
 * Checks how a failure code and its text travel through COM error objects. One test looks at the
 * error info object alone, one at the exception thrown with a given text, and one at the choice
 * between the thread's error info and a fallback text.
 */
#include <ComError.h>

#include <gtest/gtest.h>

namespace {

TEST(ComError, ErrorInfoCarriesOnlyTheDescription)
{
    IErrorInfo *info = goCreateErrorInfo(L"Could not lock safe array.");
    ASSERT_NE(nullptr, info);
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, info->GetDescription(&text));
    EXPECT_STREQ(L"Could not lock safe array.", text);
    SysFreeString(text);
    BSTR source = nullptr;
    info->GetSource(&source);
    EXPECT_EQ(nullptr, source);
    // A count of zero proves that the creator handed over exactly one reference.
    EXPECT_EQ(0u, info->Release());
}

TEST(ComError, ThrowCarriesTheCodeAndDescription)
{
    // The cast is needed because the hexadecimal literal does not fit a signed HRESULT, and braces
    // reject that narrowing.
    const struct {
        HRESULT hr;
        const wchar_t *description;
    } cases[] = {
        {E_OUTOFMEMORY, L"SafeArrayCreateVectorEx failed."},
        {HRESULT(0x80040213), L"Couldn't get record info from guids."},
        {E_FAIL, L""},
    };
    for (const auto &c : cases) {
        try {
            gvThrowComError(c.hr, c.description);
            FAIL() << "no exception";
        } catch (const _com_error &e) {
            EXPECT_EQ(c.hr, e.Error());
            ASSERT_NE(nullptr, e.ErrorInfo());
            e.ErrorInfo()->Release();
            _bstr_t description = e.Description();
            ASSERT_NE(nullptr, static_cast<const wchar_t *>(description)); // empty, not absent
            EXPECT_STREQ(c.description, description);
        }
    }
}

TEST(ComError, AutomationErrorPrefersTheThreadsErrorInfo)
{
    // Sets the error info that the first throw must prefer to its own text.
    SetErrorInfo(0, goCreateErrorInfo(L"from the call"));
    try {
        gvThrowAutomationError(DISP_E_BADINDEX, L"fixed text");
    } catch (const _com_error &e) {
        EXPECT_EQ(DISP_E_BADINDEX, e.Error());
        EXPECT_STREQ(L"from the call", e.Description());
    }
    // The first throw has used up the thread's error info, so the same call now falls back to the
    // fixed text. The two blocks depend on this order.
    try {
        gvThrowAutomationError(DISP_E_BADINDEX, L"fixed text");
    } catch (const _com_error &e) {
        EXPECT_STREQ(L"fixed text", e.Description());
    }
}

} // namespace
