/*
 * Checks the COM support classes of comdef.h by feeding them known error codes, strings and
 * variants and comparing what comes back. The error tests build a real error object with
 * makeErrorInfo and pass it on directly or through the thread's error slot, which has to be set
 * before the call under test. The string tests rely on the Western code page being the active one.
 * Failures are expected as _com_error exceptions, so a FAIL after the call catches the case where
 * nothing is thrown.
 */
#include <comdef.h>
#include <gtest/gtest.h>

namespace {

_COM_SMARTPTR_TYPEDEF(IPersist, IID_IPersist);
_COM_SMARTPTR_TYPEDEF(IErrorInfo, IID_IErrorInfo);

// CreateErrorInfo hands over one reference and the smart pointer's query adds a second. Releasing
// the first leaves the returned pointer as the only owner.
IErrorInfoPtr makeErrorInfo(const wchar_t *description, const wchar_t *source)
{
    ICreateErrorInfo *create = nullptr;
    EXPECT_EQ(S_OK, CreateErrorInfo(&create));
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetGUID(IID_IPersist);
    IErrorInfoPtr info(create); // queries IErrorInfo
    create->Release();
    return info;
}

TEST(ComError, FromHresultCarriesCodeAndSystemText)
{
    _com_error e(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(HRESULT(0x80070002), e.Error());
    EXPECT_EQ(nullptr, e.ErrorInfo());
    EXPECT_EQ(0u, e.Description().length());
    EXPECT_STREQ(L"File not found.", e.ErrorMessage());
}

// The system's text is taken with its inserts left as they stand, as the original runtime does.
TEST(ComError, SystemTextWithInsertsComesBackAsItStands)
{
    const struct
    {
        HRESULT hr;
        const wchar_t *text;
    } cases[] = {
        {HRESULT(0x8007013D), L"Message 0x%1 not found in file %2."},
        {HRESULT(0x800700C1), L"Bad EXE format for %1."},
        {HRESULT(0x80070002), L"File not found."},
    };
    // The temporary _com_error lives to the end of the whole expression, so the text it owns is
    // still there while it is compared.
    for (const auto &c : cases)
        EXPECT_STREQ(c.text, _com_error(c.hr).ErrorMessage()) << std::hex << c.hr;
}

TEST(ComError, UnknownCodeFormatsItsNumber)
{
    EXPECT_STREQ(L"Unknown error 0x8123ABCD", _com_error(HRESULT(0x8123ABCD)).ErrorMessage());
    // WCodeToHRESULT adds the code to 0x80040200, so 3 becomes 0x80040203. The message turns that
    // back into 3 instead of printing the hexadecimal number.
    EXPECT_STREQ(L"IDispatch error #3", _com_error(_com_error::WCodeToHRESULT(3)).ErrorMessage());
}

TEST(ComError, FromErrorInfoCarriesDescriptionSourceAndGuid)
{
    IErrorInfoPtr info = makeErrorInfo(L"Datei \x201Eübergröße\x201C fehlt", L"Vault");
    // With true the error takes its own reference. Without it, both info and e would release the
    // same one.
    _com_error e(E_FAIL, info, true);
    EXPECT_EQ(E_FAIL, e.Error());
    EXPECT_STREQ(L"Datei \x201Eübergröße\x201C fehlt", static_cast<const wchar_t *>(e.Description()));
    EXPECT_STREQ(L"Vault", static_cast<const wchar_t *>(e.Source()));
    EXPECT_TRUE(IsEqualGUID(IID_IPersist, e.GUID_()));
    _com_error copy(e);
    EXPECT_STREQ(L"Vault", static_cast<const wchar_t *>(copy.Source()));
}

TEST(ComError, IssueErrorExTakesTheThreadsErrorInfoOnlyWhenTheObjectSupportsIt)
{
    struct Object : ISupportErrorInfo {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **ppv) override
        {
            *ppv = (iid == IID_IUnknown || iid == IID_ISupportErrorInfo) ? this : nullptr;
            return *ppv ? S_OK : E_NOINTERFACE;
        }
        // The object lives on the stack, so the counts are fixed numbers and nothing is ever
        // deleted.
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override
        {
            // S_FALSE is a success code too, so the caller has to compare with S_OK; a SUCCEEDED
            // check would take the refusal for a yes.
            return iid == IID_IPersist ? S_OK : S_FALSE;
        }
    } object;

    SetErrorInfo(0, makeErrorInfo(L"locked by another user", L"Vault"));
    try {
        _com_issue_errorex(E_ACCESSDENIED, &object, IID_IPersist);
        FAIL() << "no exception";
    } catch (const _com_error &e) {
        EXPECT_EQ(E_ACCESSDENIED, e.Error());
        EXPECT_STREQ(L"locked by another user", static_cast<const wchar_t *>(e.Description()));
    }

    // The first call took the thread's error info, so a new one is needed. The object denies
    // support for IStream, and the stale text must not reach the exception.
    SetErrorInfo(0, makeErrorInfo(L"stale", L"Vault"));
    try {
        _com_issue_errorex(E_ACCESSDENIED, &object, IID_IStream);
        FAIL() << "no exception";
    } catch (const _com_error &e) {
        EXPECT_EQ(nullptr, e.ErrorInfo());
    }
    // Clears the slot, since info that was not taken would stay on the thread for later tests.
    SetErrorInfo(0, nullptr);
}

TEST(BstrT, NarrowAndWideConversionsKeepNonAsciiText)
{
    ASSERT_EQ(1252u, GetACP()) << "the tests expect the Western code page";
    // The literal is split because the following e would otherwise be read as another hex digit of
    // \xDF. In code page 1252 the bytes give G, r, ü, ß, e, a space and €, hence length 7.
    _bstr_t fromNarrow("Gr\xFC\xDF" "e \x80");
    EXPECT_STREQ(L"Grüße €", static_cast<const wchar_t *>(fromNarrow));
    EXPECT_EQ(7u, fromNarrow.length());

    _bstr_t fromWide(L"Maße");
    EXPECT_STREQ("Ma\xDF" "e", static_cast<const char *>(fromWide));

    _bstr_t empty;
    EXPECT_EQ(nullptr, static_cast<const wchar_t *>(empty));
    EXPECT_EQ(nullptr, _com_util::ConvertStringToBSTR(nullptr));
    EXPECT_EQ(nullptr, _com_util::ConvertBSTRToString(nullptr));
}

TEST(BstrT, EmbeddedNullsSurviveTheRoundTrip)
{
    BSTR raw = SysAllocStringLen(L"a\0b", 3);
    char *narrow = _com_util::ConvertBSTRToString(raw);
    // Comparing four bytes covers the null in the middle and the terminator; a string compare
    // would stop after the a.
    EXPECT_EQ(0, memcmp(narrow, "a\0b\0", 4));
    delete[] narrow;
    SysFreeString(raw);
}

TEST(VariantT, ConversionsFollowVariantChangeType)
{
    _variant_t text(L"Größe");
    EXPECT_EQ(VT_BSTR, V_VT(&text));
    EXPECT_STREQ(L"Größe", static_cast<const wchar_t *>(_bstr_t(text)));

    _variant_t narrow("\xE9t\xE9");
    EXPECT_EQ(VT_BSTR, V_VT(&narrow));
    EXPECT_STREQ(L"été", V_BSTR(&narrow));

    EXPECT_EQ(42L, static_cast<long>(_variant_t(L"42")));
    EXPECT_STREQ(L"7", static_cast<const wchar_t *>(_bstr_t(_variant_t(7L))));
    try {
        // The result is dropped, but the conversion still runs and throws because the text is no
        // number.
        static_cast<long>(text);
        FAIL() << "no exception";
    } catch (const _com_error &e) {
        EXPECT_EQ(DISP_E_TYPEMISMATCH, e.Error());
    }
    EXPECT_EQ(VT_ERROR, V_VT(&vtMissing));
    EXPECT_EQ(DISP_E_PARAMNOTFOUND, V_ERROR(&vtMissing));
}

TEST(ComPtrT, FailedQueryLeavesNullAndCallingThroughRaisesEPointer)
{
    IErrorInfoPtr info = makeErrorInfo(L"x", L"y");
    IPersistPtr persist(info); // an error object is no IPersist: null, no exception
    EXPECT_TRUE(persist == nullptr);
    // Starts as a non-null value so that the check below proves the failed query wrote null. It is
    // never dereferenced.
    IPersist *raw = reinterpret_cast<IPersist *>(1);
    EXPECT_EQ(E_NOINTERFACE, info.QueryInterface(IID_IPersist, &raw));
    EXPECT_EQ(nullptr, raw);
    try {
        CLSID clsid;
        // The exception comes from the smart pointer's arrow operator, before any method is
        // called.
        persist->GetClassID(&clsid);
        FAIL() << "no exception";
    } catch (const _com_error &e) {
        EXPECT_EQ(E_POINTER, e.Error());
    }
    try {
        _com_util::CheckError(info.QueryInterface(IID_IPersist, &raw));
        FAIL() << "no exception";
    } catch (const _com_error &e) {
        EXPECT_EQ(E_NOINTERFACE, e.Error());
    }
}

} // namespace
