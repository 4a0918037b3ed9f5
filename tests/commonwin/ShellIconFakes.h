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
    int index = 0;
    UINT flags = 0;
    bool narrowOnly = false; // answers IExtractIconA only
    int created = 0;
    std::wstring loadedFile;
    // What the handler's own Extract was asked (GIL_NOTFILENAME), and the colour it answers.
    std::wstring extractedLocation;
    UINT extractedIndex = 0, extractedSizes = 0;
    COLORREF extractColour = RGB(0, 255, 0);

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
