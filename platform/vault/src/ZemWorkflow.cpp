/*
 * Answers questions about workflows, states and transitions from the vault's store. The objects
 * keep only an id and the session, so names, links and the initial state are looked up anew on
 * each call, and an id that has left the store gives the error code of its kind. Each interface
 * method runs inside Call or Answer under its own name. For a walk, a First... method gathers
 * matching ids into a position, and the Next... method takes one id from it and wraps it in an
 * object.
 */
#include "ZemWorkflow.h"
#include "ZemPosition.h"

namespace {

// States and transitions share one item type but live in separate maps, so the flag picks both the
// map and the error code: id 7 with transition false finds state 7 even if there is also a
// transition 7. The body gets a reference into the store and should copy out what it needs before
// it returns.
template <class F>
HRESULT ReadItem(VaultSession &session, long id, bool transition, F &&body)
{
    return session.Store().Read([&](const VaultState &state) {
        const auto &items = transition ? state.transitions : state.states;
        auto it = items.find(id);
        if (it == items.end())
            return transition ? E_ZEM_INVALID_WORKFLOW_TRANSITION_ID : E_ZEM_INVALID_WORKFLOW_STATE_ID;
        return body(it->second);
    });
}

} // namespace

// The id is not looked up here. For an unknown id StateId still answers, while StateName returns
// E_ZEM_INVALID_WORKFLOW_STATE_ID.
HRESULT CZemState::Make(const std::shared_ptr<VaultSession> &session, long stateId, IZemState **out)
{
    return MakeZemObject<CZemState>(session, out, [&](CZemState &s) {
        s.mId = stateId;
        return S_OK;
    });
}

STDMETHODIMP CZemState::StateId(long *plId)
{
    return Answer(L"StateId", plId, mId);
}

// The lambda writes through plId only after ClearOut has succeeded, so a pointer that ClearOut
// refuses is not dereferenced. The other readers below follow the same order.
STDMETHODIMP CZemState::StateWorkflowId(long *plId)
{
    return Call(L"StateWorkflowId", [&] {
        HRESULT hr = ClearOut(plId);
        return FAILED(hr) ? hr : ReadItem(*mSession, mId, false, [&](const VaultWorkflowItem &s) {
            *plId = s.workflowId;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemState::StateFlags(long *plFlags)
{
    return Call(L"StateFlags", [&] { return ClearOut(plFlags); });
}

STDMETHODIMP CZemState::StateName(BSTR *pbsName)
{
    return Call(L"StateName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : ReadItem(*mSession, mId, false, [&](const VaultWorkflowItem &s) {
            return CopyText(s.name, pbsName);
        });
    });
}

HRESULT CZemTransition::Make(const std::shared_ptr<VaultSession> &session, long transitionId, IZemTransition **out)
{
    return MakeZemObject<CZemTransition>(session, out, [&](CZemTransition &t) {
        t.mId = transitionId;
        return S_OK;
    });
}

// Fixes the flag so that transition ids are searched only among transitions.
template <class F>
HRESULT CZemTransition::ReadTransition(F &&body)
{
    return ReadItem(*mSession, mId, true, body);
}

STDMETHODIMP CZemTransition::TransitionId(long *plId)
{
    return Answer(L"TransitionId", plId, mId);
}

STDMETHODIMP CZemTransition::TransitionSourceStateId(long *plId)
{
    return Call(L"TransitionSourceStateId", [&] {
        HRESULT hr = ClearOut(plId);
        return FAILED(hr) ? hr : ReadTransition([&](const VaultWorkflowItem &t) {
            *plId = t.from;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTransition::TransitionTargetStateId(long *plId)
{
    return Call(L"TransitionTargetStateId", [&] {
        HRESULT hr = ClearOut(plId);
        return FAILED(hr) ? hr : ReadTransition([&](const VaultWorkflowItem &t) {
            *plId = t.to;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTransition::TransitionName(BSTR *pbsName)
{
    return Call(L"TransitionName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : ReadTransition([&](const VaultWorkflowItem &t) { return CopyText(t.name, pbsName); });
    });
}

HRESULT CZemWorkflow::Make(const std::shared_ptr<VaultSession> &session, long workflowId, IZemWorkflow **out)
{
    return MakeZemObject<CZemWorkflow>(session, out, [&](CZemWorkflow &w) {
        w.mId = workflowId;
        return S_OK;
    });
}

// The body receives the whole state besides the workflow, because states and transitions sit in
// vault-wide maps and not inside their workflow; FindState depends on this.
template <class F>
HRESULT CZemWorkflow::ReadWorkflow(F &&body)
{
    return mSession->Store().Read([&](const VaultState &state) {
        auto it = state.workflows.find(mId);
        return it == state.workflows.end() ? E_ZEM_INVALID_WORKFLOW_ID : body(state, it->second);
    });
}

STDMETHODIMP CZemWorkflow::WorkflowId(long *plId)
{
    return Answer(L"WorkflowId", plId, mId);
}

STDMETHODIMP CZemWorkflow::InitialStateId(long *plId)
{
    return Call(L"InitialStateId", [&] {
        HRESULT hr = ClearOut(plId);
        return FAILED(hr) ? hr : ReadWorkflow([&](const VaultState &, const VaultWorkflow &w) {
            *plId = w.initialState;
            return S_OK;
        });
    });
}

// Answers an empty text without reading the store, so unlike WorkflowName it does not report a
// missing workflow.
STDMETHODIMP CZemWorkflow::WorkflowDescription(BSTR *pbsText)
{
    return Call(L"WorkflowDescription", [&] {
        HRESULT hr = ClearOut(pbsText);
        return FAILED(hr) ? hr : CopyText(std::wstring(), pbsText);
    });
}

STDMETHODIMP CZemWorkflow::WorkflowName(BSTR *pbsName)
{
    return Call(L"WorkflowName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : ReadWorkflow([&](const VaultState &, const VaultWorkflow &w) {
            return CopyText(w.name, pbsName);
        });
    });
}

// Filters the vault-wide map by workflow id. The check at the end separates two cases: a known
// workflow without transitions gives a successful, empty walk, while an unknown one gives
// E_ZEM_INVALID_WORKFLOW_ID.
STDMETHODIMP CZemWorkflow::FirstTransitionPosition(IZemPosition **ppoPos)
{
    return Call(L"FirstTransitionPosition", [&] {
        return MakeWalk(mSession, WalkKind::Transitions, ppoPos, [&](const VaultState &state, std::vector<long> &ids) {
            for (const auto &[id, item] : state.transitions)
                if (item.workflowId == mId)
                    ids.push_back(id);
            return state.workflows.count(mId) ? S_OK : E_ZEM_INVALID_WORKFLOW_ID;
        });
    });
}

// The walk kind has to be the one given to MakeWalk. This workflow's own id is not passed on, so
// the position alone decides which transitions come out. Make does not look the id up, so a
// transition removed since the walk began shows itself only when the new object is read.
STDMETHODIMP CZemWorkflow::NextTransition(IZemPosition *poPos, IZemTransition **ppoTransition)
{
    return Call(L"NextTransition", [&] {
        return TakeNext(poPos, WalkKind::Transitions, ppoTransition, [&](long id, IZemTransition **out) { return CZemTransition::Make(mSession, id, out); });
    });
}

// Compares names exactly, including case. The loop does not stop at a match, so with duplicates
// the last one visited wins: if the map yields state 4 and then state 9 under the same name, the
// answer is 9.
STDMETHODIMP CZemWorkflow::FindState(VARIANT vName, IZemState **ppoState)
{
    return Call(L"FindState", [&] {
        HRESULT hr = ClearOut(ppoState);
        std::wstring name;
        if (SUCCEEDED(hr))
            hr = NameOf(vName, name);
        // Zero means no match, so this relies on state ids being nonzero.
        long found = 0;
        if (SUCCEEDED(hr))
            hr = ReadWorkflow([&](const VaultState &state, const VaultWorkflow &) {
                for (const auto &[id, s] : state.states)
                    if (s.workflowId == mId && s.name == name)
                        found = id;
                return S_OK;
            });
        // An earlier failure, such as an unknown workflow, takes precedence over
        // E_ZEM_STATE_NOT_FOUND. The state object is made only after the read of the store has
        // ended.
        return FAILED(hr) || !found ? (FAILED(hr) ? hr : E_ZEM_STATE_NOT_FOUND) : CZemState::Make(mSession, found, ppoState);
    });
}

STDMETHODIMP CZemWorkflow::FirstStatePosition(IZemPosition **ppoPos)
{
    return Call(L"FirstStatePosition", [&] {
        return MakeWalk(mSession, WalkKind::States, ppoPos, [&](const VaultState &state, std::vector<long> &ids) {
            for (const auto &[id, item] : state.states)
                if (item.workflowId == mId)
                    ids.push_back(id);
            return state.workflows.count(mId) ? S_OK : E_ZEM_INVALID_WORKFLOW_ID;
        });
    });
}

// Takes positions made by FirstStatePosition; the kind tells them apart from those of a transition
// walk.
STDMETHODIMP CZemWorkflow::NextState(IZemPosition *poPos, IZemState **ppoState)
{
    return Call(L"NextState", [&] {
        return TakeNext(poPos, WalkKind::States, ppoState, [&](long id, IZemState **out) { return CZemState::Make(mSession, id, out); });
    });
}
