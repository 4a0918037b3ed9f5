// A shell icon handler registered in this process for the tests: it records what it is asked and
// answers the location and flags the test sets.
#pragma once

#include <shlobj.h>

#include <string>

extern const wchar_t kFakeHandlerText[];

class FakeIconHandlerClass : public IClassFactory
{
public:
    FakeIconHandlerClass();
    ~FakeIconHandlerClass();

    std::wstring location;
    UINT flags = 0;
    int created = 0;
    std::wstring loadedFile;

    // IUnknown (the object lives on the test's stack)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    DWORD m_cookie = 0;
};
