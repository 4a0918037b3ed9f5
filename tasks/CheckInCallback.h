#pragma once
// The callback of the outputs' batch check-in: fixed answers, no state but its reference count.
#include <RefObj.h>
#include <ZemVault.h>

class CheckInCallback : public RefObj, public IZemUnlockOpCallback
{
public:
    // IUnknown
    STDMETHOD(QueryInterface)(REFIID iid, void **object) override;
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(RefObj::AddRef()); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(RefObj::Release()); }

    // IZemUnlockOpCallback
    STDMETHOD(UnlockOpNotifyA)(long) override { return S_OK; }
    STDMETHOD(UnlockOpNotifyB)(long) override { return S_OK; }
    STDMETHOD(UnlockOpNotifyC)(long) override { return S_OK; }
    STDMETHOD(UnlockOpNotifyD)(long) override { return S_OK; }
    // 0 (go on) to codes 3 and 5, -1 (leave the file) to every other code.
    STDMETHOD(UnlockOpMessage)(long code, long, long, BSTR, HRESULT, long *answer) override;
};
