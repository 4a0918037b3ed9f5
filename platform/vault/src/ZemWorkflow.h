// Workflows of the vault with their states and transitions.
#pragma once
#include "ZemObject.h"

// Three light COM objects that stand for entries of the vault's store: each holds an id beside the
// session inherited from its base and reads the rest when asked. A workflow hands out its states
// and transitions through walks, and states also by name. None of them has a class factory here,
// so a client cannot create one directly; code that holds a session calls Make.
class ATL_NO_VTABLE CZemState : public ZemObject<IZemState>
{
public:
    BEGIN_COM_MAP(CZemState)
        COM_INTERFACE_ENTRY(IZemState)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, long stateId, IZemState **out);

    STDMETHOD(StateId)(long *plId) override;
    STDMETHOD(StateWorkflowId)(long *plId) override;
    STDMETHOD(StateFlags)(long *plFlags) override;
    STDMETHOD(StateName)(BSTR *pbsName) override;

private:
    // Set by Make before the object is used; 0 stands for no state.
    long mId = 0;
};

class ATL_NO_VTABLE CZemTransition : public ZemObject<IZemTransition>
{
public:
    BEGIN_COM_MAP(CZemTransition)
        COM_INTERFACE_ENTRY(IZemTransition)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, long transitionId, IZemTransition **out);

    STDMETHOD(TransitionId)(long *plId) override;
    STDMETHOD(TransitionSourceStateId)(long *plId) override;
    STDMETHOD(TransitionTargetStateId)(long *plId) override;
    STDMETHOD(TransitionName)(BSTR *pbsName) override;

private:
    // The template's body is in the .cpp file, so only code there can call it.
    template <class F>
    HRESULT ReadTransition(F &&body);
    long mId = 0;
};

class ATL_NO_VTABLE CZemWorkflow : public ZemObject<IZemWorkflow>
{
public:
    BEGIN_COM_MAP(CZemWorkflow)
        COM_INTERFACE_ENTRY(IZemWorkflow)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, long workflowId, IZemWorkflow **out);

    STDMETHOD(WorkflowId)(long *plId) override;
    STDMETHOD(InitialStateId)(long *plId) override;
    STDMETHOD(WorkflowDescription)(BSTR *pbsText) override;
    STDMETHOD(WorkflowName)(BSTR *pbsName) override;
    STDMETHOD(FirstTransitionPosition)(IZemPosition **ppoPos) override;
    STDMETHOD(NextTransition)(IZemPosition *poPos, IZemTransition **ppoTransition) override;
    STDMETHOD(FindState)(VARIANT vName, IZemState **ppoState) override;
    STDMETHOD(FirstStatePosition)(IZemPosition **ppoPos) override;
    STDMETHOD(NextState)(IZemPosition *poPos, IZemState **ppoState) override;

private:
    // Also defined in the .cpp file; it turns an unknown mId into E_ZEM_INVALID_WORKFLOW_ID before
    // the body runs.
    template <class F>
    HRESULT ReadWorkflow(F &&body);
    long mId = 0;
};
