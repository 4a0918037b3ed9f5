/*
 * Gives code under test a vault, a registration object and a file whose interface methods are
 * gMock methods, so that a test decides the answers and sees the calls. QueryInterface and the
 * reference count come from FakeComObject, the IDispatch methods from DispatchMocks. A test sets
 * its expectations first, passes the fake in as a COM pointer and can check mlRefCount()
 * afterwards. The count starts at 1 and Release() only lowers it, never deleting, so the fake must
 * outlive the pointers to it.
 */
#pragma once
// Strict fakes of the vault and of its registration object: each fails the test on any call it
// was not told to expect, and counts its references.
#include "FakeDispatch.h"
#include <ZemVault.h>

// A query for an id not listed here, such as IID_IZemVault, sets the pointer to null, returns
// E_NOINTERFACE and leaves the count as it was.
class FakeRegistration : public FakeComObject<IZemAddInRegistration, &IID_IZemAddInRegistration>
{
public:
    // Calltype has to repeat the interface's calling convention, because on 32-bit Windows an
    // override with a different one does not compile.
    MOCK_METHOD(HRESULT, RegisterMenuCommand, (long, BSTR, long, BSTR, BSTR, long, long),
                (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, RegisterHook, (long, long), (Calltype(STDMETHODCALLTYPE), override));
};

// Both vault ids are answered with the same IZemVault5 pointer, so a caller reaches the same mocks
// through either.
class FakeVault : public FakeComObject<IZemVault5, &IID_IZemVault, &IID_IZemVault5>
{
public:
    MOCK_METHOD(HRESULT, LoginAuto, (BSTR, long), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LogOut, (), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, IsLoggedIn, (VARIANT_BOOL *), (Calltype(STDMETHODCALLTYPE), override));
    // gMock actions count arguments from 0, so SetArgPointee<0> and SetArgPointee<1> fill these
    // two. An expectation without an action returns 0, which is S_OK, and writes neither.
    MOCK_METHOD(HRESULT, QueryVaultVersion, (long *, long *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, DescribeErrorCode, (long, BSTR *, BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    // An action has to allocate a new BSTR for each call, as a COM caller frees the one it
    // receives; a shared string would be freed twice.
    MOCK_METHOD(HRESULT, QueryVaultName, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryRootFolder, (IZemFolder **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LookUpFolderByPath, (BSTR, IZemFolder **), (Calltype(STDMETHODCALLTYPE), override));
    // The result is an IDispatch, so the caller must query it for the interface it wants: a
    // FakeFile returned here answers IID_IZemFile, a FakeDispatch does not.
    MOCK_METHOD(HRESULT, LookUpObject, (long, long, IDispatch **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, OpenDictionary, (BSTR, VARIANT_BOOL, IZemDictionary **),
                (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, RemoveDictionary, (BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, SetAddInDialogWindows, (long, long), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryComputerName, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryCheckedOutFiles, (SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, BrowseForFolder, (long, BSTR, IZemFolder **), (Calltype(STDMETHODCALLTYPE), override));
    // An action that returns fakes here must call AddRef() on each, since the caller releases
    // them; without it a count of 1 would fall to 0.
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

// Keeps a count of its own, so a leaked file reference shows here and not on the vault that
// returned it.
class FakeFile : public FakeComObject<IZemFile, &IID_IZemFile>
{
public:
    MOCK_METHOD(HRESULT, FileId, (LONG *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, FileName, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    // gMock compares a BSTR by its pointer; checking the text takes a matcher that reads it, such
    // as BstrIs in FakeTaskObject.h.
    MOCK_METHOD(HRESULT, FetchLocalCopy, (LONG, VARIANT, VARIANT, LONG, BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, CheckOutFile, (LONG, LONG, LONG), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, CheckInFile, (LONG, BSTR, LONG, LONG), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, UndoCheckOut, (LONG, LONG), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, RenameFile, (LONG, BSTR, LONG), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, MoveToFolder, (LONG, LONG, LONG, LONG), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, CheckedOutByUser, (LONG *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, CheckedOutInFolder, (LONG *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, CheckedOutOnComputer, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LatestRevision, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, QueryLocalCopy, (VARIANT, LONG *, LONG *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, VersionConfigurationNames, (VARIANT, IZemStringList **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, OpenCardReader, (BSTR, IDispatch **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, LocalPathInFolder, (LONG, BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, FileFolderId, (LONG *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, FileReferences, (VARIANT, SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    // An action should write VARIANT_TRUE, which is -1 and not 1, because callers may compare with
    // that constant.
    MOCK_METHOD(HRESULT, IsCheckedOut, (VARIANT_BOOL *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, RevisionOfVersion, (VARIANT, BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, SetRevision, (VARIANT, BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, CurrentStateId, (LONG *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ChangeState, (LONG, LONG, BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, CurrentVersion, (LONG *), (Calltype(STDMETHODCALLTYPE), override));
};

// An IDispatch that is no vault.
class FakeDispatch : public FakeComObject<IDispatch>
{
};
