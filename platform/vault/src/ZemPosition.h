// A position of a walk over the vault's items, and the list of texts that is walked the same way.
#pragma once
#include "ZemObject.h"
#include <vector>

enum class WalkKind { Files, Folders, Users, Groups, Variables, Workflows, States, Transitions, Names };

class ATL_NO_VTABLE CZemPosition : public ZemObject<IZemPosition>
{
public:
    BEGIN_COM_MAP(CZemPosition)
        COM_INTERFACE_ENTRY(IZemPosition)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // The position object behind an interface, when it is one of ours of that kind.
    static CZemPosition *From(IZemPosition *position, WalkKind kind);
    // Makes a position over ids (or names) in the session.
    static HRESULT Make(const std::shared_ptr<VaultSession> &session, WalkKind kind, std::vector<long> ids,
                        IZemPosition **out);
    static HRESULT MakeNames(const std::shared_ptr<VaultSession> &session, std::vector<std::wstring> names,
                             IZemPosition **out);

    bool AtEnd() const { return mNext >= mCount; }
    // The next id (or name index) and the move past it.
    size_t Take() { return mNext++; }
    long IdAt(size_t index) const { return mIds[index]; }
    const std::wstring &NameAt(size_t index) const { return mNames[index]; }

    STDMETHOD(PositionIsNull)(VARIANT_BOOL *pbIsNull) override;

private:
    WalkKind mKind = WalkKind::Files;
    std::vector<long> mIds;
    std::vector<std::wstring> mNames;
    size_t mNext = 0;
    size_t mCount = 0;
};

// Makes a position over the ids that collect (state, ids) picks from the current state.
template <class Collect>
HRESULT MakeWalk(const std::shared_ptr<VaultSession> &session, WalkKind kind, IZemPosition **out, Collect &&collect)
{
    HRESULT hr = ClearOut(out);
    std::vector<long> ids;
    if (SUCCEEDED(hr))
        hr = session->Store().Read([&](const VaultState &state) { return collect(state, ids); });
    return FAILED(hr) ? hr : CZemPosition::Make(session, kind, ids, out);
}

// Takes the next item of a walk and moves the position on: make (id, out) makes its object.
// S_FALSE (and null) at the end; E_INVALIDARG for a position of another walk.
template <class Out, class Make>
HRESULT TakeNext(IZemPosition *position, WalkKind kind, Out **out, Make &&make)
{
    HRESULT hr = ClearOut(out);
    CZemPosition *walk = CZemPosition::From(position, kind);
    if (SUCCEEDED(hr) && !walk)
        hr = E_INVALIDARG;
    if (FAILED(hr) || walk->AtEnd())
        return FAILED(hr) ? hr : S_FALSE;
    return make(walk->IdAt(walk->Take()), out);
}

class ATL_NO_VTABLE CZemStringList : public ZemObject<IZemStringList>
{
public:
    BEGIN_COM_MAP(CZemStringList)
        COM_INTERFACE_ENTRY(IZemStringList)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    std::vector<std::wstring> names;

    STDMETHOD(NameCount)(long *plCount) override;
    STDMETHOD(AddName)(BSTR bsName) override;
    STDMETHOD(RemoveAllNames)() override;
    STDMETHOD(FirstNamePosition)(IZemPosition **ppoPos) override;
    STDMETHOD(NextName)(IZemPosition *poPos, BSTR *pbsName) override;
};
