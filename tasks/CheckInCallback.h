#pragma once
// The callback of the outputs' batch check-in: fixed answers, and the files the vault told
// checked in, one by one, so that a batch that fails for one file tells which others went in.
#include <RefObj.h>
#include <ZemVault.h>
#include <set>

class CheckInCallback : public RefObj, public IZemUnlockOpCallback
{
public:
    // IUnknown
    STDMETHOD(QueryInterface)(REFIID iid, void **object) override;
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(RefObj::AddRef()); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(RefObj::Release()); }

    // IZemUnlockOpCallback
    STDMETHOD(UnlockOpNotifyA)(long) override { return S_OK; }
    STDMETHOD(UnlockOpNotifyB)(long fileId) override { return mlCheckedIn(fileId); }
    STDMETHOD(UnlockOpNotifyC)(long fileId) override { return mlCheckedIn(fileId); }
    STDMETHOD(UnlockOpNotifyD)(long) override { return S_OK; }
    // 0 (go on) to codes 3 and 5, -1 (leave the file) to every other code.
    STDMETHOD(UnlockOpMessage)(long code, long, long, BSTR, HRESULT, long *answer) override;

    // Whether the vault told the file checked in (with a new version, or released unchanged).
    bool mbIsCheckedIn(long fileId) const { return m_checkedIn.count(fileId) != 0; }

private:
    HRESULT mlCheckedIn(long fileId)
    {
        m_checkedIn.insert(fileId);
        return S_OK;
    }
    std::set<long> m_checkedIn;
};
