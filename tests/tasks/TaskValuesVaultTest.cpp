// Task values against the stand-in vault's own task set-up objects and task instances.
#include "VaultFixture.h"
#include <CHarnock.h>
#include <TaskValues.h>
#include <comdef.h>

namespace
{
// Each test gets the vault from the base class and works with the set-up objects and instances
// that this vault hands out.
class TaskValuesVaultTest : public VaultTest
{
protected:
    // A failed open is recorded by EXPECT_EQ but does not stop the test, and the pointer can then
    // come back null, so callers check it with ASSERT_TRUE before use.
    CComPtr<IZemTaskSetup> newTask(const wchar_t *name)
    {
        CComPtr<IZemTaskSetup> setup;
        EXPECT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(name), VARIANT_TRUE, &setup));
        return setup;
    }

    // The flag has to match the kind of object passed: false with a set-up, true with an instance.
    unsigned long loadedType(IUnknown *task, bool fromInstance)
    {
        CComObject<CHarnock> *addIn = nullptr;
        EXPECT_EQ(S_OK, CComObject<CHarnock>::CreateInstance(&addIn));
        // CreateInstance hands out the object with a reference count of zero; holder takes the
        // first reference, which keeps the add-in alive during the load and lets it go on return.
        CComPtr<IUnknown> holder(addIn->GetUnknown());
        unsigned long type = 0;
        EXPECT_EQ(S_OK, addIn->mlLoadTaskType(task, fromInstance, &type));
        return type;
    }
};
} // namespace

TEST_F(TaskValuesVaultTest, SetupValuesAreCopiedIntoALaunchedInstance)
{
    CComPtr<IZemTaskSetup> setup = newTask(L"Convert to PDF");
    ASSERT_TRUE(setup);
    gvSetTaskValue(setup, L"__type", _variant_t(1L));
    gvSetTaskValue(setup, L"OutputPath", _variant_t(L"<Folder>\\PDF\\"));

    _variant_t value;
    ASSERT_TRUE(gbGetTaskValue(setup, L"OutputPath", &value));
    ASSERT_EQ(VT_BSTR, value.vt);
    EXPECT_STREQ(L"<Folder>\\PDF\\", value.bstrVal);
    // value still holds the path of the read before, so VT_EMPTY shows that a miss clears the
    // caller's variant as well as returning false.
    EXPECT_FALSE(gbGetTaskValue(setup, L"MapFilePath", &value));
    EXPECT_EQ(VT_EMPTY, value.vt);
    EXPECT_EQ(1u, loadedType(setup, false));

    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert to PDF"), &instance));
    ASSERT_TRUE(gbGetTaskValue(instance, L"__type", &value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(1, value.lVal);
    EXPECT_EQ(1u, loadedType(instance, true));

    // What the launch writes stays with the instance.
    gvSetTaskValue(instance, L"__selection_list", _variant_t(L"<files/>"));
    ASSERT_TRUE(gbGetTaskValue(instance, L"__selection_list", &value));
    EXPECT_STREQ(L"<files/>", value.bstrVal);
    EXPECT_FALSE(gbGetTaskValue(setup, L"__selection_list", &value));
}

TEST_F(TaskValuesVaultTest, ATaskWithoutTypeIsGeneralAndATextTypeIsConverted)
{
    CComPtr<IZemTaskSetup> setup = newTask(L"Run macro");
    ASSERT_TRUE(setup);
    // No __type was written, and the load answers 3 instead of failing.
    EXPECT_EQ(3u, loadedType(setup, false));
    gvSetTaskValue(setup, L"__type", _variant_t(L"2"));
    EXPECT_EQ(2u, loadedType(setup, false));
}

TEST_F(TaskValuesVaultTest, AFailedVaultReadIsThrownWithItsHResult)
{
    CComPtr<IZemTaskSetup> setup = newTask(L"Print");
    ASSERT_TRUE(setup);
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"ReadSetupValue"), E_ZEM_PERMISSION_DENIED, 1));

    _variant_t value;
    try
    {
        gbGetTaskValue(setup, L"__type", &value);
        // Reached when the read returns normally; without it a swallowed error would let the test
        // pass.
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const _com_error &error)
    {
        EXPECT_EQ(E_ZEM_PERMISSION_DENIED, error.Error());
    }
}
