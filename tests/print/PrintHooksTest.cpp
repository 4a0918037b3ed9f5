// The add-in's hooks for a print task: the launch shows the print dialog or accepts it unseen as
// "__printer_showprintdlg" says, and a print page that refuses a value keeps the set-up open on it.
#include <CHarnock.h>
#include "HookCommand.h"
#include "PrintFixture.h"
#include "SafeArr.h"
#include "VaultRecords.h"
#include "dialog_script.h"
#include "print_resource.h"
#include "ui_driver.h"
#include <gtest/gtest.h>

// Calls the add-in's hooks directly on an object made by its ATL creator class, so the add-in
// needs no registration. Each test gets a new one.
class PrintHooksTest : public PrintTest
{
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        ASSERT_EQ(S_OK, CComObject<CHarnock>::_CreatorClass::CreateInstance(nullptr, IID_IZemAddIn5,
                                                                             reinterpret_cast<void **>(&mAddIn)));
    }

    // The add-in is released while the vault it was called with is still there.
    void TearDown() override
    {
        mAddIn.Release();
        PrintTest::TearDown();
    }

    // The command record as the hook left it; its button text is the caller's to free.
    ZemCmd Hook(long kind, IUnknown *extra, const wchar_t *button = nullptr, SAFEARRAY **items = nullptr)
    {
        // The items travel by address, so the hook can put another array in their place; the
        // caller destroys whatever the pointer holds afterwards.
        ZemCmd command;
        EXPECT_EQ(S_OK, glSendHook(mAddIn, mVault, Host()->GetSafeHwnd(), kind, extra, button, items, command));
        return command;
    }

    // Finds a page among those that the set-up hook published in the set-up object, so that hook
    // has to run first. The window handle is stored as a long and widened with its sign through
    // LONG_PTR. The result is null when nothing was published or no caption matches.
    HWND PublishedPage(IZemTaskSetup *setup, const wchar_t *caption)
    {
        SafeArr<SetupPageRecord> pages;
        EXPECT_EQ(S_OK, setup->ReadPublishedPages(SafeArrOut<SetupPageRecord>(pages)));
        for (long i = 0; pages.mpGetData() && i < pages.mlGetCount(); ++i)
            if (std::wstring(pages[i].mbsCaption) == caption)
                return reinterpret_cast<HWND>(static_cast<LONG_PTR>(pages[i].mlPageWnd));
        return nullptr;
    }

    CComPtr<IZemAddIn5> mAddIn;
};

TEST_F(PrintHooksTest, TheLaunchShowsThePrintDialogOrAcceptsItUnseenAsTheTaskSays)
{
    VaultFileIds part = Add(L"Parts\\a.kdxprt");
    // An empty variant stands for a value that is not written at all. 65536 is 0x10000: its low 16
    // bits are zero, so cutting it to a VARIANT_BOOL would turn it into false, yet the dialog is
    // expected.
    const struct { const char *what; CComVariant stored; bool shown; } cases[] = {
        {"not stored", CComVariant(), true},
        {"true", CComVariant(true), true},
        {"false", CComVariant(false), false},
        {"a number with clear low bits", CComVariant(65536L, VT_I4), true},
        {"zero as a number", CComVariant(0L, VT_I4), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A task name of its own keeps each case from reading the value that the case before it
        // stored.
        mTaskName = CString(c.what).GetString();
        std::vector<std::pair<const wchar_t *, CComVariant>> values = {{L"__printer_prseltype", CComVariant(0L, VT_I4)}};
        if (c.stored.vt != VT_EMPTY)
            values.emplace_back(L"__printer_showprintdlg", c.stored);
        Setup(values);
        CComPtr<IZemTaskInstance> instance = Launch();
        SAFEARRAY *items = Items({part});
        bool shown = false;
        UiDriver ui;
        if (c.shown)
            ui.OnDialog([&](DialogScript &d) {
                shown = true;
                d.SetText(IDC_COPIES, L"2");
                d.Click(IDOK);
            });
        ZemCmd command = Hook(VaultCmd_TaskLaunch, instance, nullptr, &items);
        SysFreeString(command.mbsButtonText);
        EXPECT_EQ(c.shown, shown);
        EXPECT_EQ(0, command.mhCancel);
        // The copy count tells the two ways apart: 2 was typed into the dialog, 1 comes from
        // accepting it unseen.
        EXPECT_EQ(CComVariant(c.shown ? 2L : 1L, VT_I4), Value(instance, L"__printer_copycount"));
        CComVariant list = Value(instance, L"__selection_list");
        EXPECT_TRUE(list.vt == VT_BSTR && wcsstr(list.bstrVal, L"a.kdxprt"));
        SafeArrayDestroy(items);
    }
}

TEST_F(PrintHooksTest, ARefusedPrintPageKeepsTheSetUpOpenOnIt)
{
    CComPtr<IZemTaskSetup> setup = Setup();
    SysFreeString(Hook(VaultCmd_TaskSetup, setup).mbsButtonText);
    HWND paper = PublishedPage(setup, L"Paper Size, Scale and Orientation");
    ASSERT_NE(nullptr, paper);
    // A new task scales to fit and its scale field is disabled, but the text in it is still
    // checked.
    DialogScript(paper).SetText(IDC_SCALE, L"much");
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    ZemCmd refused = Hook(VaultCmd_TaskSetupButton, setup, L"OK");
    EXPECT_EQ(-1, refused.mhCancel);
    EXPECT_STREQ(L"Paper Size, Scale and Orientation", refused.mbsButtonText);
    SysFreeString(refused.mbsButtonText);
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    CComVariant value;
    // The printer page comes before the paper page, so its missing value shows that the refusal
    // came before that page wrote anything.
    EXPECT_EQ(S_FALSE, setup->ReadSetupValue(CComBSTR(L"__printer_prseltype"), &value)); // no page was saved

    // The refused page is still the same window, so correcting its field and sending the same
    // button again is enough to save.
    DialogScript(paper).SetText(IDC_SCALE, L"80");
    ZemCmd saved = Hook(VaultCmd_TaskSetupButton, setup, L"OK");
    SysFreeString(saved.mbsButtonText);
    EXPECT_EQ(0, saved.mhCancel);
    EXPECT_EQ(CComVariant(80L, VT_I4), Value(setup, L"__printer_scalevalue"));
}
