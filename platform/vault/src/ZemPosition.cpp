/*
 * Walks over ids or names that are fixed when the position is made. A position is in gLive from
 * its construction to its final release, and From searches that set under gLiveLock to turn a
 * caller's interface pointer back into the object. CZemStringList walks its own names this way:
 * FirstNamePosition makes the position and NextName advances it until S_FALSE.
 */
#include "ZemPosition.h"
#include <mutex>
#include <set>

namespace {

// The positions alive in this process: a position handed back by a caller is used only when it
// is one of them, so that a foreign object is refused instead of misread.
std::mutex gLiveLock;
std::set<const CZemPosition *> gLive;

} // namespace

HRESULT CZemPosition::FinalConstruct()
{
    std::lock_guard<std::mutex> guard(gLiveLock);
    gLive.insert(this);
    return S_OK;
}

void CZemPosition::FinalRelease()
{
    std::lock_guard<std::mutex> guard(gLiveLock);
    gLive.erase(this);
}

CZemPosition *CZemPosition::From(IZemPosition *position, WalkKind kind)
{
    std::lock_guard<std::mutex> guard(gLiveLock);
    for (const CZemPosition *live : gLive) {
        auto *candidate = const_cast<CZemPosition *>(live);
        // Only addresses are compared and nothing is called through position, so null or a foreign
        // pointer just finds no match. The result carries no added reference; the caller's own
        // must keep it alive.
        if (static_cast<IZemPosition *>(candidate) == position && candidate->mKind == kind)
            return candidate;
    }
    return nullptr;
}

HRESULT CZemPosition::Make(const std::shared_ptr<VaultSession> &session, WalkKind kind, std::vector<long> ids,
                           IZemPosition **out)
{
    return MakeZemObject<CZemPosition>(session, out, [&](CZemPosition &p) {
        p.mKind = kind;
        // The count is taken before the move, which may leave ids empty. With no ids it is 0 and
        // the position starts at its end.
        p.mCount = ids.size();
        p.mIds = std::move(ids);
        return S_OK;
    });
}

HRESULT CZemPosition::MakeNames(const std::shared_ptr<VaultSession> &session, std::vector<std::wstring> names,
                                IZemPosition **out)
{
    return MakeZemObject<CZemPosition>(session, out, [&](CZemPosition &p) {
        p.mKind = WalkKind::Names;
        p.mCount = names.size();
        p.mNames = std::move(names);
        return S_OK;
    });
}

STDMETHODIMP CZemPosition::PositionIsNull(VARIANT_BOOL *pbIsNull)
{
    // No session check: a position outlives nothing it needs.
    if (pbIsNull)
        *pbIsNull = AtEnd() ? VARIANT_TRUE : VARIANT_FALSE;
    // The HRESULT carries the answer too, so pbIsNull may be null.
    return AtEnd() ? S_OK : S_FALSE;
}

STDMETHODIMP CZemStringList::NameCount(long *plCount)
{
    return Call(L"NameCount", [&] {
        HRESULT hr = ClearOut(plCount);
        if (SUCCEEDED(hr))
            *plCount = static_cast<long>(names.size());
        return hr;
    });
}

STDMETHODIMP CZemStringList::AddName(BSTR bsName)
{
    return Call(L"AddName", [&] {
        names.push_back(TextOf(bsName));
        return S_OK;
    });
}

STDMETHODIMP CZemStringList::RemoveAllNames()
{
    return Call(L"RemoveAllNames", [&] {
        names.clear();
        return S_OK;
    });
}

STDMETHODIMP CZemStringList::FirstNamePosition(IZemPosition **ppoPos)
{
    return Call(L"FirstNamePosition", [&] {
        HRESULT hr = ClearOut(ppoPos);
        // MakeNames takes the names by value, so a later AddName or RemoveAllNames does not change
        // a walk already begun.
        return FAILED(hr) ? hr : CZemPosition::MakeNames(mSession, names, ppoPos);
    });
}

STDMETHODIMP CZemStringList::NextName(IZemPosition *poPos, BSTR *pbsName)
{
    return Call(L"NextName", [&] {
        HRESULT hr = ClearOut(pbsName);
        if (FAILED(hr))
            return hr;
        CZemPosition *position = CZemPosition::From(poPos, WalkKind::Names);
        if (!position)
            return E_INVALIDARG;
        if (position->AtEnd())
            return S_FALSE;
        // Take returns the index and moves on: with two names it gives 0, then 1, and the third
        // call ends above with S_FALSE.
        return CopyText(position->NameAt(position->Take()), pbsName);
    });
}
