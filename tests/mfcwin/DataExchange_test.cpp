// DDX_Text for each number type: what parses, what MFC shows for what does not, and how values
// are shown.
#include "resource.h"
#include "ui_driver.h"
#include <afxwin.h>
#include <gtest/gtest.h>
#include <functional>

namespace {

// A one-field dialog whose exchange is given by the test.
class CNumberDlg : public CDialog
{
public:
    // The callable is kept for the life of the dialog. The tests pass lambdas that capture locals
    // by reference, so those locals must outlive DoModal.
    explicit CNumberDlg(std::function<void(CDataExchange *)> exchange)
        : CDialog(IDD_NUMBER), m_exchange(std::move(exchange)) {}

protected:
    void DoDataExchange(CDataExchange *pDX) override { m_exchange(pDX); }

private:
    std::function<void(CDataExchange *)> m_exchange;
};

struct Numbers
{
    int i = 0;
    UINT u = 0;
    long l = 0;
    DWORD dw = 0;
    float f = 0;
    double d = 0;
};

// One input typed into the edit, with the message it should raise.
struct ParseCase
{
    const char *type;
    const wchar_t *text;
    const wchar_t *message;  // nullptr: parses
};

// The type name picks the DDX_Text overload through the member passed. A name that matches none
// exchanges nothing, so a misspelt type in a table would leave the field untested.
void Exchange(const char *type, CDataExchange *pDX, Numbers &n)
{
    std::string t = type;
    if (t == "int") DDX_Text(pDX, IDC_VALUE, n.i);
    if (t == "UINT") DDX_Text(pDX, IDC_VALUE, n.u);
    if (t == "long") DDX_Text(pDX, IDC_VALUE, n.l);
    if (t == "DWORD") DDX_Text(pDX, IDC_VALUE, n.dw);
    if (t == "float") DDX_Text(pDX, IDC_VALUE, n.f);
    if (t == "double") DDX_Text(pDX, IDC_VALUE, n.d);
}

} // namespace

TEST(DataExchange, TextThatDoesNotParseShowsMfcsMessage)
{
    // Several cases sit at the limits: 2147483648 is one more than an int holds, -2147483648 and
    // 4294967295 just fit, and 1e39 exceeds the largest float, about 3.4e38. "-0" is refused
    // although its value would be 0, while blanks and tabs around a number are accepted.
    const ParseCase cases[] = {
        {"int", L"abc", L"Please enter an integer."},
        {"int", L"", L"Please enter an integer."},
        {"int", L"12x", L"Please enter an integer."},
        {"int", L"-0", L"Please enter an integer."},
        {"int", L"2147483648", L"Please enter an integer."},
        {"int", L"\t-17 ", nullptr},
        {"long", L"1.5", L"Please enter an integer."},
        {"long", L"-2147483648", nullptr},
        {"UINT", L"-1", L"Please enter a positive integer."},
        {"UINT", L"4294967295", nullptr},
        {"DWORD", L"x", L"Please enter a positive integer."},
        {"DWORD", L"0", nullptr},
        {"float", L"1e39", L"Please enter a number."},
        {"float", L"2.5", nullptr},
        {"double", L"abc", L"Please enter a number."},
        {"double", L".5", nullptr},
        {"double", L"1e3 ", nullptr},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + testing::PrintToString(std::wstring(c.text)));
        UiDriver ui;
        Numbers n;
        CNumberDlg dlg([&](CDataExchange *pDX) { Exchange(c.type, pDX, n); });
        bool stayedOpen = false;
        // The script runs while DoModal is active. OK makes the dialog read its field; if that
        // fails the dialog stays open, and the script must then cancel it or DoModal would not
        // return.
        ui.OnDialog([&](DialogScript &d) {
            d.SetText(IDC_VALUE, c.text);
            d.Click(IDOK);
            stayedOpen = d.IsOpen();
            if (stayedOpen)
                d.Click(IDCANCEL);
        });
        // An answer is queued only where a message is expected, and before DoModal, which blocks
        // until the dialog is gone.
        if (c.message)
            ui.OnMessageBox(IDOK);
        INT_PTR result = dlg.DoModal();
        // A parsed value closes the dialog through OK, while a refused one ends in the script's
        // cancel, so the result alone tells the two apart.
        EXPECT_EQ(c.message ? IDCANCEL : IDOK, result);
        EXPECT_EQ(c.message != nullptr, stayedOpen);
        if (c.message) {
            ASSERT_EQ(1u, ui.MessageBoxes().size());
            EXPECT_EQ(c.message, ui.MessageBoxes()[0].text);
        }
    }
}

TEST(DataExchange, ValuesAreShownAsMfcFormatsThem)
{
    struct ShowCase { const char *type; std::function<void(Numbers &)> set; const wchar_t *text; };
    // Floating values show the digits their type can carry: 0.1f appears as 0.1, without the error
    // of its binary form, and a third as a double shows 15 digits.
    const ShowCase cases[] = {
        {"int", [](Numbers &n) { n.i = -42; }, L"-42"},
        {"UINT", [](Numbers &n) { n.u = 4000000000u; }, L"4000000000"},
        {"float", [](Numbers &n) { n.f = 0.1f; }, L"0.1"},
        {"double", [](Numbers &n) { n.d = 1.0 / 3; }, L"0.333333333333333"},
    };
    for (const ShowCase &c : cases) {
        UiDriver ui;
        Numbers n;
        // The value must be set before DoModal, because the exchange at dialog start is what
        // writes it to the edit.
        c.set(n);
        CNumberDlg dlg([&](CDataExchange *pDX) { Exchange(c.type, pDX, n); });
        std::wstring shown;
        ui.OnDialog([&](DialogScript &d) {
            shown = d.Text(IDC_VALUE);
            // Cancel skips the exchange back, so the shown text isn't parsed again.
            d.Click(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(c.text, shown) << c.type;
    }
}

TEST(DataExchange, RadioGroupWithNoneChecked)
{
    UiDriver ui;
    // Starts at 5 so that -1 can only come from the exchange.
    int mode = 5;
    ui.OnDialog([&](DialogScript &d) { d.Click(IDOK); });
    CNumberDlg dlg([&](CDataExchange *pDX) {
        if (!pDX->m_bSaveAndValidate)
            return;
        // The number dialog has no radio buttons: the group of its edit holds none.
        DDX_Radio(pDX, IDC_VALUE, mode);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(-1, mode);
}

// A control the dialog does not have is a fault of the program: MFC reports the exception and the
// exchange fails.
TEST(DataExchange, MissingControlIsReported)
{
    UiDriver ui;
    CString text;
    CNumberDlg dlg([&](CDataExchange *pDX) {
        // The faulty exchange is confined to saving, so the dialog opens normally and the fault
        // first appears when OK is clicked.
        if (pDX->m_bSaveAndValidate)
            DDX_Text(pDX, 9999, text);
    });
    bool stayedOpen = false;
    ui.OnDialog([&](DialogScript &d) {
        // The failed exchange keeps the dialog open after the message box is answered, so a cancel
        // is needed to end it.
        d.Click(IDOK);
        stayedOpen = d.IsOpen();
        d.Click(IDCANCEL);
    });
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"An unsupported operation was attempted.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), ui.MessageBoxes()[0].icon);
}
