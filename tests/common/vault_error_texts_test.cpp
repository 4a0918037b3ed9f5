/*
 * Checks which text an error code gets, with and without a localised string service.
 * FakeStringService registers itself with COM as the class object of the real service, so the
 * lookups under test create and question it through the normal COM calls. A test first sets how
 * the fake should behave, then asks for texts, and may compare the recorded calls. The fake has to
 * outlive the lookups, because its destructor withdraws the registration.
 */
#include <VaultErrorTable.h>
#include <VaultErrorTexts.h>

#include <ZemVault.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A string service registered for this process only. Strict: it knows the product, the modules
// and sections it expects, and counts what it is asked.
class FakeStringService : public IZemStringService, public IClassFactory {
public:
    // Answers only these ids of "ErrorCodes"; "Database"/"Error Messages" answers id 207.
    FakeStringService()
    {
        // COM now hands out this very object as the factory for the class. The cookie is the only
        // handle for withdrawing it, and the destructor must do so before the object goes out of
        // scope.
        EXPECT_EQ(S_OK, CoRegisterClassObject(CLSID_VaultStringService, static_cast<IClassFactory *>(this),
                            CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie));
    }
    ~FakeStringService() { EXPECT_EQ(S_OK, CoRevokeClassObject(m_cookie)); }

    // When set, CreateInstance answers as if the class were not registered, which forces the
    // built-in English texts.
    bool refuseCreation = false;
    HRESULT initResult = S_OK;
    // One entry per InitStringService or GetString call, in order; creations are not recorded.
    std::vector<std::wstring> calls;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **ppv) override
    {
        // IUnknown is reachable through both base classes, so one of them has to be chosen. Using
        // the IClassFactory side for it gives the object a single COM identity.
        if (iid == IID_IUnknown || iid == IID_IClassFactory)
            *ppv = static_cast<IClassFactory *>(this);
        else if (iid == IID_IZemStringService)
            *ppv = static_cast<IZemStringService *>(this);
        else
            *ppv = nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The counts are constants because the object belongs to the test's stack frame; Release must
    // not delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **ppv) override
    {
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (refuseCreation)
            return REGDB_E_CLASSNOTREG;
        // The same object plays each new instance. Forgetting the module makes a fresh instance
        // answer no text until InitStringService has been called again.
        m_module.clear();
        return QueryInterface(iid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE InitStringService(BSTR product, BSTR module) override
    {
        EXPECT_STREQ(L"KADRIX VORN", product);
        m_module = module;
        calls.push_back(L"init " + m_module);
        // The call is recorded before the result is returned, so a failing initialisation still
        // shows up in the list.
        return initResult;
    }
    HRESULT STDMETHODCALLTYPE GetString(long id, BSTR section, BSTR *text) override
    {
        // Recorded before the lookup, so ids without a text are listed too.
        calls.push_back(L"get " + std::to_wstring(id) + L" " + section);
        *text = nullptr;
        if (m_module == L"ZemInterface" && std::wstring(section) == L"ErrorCodes") {
            if (id == 8)
                *text = SysAllocString(L"Datenbank nicht erreichbar.");
            if (id == 285)
                *text = SysAllocString(L"Nicht gesperrt.");
            if (id == 183)
                *text = SysAllocString(L"SQL-Version.");
            // An empty BSTR is not a null pointer, so this id returns S_OK with an empty text,
            // while an unknown id returns S_FALSE with null.
            if (id == 12)
                *text = SysAllocString(L"");
            return *text ? S_OK : S_FALSE;
        }
        if (m_module == L"Database" && std::wstring(section) == L"Error Messages" && id == 207)
            *text = SysAllocString(L"Kein Datenbankserver.");
        return *text ? S_OK : S_FALSE;
    }

private:
    DWORD m_cookie = 0;
    // Module named in the latest InitStringService call; GetString answers a section only under
    // its matching module.
    std::wstring m_module;
};

std::wstring text(HRESULT hr)
{
    // The characters are copied into the wstring while the returned object still exists, and the
    // tests then compare by content.
    return static_cast<const wchar_t *>(goGetErrorMessage(hr));
}

struct TextCase {
    // Unsigned, because codes from 0x80000000 up would be a narrowing error in a braced list of
    // signed longs; the tests cast to HRESULT at the call.
    unsigned long code;
    const wchar_t *text;
};

// Some rows show a computed number. 0x80072EE0 has the low word 0x2EE0, which is 12000. 0x800404C4
// lies 0x92 above 0x80040432, which gives archive error 146. 0x8004FFFF lies 0xFDFF above
// 0x80040200, which gives 65023. 0x8004024D has neither a sentence nor a name and shows its own
// hex code.
const TextCase englishCases[] = {
    {0x00000000, L"The method was successfully executed."},
    {0x00000001, L"The method was successfully executed but returned 'false'."},
    {0x80040200, L"Login failed because of an invalid user name or password."},
    {0x80040243, L"Login failed because of an invalid user name or password."},
    {0x80040206, L"Could not open database. This could happen if the network connection is broken or if the "
                 L"database has been removed."},
    {0x80040221, L"Could not open database. This could happen if the network connection is broken or if the "
                 L"database has been removed."},
    {0x80040207, L"Could not access the item in the database."},
    {0x8004020A, L"An attempt was made to access a record in the database that is locked by another user.\nThis "
                 L"can sometimes happen during high workload on the database.\nUsually this is solved if you try "
                 L"the operation again."},
    {0x8004020F, L"An ttempt was made to create a new file or folder with the same name as an existing one."},
    {0x8004021E, L"Could not create the folder in the local cache.Perhaps the folder name contains invalid "
                 L"characters?"},
    {0x80004005, L"An unspecified error occurred."},
    {0x8000FFFF, L"An unspecified error occurred."},
    {0x8007000E, L"Not enough memory to complete the operation."},
    {0x0004023E, L"Retrieved information successfully from the 64-bit add-in"},
    {0x800404D5, L"The file that you are trying to access is currently placed in cold storage."},
    {0x80040201, L"E_ZEM_NOT_INITIALIZED"},
    {0x80040231, L"E_ZEM_END_OF_REV_GEN_LIST_STOP"},
    {0x80040232, L"E_ZEM_END_OF_REV_GEN_LIST_CONTINUE"},
    {0x80004001, L"E_NOTIMPL"},
    {0x8004024D, L"0x8004024D"},
    {0x800402DE, L"E_ITEM_NOT_LOCKED"},
    {0x800402E0, L"The object does not reference to the latest version."},
    {0x8004027D, L"E_ZEM_GET_ZEMFORMATROUTER"},
    {0x8004027C, L"The SQL Server version is not supported by Quenra.\n\nSupported versions:\n  SQL Server 2019 or "
                 L"later.\n  For SQL Server 2019 Cumulative Update 22 or later."},
    {0x800402D3, L"The operating system version is not supported\nThe following is the minimum requirement:\n"
                 L"Windows XP Service Pack 2\nWindows Server 2003 Service Pack 1"},
    {0x80040220, L"The KADRIX VORN Database Server cannot be found.\nMake Sure the service is installed and "
                 L"started."},
    {0x80040222, L"The ODBC data source was not found."},
    {0x80072EE7, L"The server name could not be resolved."},
    {0x80072EFD, L"The attempt to connect to the server failed."},
    {0x80072EFE, L"The connection with the server has been terminated."},
    {0x80072EFF, L"The connection with the server has been reset."},
    {0x80072F83, L"The Internet connection has been lost"},
    {0x80072EE0, L"A WinINet error occured (code=12000)."},
    {0x80072FA0, L"A WinINet error occured (code=12192)."},
    {0x80040432, L"Archive server revision control error 0 (0x080040432)"},
    {0x800404C4, L"Archive server revision control error 146 (0x0800404C4)"},
    {0x80070002, L"File not found."},
    {0x800700C1, L"Bad EXE format for %1."},
    {0x8004FFFF, L"IDispatch error #65023"},
};

TEST(VaultErrorTexts, WithoutStringServiceEveryRowShowsItsEnglishText)
{
    FakeStringService service;
    service.refuseCreation = true;
    for (const TextCase &c : englishCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(c.text, text(HRESULT(c.code)));
    }
    // This count has to change together with the table whenever a row is added or removed.
    EXPECT_EQ(315u, gnVaultErrorRowCount());
}

TEST(VaultErrorTexts, FailingInitialisationFallsBackToEnglish)
{
    FakeStringService service;
    // S_FALSE passes the SUCCEEDED macro, so this pins down that such an answer also leads to the
    // English text. The call list below shows that no string is requested afterwards.
    service.initResult = S_FALSE;
    EXPECT_EQ(L"Could not open database. This could happen if the network connection is broken or if the "
              L"database has been removed.",
        text(0x80040206));
    EXPECT_EQ((std::vector<std::wstring>{L"init ZemInterface"}), service.calls);
}

TEST(VaultErrorTexts, LocalisedTextsComeFromTheStringService)
{
    FakeStringService service;
    // Two codes can share one string: 0x80040206 and 0x80040221 both show id 8. For 0x8004027C
    // only the heading is localised; the fake has no text for the second id it is asked for, so
    // the list of versions stays English.
    const TextCase cases[] = {
        {0x80040206, L"Datenbank nicht erreichbar."},
        {0x80040221, L"Datenbank nicht erreichbar."},
        {0x8004020A, L""}, // an empty text counts as a text
        {0x80040207, L"Could not access the item in the database."},
        {0x800402DE, L"Nicht gesperrt."},
        {0x800402E0, L"The object does not reference to the latest version."},
        {0x80040220, L"Kein Datenbankserver."},
        {0x80040222, L"The ODBC data source was not found."},
        {0x8004027C, L"SQL-Version.\n\nSupported versions:\n  SQL Server 2019 or later.\n  For SQL Server 2019 "
                     L"Cumulative Update 22 or later."},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(c.text, text(HRESULT(c.code)));
    }
}

TEST(VaultErrorTexts, EachLookupUsesItsOwnService)
{
    FakeStringService service;
    // The returned texts do not matter here, only the calls they cause. The second code needs two
    // strings, 183 and 196, and initialises a service for each.
    text(0x80040220);
    text(0x8004027C);
    const std::vector<std::wstring> expected = {
        L"init Database", L"get 207 Error Messages",
        L"init ZemInterface", L"get 183 ErrorCodes",
        L"init ZemInterface", L"get 196 ErrorCodes",
    };
    EXPECT_EQ(expected, service.calls);
}

TEST(VaultErrorTexts, HelpersAnswerAlone)
{
    FakeStringService service;
    service.refuseCreation = true;
    EXPECT_STREQ(L"The ODBC data source was not found.", goGetDatabaseErrorMessage(0x80040222));
    // The low word 0x3039 is 12345, the number shown in the text.
    EXPECT_STREQ(L"A WinINet error occured (code=12345).", goGetWinInetErrorMessage(0x80073039));
    EXPECT_STREQ(L"fallback", goGetLocalizedText(5, L"fallback", L"ZemInterface", L"ErrorCodes"));
    Lst<_bstr_t> lines;
    // The entry put in first shows that the helper appends: its two lines bring the count to 3,
    // and the newest minimum version stands at the tail.
    lines.mvAddTail(L"first");
    gvAddMinimumWindowsVersions(lines);
    ASSERT_EQ(3, lines.mlGetCount());
    EXPECT_STREQ(L"Windows Server 2003 Service Pack 1", lines.mpGetTail()->value);
}

} // namespace
