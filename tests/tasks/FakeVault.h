#pragma once
// Strict fakes of the vault and of its registration object: each fails the test on any call it
// was not told to expect, and counts its references.
#include "FakeDispatch.h"
#include <ZemVault.h>

class FakeRegistration : public FakeComObject<IZemAddInRegistration, &IID_IZemAddInRegistration>
{
public:
    MOCK_METHOD(HRESULT, RegisterMenuCommand, (long, BSTR, long, BSTR, BSTR, long, long),
                (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, RegisterHook, (long, long), (Calltype(STDMETHODCALLTYPE), override));
};

class FakeVault : public FakeComObject<IZemVault5, &IID_IZemVault, &IID_IZemVault5>
{
public:
    MOCK_METHOD(HRESULT, LoginAuto, (BSTR, long), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LogOut, (), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, IsLoggedIn, (VARIANT_BOOL *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryVaultVersion, (long *, long *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, DescribeErrorCode, (long, BSTR *, BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryVaultName, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryRootFolder, (IZemFolder **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LookUpFolderByPath, (BSTR, IZemFolder **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LookUpObject, (long, long, IDispatch **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, OpenDictionary, (BSTR, VARIANT_BOOL, IZemDictionary **),
                (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, RemoveDictionary, (BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, SetAddInDialogWindows, (long, long), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryComputerName, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryCheckedOutFiles, (SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, BrowseForFolder, (long, BSTR, IZemFolder **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LookUpFileByPath, (BSTR, IZemFolder **, IZemFile **),
                (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, OpenTaskSetup, (BSTR, VARIANT_BOOL, IZemTaskSetup **),
                (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LaunchTask, (BSTR, IZemTaskInstance **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LookUpTaskInstance, (BSTR, IZemTaskInstance **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, TaskNames, (SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, TaskInstanceIds, (BSTR, SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, BrowseForFiles, (long, long, BSTR, BSTR, BSTR, BSTR, BSTR, IZemStringList **),
                (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, SearchFiles, (BSTR, SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryRootPath, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryLoggedInUserId, (long *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryTaskHostName, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryClientLanguage, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, OpenUtility, (long, IUnknown **), (Calltype(STDMETHODCALLTYPE), override));
};

// An IDispatch that is no vault.
class FakeDispatch : public FakeComObject<IDispatch>
{
};
