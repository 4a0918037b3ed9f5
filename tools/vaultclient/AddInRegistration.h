// The registration object the client hands an add-in's DescribeAddIn: it records the menu
// commands and hooks the add-in asks for, in the order asked.
#pragma once
#include "ClientModule.h"
#include <atldispatch.h>
#include "ZemVault.h"
#include <string>
#include <vector>

struct RegisteredMenuCommand
{
    long id;
    std::wstring menuText;
    long flags;
    std::wstring statusText;
    std::wstring tooltip;
};

struct RegisteredHook
{
    long kind;
    long flags;
};

class ATL_NO_VTABLE CAddInRegistration
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::IDispatchImpl<IZemAddInRegistration, &IID_IZemAddInRegistration, &LIBID_ZemInterfaceLib, 5, 28>
{
public:
    BEGIN_COM_MAP(CAddInRegistration)
        COM_INTERFACE_ENTRY(IZemAddInRegistration)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(RegisterMenuCommand)(long lCmdId, BSTR bsMenuText, long lFlags, BSTR bsStatusText, BSTR bsTooltip,
                                   long lReserved1, long lReserved2) override;
    STDMETHOD(RegisterHook)(long lCmdKind, long lFlags) override;

    std::vector<RegisteredMenuCommand> mMenuCommands;
    std::vector<RegisteredHook> mHooks;
};
