/*
 * Puts a recording add-in in the place of a real one, so that tests can see which commands a
 * client sends and choose how they are answered. The server object registers a class factory with
 * COM, and each creation through it leads to the same add-in object that the test holds. The test
 * fills the lists of menu ids and hooks before the add-in is asked to describe itself, because the
 * same lists later decide which commands count as expected. Each command is copied into the record
 * first, and only then are the cancel flag, the launch page and the result set.
 */
#include "FakeAddIn.h"
#include <gtest/gtest.h>
#include <algorithm>

const CLSID CLSID_FakeAddIn = {0x6C1A5E2B, 0x2F0D, 0x4B7A, {0x9E, 0x51, 0x3D, 0x8C, 0x0F, 0x4A, 0x7B, 0x21}};

namespace {

std::wstring TextOf(BSTR text)
{
    // The stored length is used, so a null BSTR becomes an empty string and embedded nulls are
    // kept.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

bool Contains(const std::vector<long> &list, long value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Hands out the one fake object.
class FakeFactory final : public IClassFactory
{
public:
    explicit FakeFactory(IUnknown *object) : mObject(object) {}
    STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
    {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&mRefs); }
    STDMETHOD_(ULONG, Release)() override
    {
        // The count is kept in a local because the member is gone after the delete.
        ULONG refs = InterlockedDecrement(&mRefs);
        if (!refs)
            delete this;
        return refs;
    }
    STDMETHOD(CreateInstance)(IUnknown *outer, REFIID riid, void **ppv) override
    {
        return outer ? CLASS_E_NOAGGREGATION : mObject->QueryInterface(riid, ppv);
    }
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    LONG mRefs = 1;
    // Not counted: whoever owns the factory has to keep the object alive for longer.
    IUnknown *mObject;
};

} // namespace

STDMETHODIMP CFakeAddIn::DescribeAddIn(AddInInfoRecord *poInfo, IDispatch *, IZemAddInRegistration *poRegistration)
{
    poInfo->mbsAddInName = SysAllocString(L"Fake add-in");
    poInfo->mbsCompany = SysAllocString(L"Tests");
    poInfo->mbsDescription = SysAllocString(L"Records what it gets");
    poInfo->mlAddInVersion = 7;
    poInfo->mlRequiredVersionMajor = 33;
    for (long id : mMenuCommands)
        poRegistration->RegisterMenuCommand(id, ATL::CComBSTR(L"Fake command"), 0x4000, ATL::CComBSTR(L""), ATL::CComBSTR(L""), 0, 0);
    for (long kind : mHooks)
        poRegistration->RegisterHook(kind, 0);
    return S_OK;
}

STDMETHODIMP CFakeAddIn::HandleVaultCommand(ZemCmd *poCmd, SAFEARRAY **ppsaItems)
{
    // Menu commands are matched by their id, other commands by their kind. A mismatch fails the
    // test but does not stop the call, so the command is still recorded.
    if (poCmd->mlCmdKind == VaultCmd_Menu ? !Contains(mMenuCommands, poCmd->mlCommandID) : !Contains(mHooks, poCmd->mlCmdKind))
        ADD_FAILURE() << "unexpected command kind " << poCmd->mlCmdKind << " id " << poCmd->mlCommandID;
    // The query leaves a null pointer when the extra object lacks the interface, which is how the
    // two kinds are told apart.
    ATL::CComQIPtr<IZemTaskSetup> setup(poCmd->mpoExtra);
    ATL::CComQIPtr<IZemTaskInstance> instance(poCmd->mpoExtra);
    // Window handles have 32 significant bits, so one survives the trip through a long, widened
    // again here.
    HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(poCmd->mlParentWnd));
    wchar_t title[256] = L"";
    GetWindowTextW(parent, title, 256);
    ReceivedCommand received{poCmd->mlCmdKind, poCmd->mlCommandID, poCmd->mlCurrentFolderID, poCmd->mpoVault != nullptr,
                             TextOf(poCmd->mbsButtonText), title, setup != nullptr, instance != nullptr, {}};
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(S_OK, SafeArrayGetVartype(*ppsaItems, &type));
    EXPECT_EQ(VT_RECORD, type);
    EXPECT_EQ(60u, SafeArrayGetElemsize(*ppsaItems));
    ZemCmdEntry *entries = nullptr;
    EXPECT_EQ(S_OK, SafeArrayAccessData(*ppsaItems, reinterpret_cast<void **>(&entries)));
    for (ULONG i = 0; entries && i < (*ppsaItems)->rgsabound[0].cElements; ++i) {
        const ZemCmdEntry &e = entries[i];
        // The texts are copied, as the array belongs to the caller.
        received.items.push_back({e.mlObjectID, e.mlFolderID, e.mlExtraID, TextOf(e.mbsPath), TextOf(e.mbsPath2), e.mlKind, e.mlVersion});
    }
    if (entries)
        SafeArrayUnaccessData(*ppsaItems);
    mReceived.push_back(received);
    if (Contains(mCancelKinds, poCmd->mlCmdKind))
        poCmd->mhCancel = -1;
    if (poCmd->mlCmdKind == VaultCmd_TaskLaunch && !mLaunchPageCaption.empty())
        HandLaunchPage(poCmd, parent);
    // A kind told to fail is still recorded, and its cancel flag or page is still set.
    return Contains(mFailKinds, poCmd->mlCmdKind) ? E_FAIL : S_OK;
}

void CFakeAddIn::HandLaunchPage(ZemCmd *poCmd, HWND parent)
{
    // Created without WS_VISIBLE, so the page stays hidden until someone shows it.
    mLaunchPage = CreateWindowExW(WS_EX_CONTROLPARENT, L"STATIC", L"", WS_CHILD, 0, 0, 300, 200, parent, nullptr, nullptr, nullptr);
    CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, mLaunchPage,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLaunchPageEdit)), nullptr, nullptr);
    poCmd->mlParentWnd = static_cast<long>(reinterpret_cast<LONG_PTR>(mLaunchPage));
    // The record's old text is freed first, or it would leak when the caption takes its place.
    SysFreeString(poCmd->mbsButtonText);
    poCmd->mbsButtonText = SysAllocString(mLaunchPageCaption.c_str());
    poCmd->mpoExtra = static_cast<IZemAddIn5 *>(this);
}

FakeAddInServer::FakeAddInServer()
{
    EXPECT_EQ(S_OK, ATL::CComObject<CFakeAddIn>::CreateInstance(&mAddIn));
    // CreateInstance of CComObject hands back a count of zero, so this takes the first reference.
    mAddIn->AddRef();
    mFactory = new FakeFactory(static_cast<IZemAddIn5 *>(mAddIn));
    EXPECT_EQ(S_OK, CoRegisterClassObject(CLSID_FakeAddIn, mFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &mCookie));
}

FakeAddInServer::~FakeAddInServer()
{
    // Revoked first so that COM hands out no more objects, then the factory goes before the add-in
    // it points to without a reference.
    CoRevokeClassObject(mCookie);
    mFactory->Release();
    mAddIn->Release();
}
