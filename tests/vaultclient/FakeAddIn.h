// A strict fake add-in, served in process under its own class id: it registers what the test
// gives it, records every command it receives with its items, and sets the cancel field for the
// kinds the test names. A command of a kind it did not register fails the test.
#pragma once
#include <ClientModule.h>
#include "ZemVault.h"
#include <string>
#include <vector>

// {6C1A5E2B-2F0D-4B7A-9E51-3D8C0F4A7B21}
extern const CLSID CLSID_FakeAddIn;

struct ReceivedItem
{
    long objectId, folderId, extraId;
    std::wstring path, path2;
    long kind, version;
    bool operator==(const ReceivedItem &o) const
    {
        return objectId == o.objectId && folderId == o.folderId && extraId == o.extraId && path == o.path
            && path2 == o.path2 && kind == o.kind && version == o.version;
    }
};

struct ReceivedCommand
{
    long kind;
    long commandId;
    long folderId;
    bool hasVault;
    std::wstring buttonText;
    std::wstring parentTitle;  // the text of the record's parent window
    bool extraIsSetup;       // the task's set-up object
    bool extraIsInstance;    // a task instance
    std::vector<ReceivedItem> items;
};

class ATL_NO_VTABLE CFakeAddIn : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>, public IZemAddIn5
{
public:
    BEGIN_COM_MAP(CFakeAddIn)
        COM_INTERFACE_ENTRY(IZemAddIn5)
    END_COM_MAP()

    STDMETHOD(DescribeAddIn)(AddInInfoRecord *poInfo, IDispatch *poVault, IZemAddInRegistration *poRegistration) override;
    STDMETHOD(HandleVaultCommand)(ZemCmd *poCmd, SAFEARRAY **ppsaItems) override;

    std::vector<long> mMenuCommands;   // registered first, then the hooks
    std::vector<long> mHooks;
    std::vector<long> mCancelKinds;    // kinds answered with cancel -1
    std::vector<long> mFailKinds;      // kinds answered with E_FAIL
    // A launch page of this caption handed back at launch (none when empty): a child of the record's
    // parent window with an edit control (kLaunchPageEdit), made anew at each launch.
    std::wstring mLaunchPageCaption;
    HWND mLaunchPage = nullptr;
    static constexpr int kLaunchPageEdit = 100;
    std::vector<ReceivedCommand> mReceived;

private:
    void HandLaunchPage(ZemCmd *poCmd, HWND parent);
};

// Serves one fake add-in object under CLSID_FakeAddIn while it lives.
class FakeAddInServer
{
public:
    FakeAddInServer();
    ~FakeAddInServer();
    CFakeAddIn &AddIn() { return *mAddIn; }

private:
    ATL::CComObject<CFakeAddIn> *mAddIn = nullptr;
    IClassFactory *mFactory = nullptr;
    DWORD mCookie = 0;
};
