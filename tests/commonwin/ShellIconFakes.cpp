/*
 * Plays a shell icon handler inside the test process. The class object registers itself with COM
 * for its own lifetime and makes a Handler for each accepted request; the handlers answer from the
 * class object's public fields and write what they were asked into them. A test therefore sets the
 * location, index and flags first, runs the code, and then reads the records. COM must be
 * initialised on the thread before the class object is constructed, and the class object must
 * outlive its handlers, which keep a reference to it.
 */
#include "ShellIconFakes.h"

#include "CommonWinFixture.h"

#include <gtest/gtest.h>

const wchar_t kFakeHandlerText[] = L"{6B0E2F4A-93C1-4D7E-8A25-1F3C5E7B9D02}";

namespace {

// The same id as kFakeHandlerText in binary form; the two have to change together.
const CLSID kFakeHandler = {0x6B0E2F4A, 0x93C1, 0x4D7E, {0x8A, 0x25, 0x1F, 0x3C, 0x5E, 0x7B, 0x9D, 0x02}};

class Handler final : public IExtractIconW, public IExtractIconA, public IPersistFile
{
public:
    explicit Handler(FakeIconHandlerClass &owner) : m_owner(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **ppv) override
    {
        // IUnknown is a base three times over, so the cast has to name one path. COM also requires
        // the same IUnknown pointer on every request.
        if (iid == IID_IUnknown)
            *ppv = static_cast<IPersistFile *>(this);
        else if (iid == IID_IExtractIconW && !m_owner.narrowOnly)
            *ppv = static_cast<IExtractIconW *>(this);
        else if (iid == IID_IExtractIconA)
            *ppv = static_cast<IExtractIconA *>(this);
        else if (iid == IID_IPersistFile || iid == IID_IPersist)
            *ppv = static_cast<IPersistFile *>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is copied first because the member is gone once the object deletes itself.
        ULONG count = --m_count;
        if (count == 0)
            delete this;
        return count;
    }

    HRESULT STDMETHODCALLTYPE GetIconLocation(UINT uFlags, LPWSTR pszIconFile, UINT cchMax, int *piIndex,
                                              UINT *pwFlags) override
    {
        // A wrong flag fails the running test, but the handler still answers, so the caller's path
        // goes on.
        EXPECT_EQ(UINT(GIL_FORSHELL), uFlags);
        lstrcpynW(pszIconFile, m_owner.location.c_str(), cchMax);
        *piIndex = m_owner.index;
        *pwFlags = m_owner.flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Extract(LPCWSTR pszFile, UINT nIconIndex, HICON *phiconLarge, HICON *phiconSmall,
                                      UINT nIconSize) override
    {
        // Records the request before drawing. The size asked for is noted but not obeyed: the
        // icons are 32 and 16 pixels, and the caller has to destroy them.
        m_owner.extractedLocation = pszFile;
        m_owner.extractedIndex = nIconIndex;
        m_owner.extractedSizes = nIconSize;
        *phiconLarge = ghSolidIcon(m_owner.extractColour, 32);
        *phiconSmall = ghSolidIcon(m_owner.extractColour, 16);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetIconLocation(UINT uFlags, LPSTR pszIconFile, UINT cchMax, int *piIndex,
                                              UINT *pwFlags) override
    {
        EXPECT_EQ(UINT(GIL_FORSHELL), uFlags);
        // Converts character by character, which keeps ASCII paths intact but not others.
        std::string narrow(m_owner.location.begin(), m_owner.location.end());
        lstrcpynA(pszIconFile, narrow.c_str(), cchMax);
        *piIndex = m_owner.index;
        *pwFlags = m_owner.flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Extract(LPCSTR pszFile, UINT nIconIndex, HICON *phiconLarge, HICON *phiconSmall,
                                      UINT nIconSize) override
    {
        std::string narrow(pszFile);
        // Widens the path and picks the wide overload, so both interfaces leave the same records.
        return Extract(std::wstring(narrow.begin(), narrow.end()).c_str(), nIconIndex, phiconLarge, phiconSmall,
                       nIconSize);
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *pClassID) override
    {
        *pClassID = kFakeHandler;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) override
    {
        EXPECT_EQ(DWORD(STGM_READ), dwMode);
        m_owner.loadedFile = pszFileName;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *) override { return E_NOTIMPL; }

private:
    FakeIconHandlerClass &m_owner;
    ULONG m_count = 0;
};

} // namespace

FakeIconHandlerClass::FakeIconHandlerClass()
{
    // EXPECT is used because a constructor cannot contain the return that ASSERT makes.
    EXPECT_EQ(S_OK, CoRegisterClassObject(kFakeHandler, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie));
}

FakeIconHandlerClass::~FakeIconHandlerClass()
{
    // Without this COM would go on handing out a pointer to a destroyed object.
    CoRevokeClassObject(m_cookie);
}

HRESULT FakeIconHandlerClass::QueryInterface(REFIID iid, void **ppv)
{
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory *>(this);
        // No reference is added: the object lives on the stack and its counts are constants.
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeIconHandlerClass::CreateInstance(IUnknown *outer, REFIID iid, void **ppv)
{
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    ++created;
    Handler *handler = new Handler(*this);
    // A new handler starts at 0. With this reference a successful query goes 1, 2 and back to 1,
    // the caller's; a failed one drops from 1 to 0 and deletes the handler.
    handler->AddRef();
    HRESULT hr = handler->QueryInterface(iid, ppv);
    handler->Release();
    return hr;
}
