#pragma once
// Pages need a task set-up object of the stand-in vault and a window to live in, as the vault's
// task dialog gives them.
#include "VaultFixture.h"
#include <afxwin.h>
#include <comdef.h>
#include "dialog_script.h"

class PageTest : public VaultTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    CWnd *Host() { return CWnd::FromHandle(mHost); }
    // The stored value, VT_EMPTY when the task holds none.
    _variant_t Stored(const wchar_t *name);
    void Store(const wchar_t *name, const _variant_t &value);

    CComPtr<IZemTaskSetup> mSetup;
    HWND mHost = nullptr;
};

// Matches a stored VARIANT by type and value.
testing::AssertionResult IsVariant(const _variant_t &actual, VARTYPE vt, const _variant_t &expected);
