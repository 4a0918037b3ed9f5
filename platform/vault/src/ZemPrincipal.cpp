/*
 * Serves users and groups of the vault as COM objects that hold only an id and the session. Nearly
 * every operation looks its principal up again through WithPrincipal, so a rename or deletion
 * shows at the next call; only the id is answered without the store. Messages to a user or group
 * are appended to the one list state.messages, addressed by user id, and ReadMessage picks a
 * user's own out of that list by position.
 */
#include "ZemPrincipal.h"
#include <algorithm>

namespace {

// The principal in the current state, when it still exists and is of the right kind.
template <class F>
HRESULT WithPrincipal(VaultSession &session, long id, bool group, bool write, F &&body)
{
    auto run = [&](VaultState &state) {
        auto it = state.principals.find(id);
        // Users and groups share one map, so an id of the other kind is refused just like a
        // missing one.
        if (it == state.principals.end() || it->second.group != group)
            return group ? E_ZEM_GROUP_NOT_FOUND : E_ZEM_INVALID_USER_NAME;
        return body(state, it->second);
    };
    if (write)
        return session.Store().Write(run);
    // The cast lets both paths share run. A body passed with write set to false must therefore not
    // change the state, although its parameter would allow it.
    return session.Store().Read([&](const VaultState &state) { return run(const_cast<VaultState &>(state)); });
}

HRESULT Deliver(VaultState &state, long toUser, const std::wstring &from, BSTR subject, BSTR message)
{
    state.messages.push_back(VaultMessage{toUser, from, TextOf(subject), TextOf(message)});
    return S_OK;
}

} // namespace

HRESULT CZemUser::Make(const std::shared_ptr<VaultSession> &session, long userId, IZemUser **out)
{
    return MakeZemObject<CZemUser>(session, out, [&](CZemUser &u) {
        u.mId = userId;
        return S_OK;
    });
}

STDMETHODIMP CZemUser::PrincipalId(long *plId)
{
    // Goes through UserId, so the session gets the operation name UserId for this call as well.
    return UserId(plId);
}

STDMETHODIMP CZemUser::PrincipalName(BSTR *pbsName)
{
    return Call(L"PrincipalName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : WithPrincipal(*mSession, mId, false, false, [&](VaultState &, VaultPrincipal &p) {
            return CopyText(p.name, pbsName);
        });
    });
}

STDMETHODIMP CZemUser::UserId(long *plId)
{
    return Answer(L"UserId", plId, mId);
}

STDMETHODIMP CZemUser::SendMessageTo(BSTR bsSubject, BSTR bsMessage)
{
    return Call(L"SendMessageTo", [&] {
        return WithPrincipal(*mSession, mId, false, true, [&](VaultState &state, VaultPrincipal &p) {
            // The sender is the user of the session, not this object; the name is stored as text,
            // so a later rename leaves sent messages as they were.
            return Deliver(state, p.id, VaultRules::PrincipalName(state, mSession->UserId()), bsSubject, bsMessage);
        });
    });
}

STDMETHODIMP CZemUser::ReadMessage(long lIndex, BSTR *pbsFrom, BSTR *pbsSubject, BSTR *pbsMessage)
{
    return Call(L"ReadMessage", [&] {
        HRESULT hr = ClearOut(pbsFrom);
        if (SUCCEEDED(hr))
            hr = ClearOut(pbsSubject);
        if (SUCCEEDED(hr))
            hr = ClearOut(pbsMessage);
        if (SUCCEEDED(hr) && lIndex < 0)
            hr = E_INVALIDARG;
        return FAILED(hr) ? hr : WithPrincipal(*mSession, mId, false, false, [&](VaultState &state, VaultPrincipal &) {
            long index = 0;
            for (const VaultMessage &m : state.messages) {
                // The order of the tests matters: index advances only for messages to this user.
                // With messages to users 7, 9 and 7, user 7 and lIndex 1, the first raises index
                // to 1, the second is skipped uncounted and the third is returned.
                if (m.toUser != mId || index++ != lIndex)
                    continue;
                HRESULT hr = CopyText(m.from, pbsFrom);
                if (SUCCEEDED(hr))
                    hr = CopyText(m.subject, pbsSubject);
                if (SUCCEEDED(hr))
                    hr = CopyText(m.text, pbsMessage);
                return hr;
            }
            // An index past the last message is no error: the three texts stay null, so a caller
            // can count up from 0 until S_FALSE.
            return S_FALSE;
        });
    });
}

HRESULT CZemGroup::Make(const std::shared_ptr<VaultSession> &session, long groupId, IZemGroup **out)
{
    return MakeZemObject<CZemGroup>(session, out, [&](CZemGroup &g) {
        g.mId = groupId;
        return S_OK;
    });
}

STDMETHODIMP CZemGroup::PrincipalId(long *plId)
{
    return GroupId(plId);
}

STDMETHODIMP CZemGroup::PrincipalName(BSTR *pbsName)
{
    return Call(L"PrincipalName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : WithPrincipal(*mSession, mId, true, false, [&](VaultState &, VaultPrincipal &p) {
            return CopyText(p.name, pbsName);
        });
    });
}

STDMETHODIMP CZemGroup::GroupId(long *plId)
{
    return Answer(L"GroupId", plId, mId);
}

STDMETHODIMP CZemGroup::SendMessageTo(BSTR bsSubject, BSTR bsMessage, long)
{
    return Call(L"SendMessageTo", [&] {
        return WithPrincipal(*mSession, mId, true, true, [&](VaultState &state, VaultPrincipal &g) {
            std::wstring from = VaultRules::PrincipalName(state, mSession->UserId());
            // Each entry in members gets a message of its own, and the group itself is not
            // recorded as the recipient. An empty group sends nothing and still succeeds.
            for (long member : g.members)
                Deliver(state, member, from, bsSubject, bsMessage);
            return S_OK;
        });
    });
}

STDMETHODIMP CZemGroup::IsMember(long lUserId, VARIANT_BOOL *pbMember)
{
    return Call(L"IsMember", [&] {
        HRESULT hr = ClearOut(pbMember);
        return FAILED(hr) ? hr : WithPrincipal(*mSession, mId, true, false, [&](VaultState &, VaultPrincipal &g) {
            bool member = std::find(g.members.begin(), g.members.end(), lUserId) != g.members.end();
            *pbMember = member ? VARIANT_TRUE : VARIANT_FALSE;
            // The result is given twice, as the flag and as S_OK or S_FALSE, so SUCCEEDED alone
            // does not tell membership. An unknown user id simply counts as no member.
            return member ? S_OK : S_FALSE;
        });
    });
}
