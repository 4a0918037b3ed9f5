/*
 * Gives the page tests a vault, a visible host window to create pages on, and short helpers for
 * variables, task setups and their values. The vault is set up before the host and taken down
 * after it.
 */
#include "SetupPagesFixture.h"

void SetupPagesTest::SetUp()
{
    VaultTest::SetUp();
    // Registers the rich edit window class, without which a dialog template holding such a control
    // can't be created.
    LoadLibraryW(L"riched20.dll");
    ASSERT_TRUE(mHost.CreateEx(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 600), nullptr, 0));
}

void SetupPagesTest::TearDown()
{
    mHost.DestroyWindow();
    VaultTest::TearDown();
}

void SetupPagesTest::Variables(const std::vector<std::wstring> &names)
{
    for (const std::wstring &name : names)
        ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(name.c_str()), CardVar_Text, 0, &mVariableIds[name]));
}

CComPtr<IZemTaskSetup> SetupPagesTest::Setup(const std::wstring &name)
{
    CComPtr<IZemTaskSetup> setup;
    EXPECT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(name.c_str()), VARIANT_TRUE, &setup));
    return setup;
}

CComVariant SetupPagesTest::Value(IZemTaskSetup *setup, const wchar_t *name)
{
    CComVariant value;
    EXPECT_EQ(S_OK, setup->ReadSetupValue(CComBSTR(name), &value)) << name;
    return value;
}

// Returns as soon as the queue is empty, without waiting for later messages.
void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
