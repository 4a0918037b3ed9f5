/*
 * Creates and hands out class factories, applies registry scripts, registers the module's type
 * library and makes connection point calls for a COM server. Classes come from two places: a
 * linked list shared through CAtlComModule::m_pAutoHead, and an explicit array given to
 * CComModule::Init, which is consulted before the list. Both kinds of entry go through the same
 * helpers, so a factory is built on first request, cached in its entry and released by Term. The
 * module constructor publishes itself in _pAtlModule, and clean-up functions queued with
 * AddTermFunc run when the module terminates.
 */
#include <atlbase.h>

#include <string>

namespace ATL {

bool CAtlBaseModule::m_bInitFailed = false;
CAtlBaseModule _AtlBaseModule;
CAtlComModule _AtlComModule;
CAtlModule *_pAtlModule = nullptr;
GUID CAtlModule::m_libid = {};
// A constant initialiser, so the list head is already null when constructors of static objects in
// other source files add their links.
_ATL_OBJMAP_AUTO_LINK *CAtlComModule::m_pAutoHead = nullptr;

namespace {

// Guards the lazy creation of class factories; needs no set-up, so it works during static
// construction and destruction alike.
SRWLOCK g_objMapLock = SRWLOCK_INIT;

// A null pCLSID selects any entry, which is how a whole-module registration is asked for.
bool Selected(const _ATL_OBJMAP_ENTRY *pEntry, const CLSID *pCLSID)
{
    return pCLSID == nullptr || IsEqualCLSID(*pCLSID, *pEntry->pclsid);
}

HRESULT EntryGetClassObject(_ATL_OBJMAP_ENTRY *pEntry, REFIID riid, LPVOID *ppv)
{
    // Held across the test and the creation so that two threads asking at once cannot build two
    // factories. SRW locks are not recursive: a creation function that came back here on the same
    // thread would deadlock.
    AcquireSRWLockExclusive(&g_objMapLock);
    HRESULT hr = S_OK;
    if (pEntry->pCF == nullptr)
        hr = pEntry->pfnGetClassObject(reinterpret_cast<void *>(pEntry->pfnCreateInstance), IID_IUnknown,
                                       reinterpret_cast<void **>(&pEntry->pCF));
    ReleaseSRWLockExclusive(&g_objMapLock);
    if (FAILED(hr))
        return hr;
    // The entry keeps its own reference in pCF; the caller's reference comes from this
    // QueryInterface, which also decides whether riid is supported.
    return pEntry->pCF->QueryInterface(riid, ppv);
}

void EntryTerm(_ATL_OBJMAP_ENTRY *pEntry)
{
    // pCF is null if the class was never requested. Clearing it after the release keeps a second
    // pass from releasing the factory again, while pfnObjectMain(false) runs either way.
    if (pEntry->pCF != nullptr) {
        pEntry->pCF->Release();
        pEntry->pCF = nullptr;
    }
    pEntry->pfnObjectMain(false);
}

std::wstring ModulePath(HINSTANCE hInst)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD len = GetModuleFileNameW(hInst, &path[0], static_cast<DWORD>(path.size()));
        if (len == 0)
            return std::wstring();
        // A truncated copy returns the full buffer size, so only a smaller length proves that the
        // path fitted. With the initial 260 characters, a 259-character path returns 259 and is
        // accepted; a 260-character one returns 260, and the buffer grows to 520 for another try.
        if (len < path.size()) {
            path.resize(len);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

HRESULT LoadModuleTypeLib(HINSTANCE hInst, std::wstring &path, ITypeLib **ppTypeLib)
{
    path = ModulePath(hInst);
    return path.empty() ? E_FAIL : LoadTypeLib(path.c_str(), ppTypeLib);
}

// A script quotes its strings with ', so a quote inside the path must be doubled.
std::wstring EscapeSingleQuote(const std::wstring &text)
{
    // For example, C:\it's\a.dll becomes C:\it''s\a.dll, which the script parser reads back as one
    // quote.
    std::wstring out;
    for (wchar_t c : text) {
        out += c;
        if (c == L'\'')
            out += c;
    }
    return out;
}

HRESULT FindConnectionPoint(IUnknown *pUnkCP, const IID &iid, IConnectionPoint **ppCP)
{
    // On success the caller owns the reference in *ppCP; the container is only needed for the
    // lookup and is released on return.
    if (pUnkCP == nullptr)
        return E_INVALIDARG;
    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
    if (SUCCEEDED(hr))
        hr = container->FindConnectionPoint(iid, ppCP);
    return hr;
}

// Runs the scripts of an explicit object map, stopping at the first failure.
HRESULT UpdateMapRegistry(_ATL_OBJMAP_ENTRY *pMap, BOOL bRegister, const CLSID *pCLSID)
{
    // The array ends at the entry whose pclsid is null. Entries handled before a failure keep
    // their registry changes, and a pCLSID that matches nothing gives S_OK.
    for (_ATL_OBJMAP_ENTRY *pEntry = pMap; pEntry != nullptr && pEntry->pclsid != nullptr; ++pEntry) {
        if (!Selected(pEntry, pCLSID))
            continue;
        HRESULT hr = pEntry->pfnUpdateRegistry(bRegister);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

// CAtlComModule -----------------------------------------------------------------------------

void CAtlComModule::AddAutoEntry(_ATL_OBJMAP_AUTO_LINK *pLink)
{
    // Walks the address of each next pointer, so an empty list and a filled one are handled alike.
    // Appending keeps entries in the order they were added. The link is not copied, so it must
    // outlive its place in the list, and its pNext must be null on entry because it becomes the
    // terminator.
    _ATL_OBJMAP_AUTO_LINK **ppTail = &m_pAutoHead;
    while (*ppTail != nullptr)
        ppTail = &(*ppTail)->pNext;
    *ppTail = pLink;
    pLink->pEntry->pfnObjectMain(true);
}

void CAtlComModule::Term()
{
    for (_ATL_OBJMAP_AUTO_LINK *p = m_pAutoHead; p != nullptr; p = p->pNext)
        EntryTerm(p->pEntry);
    m_pAutoHead = nullptr;
}

HRESULT CAtlComModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    for (_ATL_OBJMAP_AUTO_LINK *p = m_pAutoHead; p != nullptr; p = p->pNext) {
        if (IsEqualCLSID(rclsid, *p->pEntry->pclsid))
            return EntryGetClassObject(p->pEntry, riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CAtlComModule::RegisterServer(BOOL bRegTypeLib, const CLSID *pCLSID)
{
    // Scripts run before the type library is touched, and a failed script skips the library. The
    // library is registered as a whole even when pCLSID picks a single class.
    HRESULT hr = UpdateRegistry(TRUE, pCLSID);
    if (FAILED(hr) || !bRegTypeLib)
        return hr;
    return AtlRegisterTypeLib(_AtlBaseModule.GetModuleInstance());
}

HRESULT CAtlComModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID *pCLSID)
{
    HRESULT hr = UpdateRegistry(FALSE, pCLSID);
    if (FAILED(hr) || !bUnRegTypeLib)
        return hr;
    return AtlUnRegisterTypeLib(_AtlBaseModule.GetModuleInstance());
}

HRESULT CAtlComModule::UpdateRegistry(BOOL bRegister, const CLSID *pCLSID)
{
    for (_ATL_OBJMAP_AUTO_LINK *p = m_pAutoHead; p != nullptr; p = p->pNext) {
        if (!Selected(p->pEntry, pCLSID))
            continue;
        HRESULT hr = p->pEntry->pfnUpdateRegistry(bRegister);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// CAtlModule --------------------------------------------------------------------------------

struct CAtlModule::TermFunc {
    _ATL_TERMFUNC *pFunc;
    DWORD_PTR dw;
    TermFunc *pNext;
};

CAtlModule::CAtlModule()
{
    _pAtlModule = this;
    // A constructor cannot return an HRESULT, so a failure is left in the static m_bInitFailed
    // flag, and m_bCsInitialized tells the destructor whether there is a section to delete.
    m_bCsInitialized = SUCCEEDED(m_csStaticDataInitAndTypeInfo.Init());
    if (!m_bCsInitialized)
        CAtlBaseModule::m_bInitFailed = true;
}

CAtlModule::~CAtlModule()
{
    // Runs the queued functions while the critical section still exists. During destruction this
    // cannot reach a derived class's Term, so CComModule's object map needs its own Term call
    // beforehand.
    Term();
    if (m_bCsInitialized) {
        m_csStaticDataInitAndTypeInfo.Term();
        m_bCsInitialized = false;
    }
    // A module constructed later may have replaced the pointer, which must then stay.
    if (_pAtlModule == this)
        _pAtlModule = nullptr;
}

HRESULT CAtlModule::AddTermFunc(_ATL_TERMFUNC *pFunc, DWORD_PTR dw)
{
    TermFunc *p = new (std::nothrow) TermFunc{pFunc, dw, nullptr};
    if (p == nullptr)
        return E_OUTOFMEMORY;
    CComCritSecLock<CComCriticalSection> lock(m_csStaticDataInitAndTypeInfo);
    // Pushed at the head, so Term runs the functions in reverse: A, B, C added in that order run
    // as C, B, A.
    p->pNext = m_pTermFuncs;
    m_pTermFuncs = p;
    return S_OK;
}

void CAtlModule::Term()
{
    while (m_pTermFuncs != nullptr) {
        TermFunc *p = m_pTermFuncs;
        // Unlinked before the call, so a function that adds another one leaves the list
        // consistent, and the new one runs in this same loop. No lock is taken here, so other
        // threads must have stopped adding.
        m_pTermFuncs = p->pNext;
        p->pFunc(p->dw);
        delete p;
    }
}

HRESULT CAtlModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY *pMapEntries)
{
    HINSTANCE hInst = _AtlBaseModule.GetModuleInstance();
    std::wstring path = ModulePath(hInst);
    if (path.empty())
        return HRESULT_FROM_WIN32(GetLastError());

    CRegObject ro;
    // A program registering itself is started by that path, so it is quoted.
    std::wstring module = hInst == GetModuleHandleW(nullptr) ? L"\"" + path + L"\"" : path;
    HRESULT hr = ro.AddReplacement(L"Module", EscapeSingleQuote(module).c_str());
    // Module_Raw is the path without the surrounding double quotes that Module gets in an
    // executable; in a DLL the two are equal.
    if (SUCCEEDED(hr))
        hr = ro.AddReplacement(L"Module_Raw", EscapeSingleQuote(path).c_str());
    if (SUCCEEDED(hr))
        hr = AddCommonRGSReplacements(&ro);
    // The table ends at a null szKey. Its data is passed on without EscapeSingleQuote, so text
    // meant for a quoted script string must arrive with its quotes already doubled.
    for (_ATL_REGMAP_ENTRY *p = pMapEntries; SUCCEEDED(hr) && p != nullptr && p->szKey != nullptr; ++p)
        hr = ro.AddReplacement(p->szKey, p->szData);
    if (FAILED(hr))
        return hr;
    return bRegister ? ro.ResourceRegister(path.c_str(), nResID, L"REGISTRY")
                     : ro.ResourceUnregister(path.c_str(), nResID, L"REGISTRY");
}

// Type library ------------------------------------------------------------------------------

HRESULT AtlRegisterTypeLib(HINSTANCE hInstTypeLib)
{
    std::wstring path;
    CComPtr<ITypeLib> typeLib;
    HRESULT hr = LoadModuleTypeLib(hInstTypeLib, path, &typeLib);
    // Registers under the same path the library was loaded from, which LoadModuleTypeLib left in
    // path.
    return FAILED(hr) ? hr : RegisterTypeLib(typeLib, &path[0], nullptr);
}

HRESULT AtlUnRegisterTypeLib(HINSTANCE hInstTypeLib)
{
    std::wstring path;
    CComPtr<ITypeLib> typeLib;
    HRESULT hr = LoadModuleTypeLib(hInstTypeLib, path, &typeLib);
    TLIBATTR *attr = nullptr;
    if (SUCCEEDED(hr))
        hr = typeLib->GetLibAttr(&attr);
    if (FAILED(hr))
        return hr;
    // The library is identified by its own attributes, so the module file must still be loadable
    // when unregistering. The attributes are released only after this call has used them, and its
    // result is what the caller gets.
    hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
    typeLib->ReleaseTLibAttr(attr);
    return hr;
}

// CComModule --------------------------------------------------------------------------------

HRESULT CComModule::Init(_ATL_OBJMAP_ENTRY *p, HINSTANCE, const GUID *plibid)
{
    // m_libid is static and is the default library id of IDispatchImpl, so setting it here also
    // directs those type info holders. A null plibid leaves it unchanged.
    if (plibid != nullptr)
        m_libid = *plibid;
    m_pObjMap = p;
    for (_ATL_OBJMAP_ENTRY *pEntry = m_pObjMap; pEntry != nullptr && pEntry->pclsid != nullptr; ++pEntry)
        pEntry->pfnObjectMain(true);
    return S_OK;
}

void CComModule::Term()
{
    // Factories are released before the queued termination functions run, and the map is then
    // dropped so that a repeated Term finds no entries.
    for (_ATL_OBJMAP_ENTRY *pEntry = m_pObjMap; pEntry != nullptr && pEntry->pclsid != nullptr; ++pEntry)
        EntryTerm(pEntry);
    m_pObjMap = nullptr;
    CAtlModule::Term();
}

HRESULT CComModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    for (_ATL_OBJMAP_ENTRY *pEntry = m_pObjMap; pEntry != nullptr && pEntry->pclsid != nullptr; ++pEntry) {
        if (IsEqualCLSID(rclsid, *pEntry->pclsid))
            return EntryGetClassObject(pEntry, riid, ppv);
    }
    // Reached only when the explicit map has no such class, so a class present in both places is
    // served from the map.
    return _AtlComModule.GetClassObject(rclsid, riid, ppv);
}

HRESULT CComModule::RegisterServer(BOOL bRegTypeLib, const CLSID *pCLSID)
{
    // The explicit map's scripts run first; a failure there returns before the base class does its
    // part.
    HRESULT hr = UpdateMapRegistry(m_pObjMap, TRUE, pCLSID);
    return FAILED(hr) ? hr : CAtlModuleT<CComModule>::RegisterServer(bRegTypeLib, pCLSID);
}

HRESULT CComModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID *pCLSID)
{
    HRESULT hr = UpdateMapRegistry(m_pObjMap, FALSE, pCLSID);
    return FAILED(hr) ? hr : CAtlModuleT<CComModule>::UnregisterServer(bUnRegTypeLib, pCLSID);
}

// Connection points -------------------------------------------------------------------------

HRESULT AtlAdvise(IUnknown *pUnkCP, IUnknown *pUnk, const IID &iid, LPDWORD pdw)
{
    CComPtr<IConnectionPoint> point;
    HRESULT hr = FindConnectionPoint(pUnkCP, iid, &point);
    // The cookie stored in *pdw is what AtlUnadvise later needs, together with the same source and
    // iid, to end the connection.
    if (SUCCEEDED(hr))
        hr = point->Advise(pUnk, pdw);
    return hr;
}

HRESULT AtlUnadvise(IUnknown *pUnkCP, const IID &iid, DWORD dw)
{
    CComPtr<IConnectionPoint> point;
    HRESULT hr = FindConnectionPoint(pUnkCP, iid, &point);
    if (SUCCEEDED(hr))
        hr = point->Unadvise(dw);
    return hr;
}

} // namespace ATL
