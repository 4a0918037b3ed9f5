// How messages reach the handlers: the modal loop's PreTranslateMessage, timers, user and
// registered messages, and notifications reflected to the control that sent them. The dialog is
// built from a template in memory.
#include "ui_driver.h"
#include <afxcmn.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int IDC_LIST = 300;
constexpr UINT WM_APP_PING = WM_APP + 1;
// The system assigns this number at run time, so it can't be a compile-time constant, and it has
// its own kind of map entry below.
const UINT WM_REGISTERED_PING = RegisterWindowMessageW(L"MfcWinRegisteredPing");

// A DLGTEMPLATE with a caption, an owner-data list view and a Cancel button.
class TemplateInMemory
{
public:
    // The order of the fields is fixed by the dialog template format. DS_SETFONT requires the
    // point size and face name after the caption, and the control count must equal the number of
    // Control calls.
    TemplateInMemory()
    {
        Add<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
        Add<DWORD>(0);
        Add<WORD>(2);  // controls
        Add<short>(0), Add<short>(0), Add<short>(200), Add<short>(120);
        Add<WORD>(0), Add<WORD>(0);  // no menu, the dialog class
        Text(L"Routing");
        Add<WORD>(8);
        Text(L"MS Shell Dlg");
        Control(LVS_REPORT | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP, 7, 7, 186, 80, IDC_LIST, L"SysListView32");
        Control(BS_PUSHBUTTON | WS_TABSTOP, 143, 99, 50, 14, IDCANCEL, L"Button");
    }
    // Points into m_words, so the object must stay alive and unchanged while the dialog is being
    // created from it.
    LPCDLGTEMPLATE Get() const { return reinterpret_cast<LPCDLGTEMPLATE>(m_words.data()); }

private:
    template <class T>
    void Add(T value)
    {
        // The template is kept as 16-bit words; a DWORD goes in as two of them, in memory order.
        static_assert(sizeof(T) % 2 == 0, "whole words");
        const WORD *w = reinterpret_cast<const WORD *>(&value);
        m_words.insert(m_words.end(), w, w + sizeof(T) / 2);
    }
    void Text(const wchar_t *text)
    {
        for (; *text; ++text)
            Add<WORD>(*text);
        Add<WORD>(0);
    }
    void Control(DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t *cls)
    {
        // An odd number of words means the next item would start in the middle of a DWORD. The
        // header here takes 33 words, so one is added and the list starts at word 34.
        if (m_words.size() % 2)
            Add<WORD>(0);  // each item starts on a DWORD
        Add<DWORD>(style | WS_CHILD | WS_VISIBLE), Add<DWORD>(0);
        Add<short>(x), Add<short>(y), Add<short>(cx), Add<short>(cy);
        Add<WORD>(id);
        Text(cls);
        // Empty text still takes one word, its terminating null.
        Text(L"");
        Add<WORD>(0);  // no creation data
    }
    std::vector<WORD> m_words;
};

// A virtual list that fills its rows itself from the reflected LVN_GETDISPINFO.
class CRowList : public CListCtrl
{
public:
    std::vector<std::wstring> m_asked;

protected:
    // An owner-data list stores no text and asks its parent for each cell. The reflection brings
    // that request back to the list's own class.
    afx_msg void OnGetDispInfo(NMHDR *pNMHDR, LRESULT *pResult)
    {
        auto info = reinterpret_cast<NMLVDISPINFOW *>(pNMHDR);
        std::wstring text = L"row " + std::to_wstring(info->item.iItem);
        // The text buffer is meant to be filled only when LVIF_TEXT is asked for. The copy is cut
        // to cchTextMax, counting the terminating null.
        if (info->item.mask & LVIF_TEXT)
            lstrcpynW(info->item.pszText, text.c_str(), info->item.cchTextMax);
        m_asked.push_back(text);
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRowList, CListCtrl)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFO, &CRowList::OnGetDispInfo)
END_MESSAGE_MAP()

class CRoutingDlg : public CDialog
{
public:
    std::vector<std::wstring> m_events;
    CRowList m_list;

    // The modal loop calls this before it translates or dispatches a posted message. Returning
    // TRUE drops the key, so the list never receives F5. Messages delivered with SendMessage don't
    // pass here, which is why the test posts the key.
    BOOL PreTranslateMessage(MSG *pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F5) {
            m_events.push_back(L"F5 before translation");
            SetTimer(7, 10, nullptr);
            return TRUE;
        }
        return CDialog::PreTranslateMessage(pMsg);
    }

protected:
    void DoDataExchange(CDataExchange *pDX) override { DDX_Control(pDX, IDC_LIST, m_list); }
    BOOL OnInitDialog() override
    {
        // The base call comes first because it runs the data exchange that attaches m_list; until
        // then there is no list window to add a column to.
        CDialog::OnInitDialog();
        m_list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
        // Sets only the number of rows; their text is produced on request.
        m_list.SetItemCount(1000);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        // A timer repeats until it is killed, so it is stopped before anything else to get a
        // single event.
        KillTimer(nIDEvent);
        m_events.push_back(L"timer " + std::to_wstring(nIDEvent));
        EndDialog(IDOK);
    }
    afx_msg LRESULT OnPing(WPARAM wParam, LPARAM lParam)
    {
        // The value 99 selects the failing path. The exception leaves before an event is recorded,
        // so this ping is missing from m_events.
        if (wParam == 99)
            AfxThrowFileException(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND, L"C:\\missing.acn");
        m_events.push_back(L"ping " + std::to_wstring(wParam) + L" " + std::to_wstring(lParam));
        // Differs from the 42 of the registered message, so the sender can tell which handler
        // answered.
        return 41;
    }
    afx_msg LRESULT OnRegisteredPing(WPARAM wParam, LPARAM)
    {
        m_events.push_back(L"registered ping " + std::to_wstring(wParam));
        return 42;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRoutingDlg, CDialog)
    ON_WM_TIMER()
    ON_MESSAGE(WM_APP_PING, &CRoutingDlg::OnPing)
    ON_REGISTERED_MESSAGE(WM_REGISTERED_PING, &CRoutingDlg::OnRegisteredPing)
END_MESSAGE_MAP()

} // namespace

TEST(MessageRouting, ReachesEveryKindOfHandler)
{
    // Declared before the dialog, so it outlives the dialog that is created from its memory.
    TemplateInMemory dialogTemplate;
    UiDriver ui;
    CRoutingDlg dlg;
    ASSERT_TRUE(dlg.InitModalIndirect(dialogTemplate.Get()));
    // failedPing starts at -1 so that the 0 checked later must have come from the window procedure
    // after the exception.
    LRESULT ping = 0, registeredPing = 0, failedPing = -1;
    ui.OnDialog([&](DialogScript &d) {
        EXPECT_EQ(L"Routing", d.Caption());
        EXPECT_EQ(1000, d.ListRowCount(IDC_LIST));
        EXPECT_EQ(L"row 417", d.ListCell(IDC_LIST, 417, 0));
        // SendMessage returns only when the handler is done, so the replies and the order of the
        // first two events are fixed before the key is posted.
        ping = SendMessageW(d.Window(), WM_APP_PING, 3, 4);
        registeredPing = SendMessageW(d.Window(), WM_REGISTERED_PING, 5, 0);
        failedPing = SendMessageW(d.Window(), WM_APP_PING, 99, 0);
        // A key for the list: the dialog sees it first and starts a timer that ends it.
        PostMessageW(d.Item(IDC_LIST), WM_KEYDOWN, VK_F5, 1);
    });
    ui.OnMessageBox(IDOK);  // the handler's exception, reported by the window procedure

    // IDOK comes from the timer handler: the posted F5 starts timer 7, whose first tick ends the
    // dialog.
    EXPECT_EQ(IDOK, dlg.DoModal());

    EXPECT_EQ(41, ping);
    EXPECT_EQ(42, registeredPing);
    EXPECT_EQ(0, failedPing);
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(static_cast<UINT>(MB_ICONHAND), ui.MessageBoxes()[0].icon);
    EXPECT_EQ(L"C:\\missing.acn was not found.", ui.MessageBoxes()[0].text);
    EXPECT_EQ((std::vector<std::wstring>{L"ping 3 4", L"registered ping 5", L"F5 before translation", L"timer 7"}),
              dlg.m_events);
    ASSERT_FALSE(dlg.m_list.m_asked.empty());
    EXPECT_EQ(L"row 417", dlg.m_list.m_asked.back());
}

namespace {

// A window whose handlers throw what is no MFC exception.
class CThrowingWnd : public CWnd
{
public:
    // Must be set before CreateEx, because WM_CREATE arrives while that call is still running.
    bool m_bThrowOnCreate = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT)
    {
        if (m_bThrowOnCreate)
            throw std::runtime_error("not now");
        return 0;
    }
    // Throws a plain int, while OnCreate throws a standard exception, so the test covers both a
    // class type and a type with no description at all.
    afx_msg LRESULT OnPing(WPARAM wParam, LPARAM)
    {
        if (wParam == 99)
            throw 99;
        return 41;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CThrowingWnd, CWnd)
    ON_WM_CREATE()
    ON_MESSAGE(WM_APP_PING, &CThrowingWnd::OnPing)
END_MESSAGE_MAP()

} // namespace

// Any other C++ exception ends at the window procedure too: the message fails, the user is told,
// and the window goes on working.
TEST(MessageRouting, AForeignExceptionFailsItsMessageAndGoesNoFurther)
{
    UiDriver ui;
    // Two answers are queued, one for the failed ping and one for the failed creation.
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDOK);
    CThrowingWnd window;
    ASSERT_TRUE(window.CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(0, window.SendMessage(WM_APP_PING, 99, 0));
    // The same window still answers normally after the exception.
    EXPECT_EQ(41, window.SendMessage(WM_APP_PING, 1, 0));
    window.DestroyWindow();

    CThrowingWnd refused;
    refused.m_bThrowOnCreate = true;
    // An exception in WM_CREATE makes the creation fail: the call returns FALSE and the object is
    // left without a handle.
    EXPECT_FALSE(refused.CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(nullptr, refused.m_hWnd);
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    // Both exceptions give the same general text; the words "not now" carried by one of them don't
    // reach the user.
    for (const MessageBoxSeen &box : ui.MessageBoxes()) {
        EXPECT_EQ(L"Internal application error.", box.text);
        EXPECT_EQ(static_cast<UINT>(MB_ICONHAND), box.icon);
    }
}
