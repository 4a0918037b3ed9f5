// Users and groups of the vault, and the messages sent to them.
#pragma once
#include "ZemObject.h"

// Holds one user's id on top of the session object base. ATL_NO_VTABLE leaves the vtable pointer
// unset during construction, so no constructor here may call a virtual method.
class ATL_NO_VTABLE CZemUser : public ZemObject<IZemUser>
{
public:
    // QueryInterface refuses an interface that is not listed here, even when the class implements
    // its methods.
    BEGIN_COM_MAP(CZemUser)
        COM_INTERFACE_ENTRY(IZemUser)
        COM_INTERFACE_ENTRY(IZemPrincipal)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, long userId, IZemUser **out);

    STDMETHOD(PrincipalId)(long *plId) override;
    STDMETHOD(PrincipalName)(BSTR *pbsName) override;
    STDMETHOD(UserId)(long *plId) override;
    STDMETHOD(SendMessageTo)(BSTR bsSubject, BSTR bsMessage) override;
    STDMETHOD(ReadMessage)(long lIndex, BSTR *pbsFrom, BSTR *pbsSubject, BSTR *pbsMessage) override;

private:
    long mId = 0;
};

// A group, built like the user object above and bound by the same rule for constructors.
class ATL_NO_VTABLE CZemGroup : public ZemObject<IZemGroup>
{
public:
    BEGIN_COM_MAP(CZemGroup)
        COM_INTERFACE_ENTRY(IZemGroup)
        COM_INTERFACE_ENTRY(IZemPrincipal)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, long groupId, IZemGroup **out);

    STDMETHOD(PrincipalId)(long *plId) override;
    STDMETHOD(PrincipalName)(BSTR *pbsName) override;
    STDMETHOD(GroupId)(long *plId) override;
    // Takes flags, which the user's SendMessageTo does not, so the two calls are not
    // interchangeable.
    STDMETHOD(SendMessageTo)(BSTR bsSubject, BSTR bsMessage, long lFlags) override;
    STDMETHOD(IsMember)(long lUserId, VARIANT_BOOL *pbMember) override;

private:
    long mId = 0;
};
