// A modeless page created as a child of another window, as the task pages are created inside the
// vault's task dialog; and notifications that a control handles itself.
#include "resource.h"
#include <afxwin.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Filled by the handlers in the order they run. It is shared by the whole file, so a test that
// reads it must clear it first.
std::vector<std::wstring> g_events;

// An edit that handles its own change notification.
class CCodeEdit : public CEdit
{
protected:
    afx_msg void OnChange() { g_events.push_back(L"code edit reflected"); }
    DECLARE_MESSAGE_MAP()
};

// An edit sends its change notification to its parent, which offers it back to the control first.
// This form of reflected handler returns nothing and counts as having handled it, so the parent's
// own map is not consulted.
BEGIN_MESSAGE_MAP(CCodeEdit, CEdit)
    ON_CONTROL_REFLECT(EN_CHANGE, &CCodeEdit::OnChange)
END_MESSAGE_MAP()

class CMenuPage : public CDialog
{
public:
    CString m_menuText = L"Convert to PDF";
    CCodeEdit m_code;

protected:
    // Runs in both directions. The first exchange, during creation, attaches m_code to the edit
    // and fills the name edit from m_menuText; UpdateData(TRUE) later copies the name back.
    void DoDataExchange(CDataExchange *pDX) override
    {
        DDX_Control(pDX, IDC_PAGE_CODE, m_code);
        DDX_Text(pDX, IDC_PAGE_NAME, m_menuText);
    }
    afx_msg void OnNameChange() { g_events.push_back(L"page name changed"); }
    // Mapped only to show that it isn't called: an entry from here in g_events would mean that the
    // reflection failed.
    afx_msg void OnCodeChange() { g_events.push_back(L"page code changed"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuPage, CDialog)
    ON_EN_CHANGE(IDC_PAGE_NAME, &CMenuPage::OnNameChange)
    ON_EN_CHANGE(IDC_PAGE_CODE, &CMenuPage::OnCodeChange)
END_MESSAGE_MAP()

// The host: a plain top-level window that MFC does not own.
struct Host
{
    Host() { hwnd = CreateWindowExW(0, L"STATIC", L"Task", WS_OVERLAPPEDWINDOW, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr); }
    // Locals are destroyed in reverse order, so a page or CWnd declared after the host goes before
    // the host's window does.
    ~Host() { DestroyWindow(hwnd); }
    HWND hwnd;
};

} // namespace

TEST(ChildPage, IsCreatedInsideTheParentAndItsControlsReadBack)
{
    g_events.clear();
    Host host;
    ASSERT_NE(nullptr, host.hwnd);
    CMenuPage page;
    // Create wants a CWnd for the parent, and FromHandle supplies a temporary one for a window
    // that has none.
    ASSERT_TRUE(page.Create(IDD_PAGE, CWnd::FromHandle(host.hwnd)));
    EXPECT_EQ(host.hwnd, ::GetParent(page.m_hWnd));
    EXPECT_TRUE(page.GetStyle() & WS_CHILD);
    EXPECT_EQ(&page, CWnd::FromHandlePermanent(page.m_hWnd));
    page.ShowWindow(SW_SHOW);

    CString text;
    page.GetDlgItemText(IDC_PAGE_NAME, text);
    EXPECT_EQ(CString(L"Convert to PDF"), text);
    EXPECT_EQ(page.m_code.m_hWnd, ::GetDlgItem(page.m_hWnd, IDC_PAGE_CODE));
    EXPECT_EQ(&page.m_code, CWnd::FromHandlePermanent(page.m_code.m_hWnd));

    // Both calls change text and so raise EN_CHANGE at once, giving one event each. The filling of
    // the name edit during creation must leave no event: MFC holds back control notifications
    // while UpdateData runs.
    page.SetDlgItemText(IDC_PAGE_NAME, L"Print");
    page.m_code.SetWindowText(L"X1");
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(CString(L"Print"), page.m_menuText);
    // The control's own handler took its notification; the page never saw it.
    EXPECT_EQ((std::vector<std::wstring>{L"page name changed", L"code edit reflected"}), g_events);

    EXPECT_TRUE(page.DestroyWindow());
    EXPECT_EQ(nullptr, page.m_hWnd);
    EXPECT_EQ(nullptr, page.m_code.m_hWnd);  // the control's window went with the page
}

TEST(ChildPage, TemporaryObjectsWrapForeignWindows)
{
    Host host;
    CWnd *pWnd = CWnd::FromHandle(host.hwnd);
    ASSERT_NE(nullptr, pWnd);
    EXPECT_EQ(host.hwnd, pWnd->m_hWnd);
    // While the temporary object exists, the same handle gives the same object. It is still absent
    // from the permanent map, which holds only objects that were attached.
    EXPECT_EQ(pWnd, CWnd::FromHandle(host.hwnd));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(host.hwnd));
    EXPECT_EQ(nullptr, CWnd::FromHandle(nullptr));
    CWnd *none = nullptr;
    EXPECT_EQ(nullptr, none->GetSafeHwnd());

    CWnd wnd;
    ASSERT_TRUE(wnd.Attach(host.hwnd));
    EXPECT_EQ(&wnd, CWnd::FromHandlePermanent(host.hwnd));
    // Detach takes the object out of the permanent map and leaves the window alive, so the host
    // can still destroy it.
    EXPECT_EQ(host.hwnd, wnd.Detach());
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(host.hwnd));
}

TEST(ChildPage, ModifyStyleChangesOnlyTheGivenBits)
{
    Host host;
    CWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(host.hwnd));
    DWORD before = wnd.GetStyle();
    EXPECT_TRUE(wnd.ModifyStyle(WS_MAXIMIZEBOX, WS_VSCROLL));
    // The first argument of ModifyStyle is cleared and the second set; every other bit must be as
    // before.
    EXPECT_EQ((before & ~WS_MAXIMIZEBOX) | WS_VSCROLL, wnd.GetStyle());
    EXPECT_FALSE(wnd.ModifyStyle(0, WS_VSCROLL));  // no change
    EXPECT_TRUE(wnd.ModifyStyleEx(0, WS_EX_TOOLWINDOW));
    EXPECT_TRUE(wnd.GetExStyle() & WS_EX_TOOLWINDOW);
    // Gives the window back before wnd goes out of scope, leaving its destruction to the host.
    EXPECT_EQ(host.hwnd, wnd.UnsubclassWindow());
}
