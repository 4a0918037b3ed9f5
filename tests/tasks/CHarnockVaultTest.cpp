// The add-in object handed commands whose vault object is the stand-in vault's own.
#include "VaultFixture.h"
#include <CHarnock.h>

namespace
{
using CHarnockVaultTest = VaultTest;
}

TEST_F(CHarnockVaultTest, TakesTheVaultOfTheCommandRecord)
{
    CComPtr<IZemAddIn5> addIn;
    ASSERT_EQ(S_OK, CComObject<CHarnock>::_CreatorClass::CreateInstance(nullptr, IID_IZemAddIn5,
                                                                         reinterpret_cast<void **>(&addIn)));
    ASSERT_EQ(S_OK, mTesting->ClearCallLog());
    for (long kind : {1L, 43L})
    {
        ZemCmd command{};
        command.mlCmdKind = kind;
        command.mpoVault = mVault;
        SAFEARRAY *items = nullptr;
        EXPECT_EQ(kind == 1 ? S_OK : E_POINTER, addIn->HandleVaultCommand(&command, &items)) << kind;
    }
    // Nothing is asked of the vault yet.
    SAFEARRAY *calls = nullptr;
    ASSERT_EQ(S_OK, mTesting->ReadCallLog(&calls));
    LONG upper = -1;
    SafeArrayGetUBound(calls, 1, &upper);
    EXPECT_EQ(-1, upper);
    SafeArrayDestroy(calls);
}
