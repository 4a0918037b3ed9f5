// The in-place cell editor over a cell of a window, with a value that records what it is handed.
#include "FocusEdit.h"
#include "PrintFixture.h"
#include <CDPIHelper.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The performance counter in milliseconds: read from the clock itself, so that a hand-over is timed
// exactly however late the loaded machine gets to it.
double Milliseconds()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return count.QuadPart * 1000.0 / frequency.QuadPart;
}

class RecordingValue : public FocusEditValue
{
public:
    void mvSetValue(FocusEdit *, const CString &text) override
    {
        handed.push_back(text.GetString());
        handedAt.push_back(Milliseconds());
    }
    CString msGetValue(FocusEdit *) override { return before = current.c_str(); }
    bool mbIsReadOnly(FocusEdit *) override { return false; }
    // Esc puts the text from before back and gives the focus away, as the printer list does.
    bool mbHandleKey(UINT nChar, UINT, UINT) override
    {
        if (nChar != VK_ESCAPE)
            return false;
        current = before;
        ::SetFocus(focusTarget);
        return true;
    }

    std::wstring current = L"old";
    CString before;
    std::vector<std::wstring> handed;
    std::vector<double> handedAt;  // Milliseconds() of each hand-over
    HWND focusTarget = nullptr;
};

void PumpFor(DWORD milliseconds)
{
    DWORD end = GetTickCount() + milliseconds;
    do {
        PumpPending();
        Sleep(10);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
    PumpPending();
}

void Type(HWND edit, const wchar_t *text)
{
    for (const wchar_t *c = text; *c; ++c)
        SendMessageW(edit, WM_CHAR, *c, 1);
}

} // namespace

class FocusEditTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mHost.CreateEx(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        mOther = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 200, 100, 20, mHost.m_hWnd, nullptr,
                                 nullptr, nullptr);
        SetForegroundWindow(mHost.m_hWnd);
        mValue.focusTarget = mOther;
    }
    void TearDown() override { mHost.DestroyWindow(); }

    // Opens the editor over a cell and lets it take the focus.
    void Open(const RECT &cell = {10, 10, 110, 30})
    {
        ASSERT_TRUE(mEdit.mbBeginEdit(&mValue, cell, &mHost, 900, true, true, true));
        PumpPending(); // the editor takes the focus by a posted command
        ASSERT_EQ(mEdit.m_hWnd, GetFocus());
        mValue.handed.clear(); // the starting text's own hand-over
    }

    CWnd mHost;
    HWND mOther = nullptr;
    RecordingValue mValue;
    FocusEdit mEdit;
};

std::wstring TextOf(HWND window)
{
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

TEST_F(FocusEditTest, APauseInTypingHandsTheTextOverWhileTheEditorStaysOpen)
{
    Open();
    EXPECT_EQ(L"old", TextOf(mEdit.m_hWnd));
    double typed = Milliseconds();
    Type(mEdit.m_hWnd, L"new");
    ASSERT_TRUE(PumpUntil([&] { return !mValue.handed.empty(); }));
    EXPECT_EQ(std::vector<std::wstring>{L"new"}, mValue.handed);
    EXPECT_GE(mValue.handedAt[0] - typed, FocusEdit::IdleDelay - 1.0); // not before the pause
    ASSERT_TRUE(IsWindow(mEdit.m_hWnd));
    typed = Milliseconds();
    Type(mEdit.m_hWnd, L"er");
    ASSERT_TRUE(PumpUntil([&] { return mValue.handed.size() == 2; }));
    EXPECT_EQ((std::vector<std::wstring>{L"new", L"newer"}), mValue.handed);
    EXPECT_GE(mValue.handedAt[1] - typed, FocusEdit::IdleDelay - 1.0); // typing again starts the pause anew
}

TEST_F(FocusEditTest, EnterAndFocusLossHandTheTextOverOnceAndClose)
{
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "focus elsewhere");
        mValue.handed.clear();
        Open();
        Type(mEdit.m_hWnd, L"abc");
        if (enter)
            SendMessageW(mEdit.m_hWnd, WM_CHAR, VK_RETURN, 1);
        else
            SetFocus(mOther);
        EXPECT_FALSE(IsWindow(mEdit.m_hWnd));
        PumpFor(600); // past the pause: nothing more comes
        EXPECT_EQ(std::vector<std::wstring>{L"abc"}, mValue.handed);
    }
}

TEST_F(FocusEditTest, EscLeavesTheValueWithItsTextFromBefore)
{
    Open();
    Type(mEdit.m_hWnd, L"abc");
    SendMessageW(mEdit.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(IsWindow(mEdit.m_hWnd));
    PumpFor(600); // past the pause: nothing more comes
    EXPECT_TRUE(mValue.handed.empty());
    EXPECT_EQ(L"old", mValue.current);
}

TEST_F(FocusEditTest, ANarrowCellGetsAWiderEditor)
{
    Open({10, 10, 20, 30});
    RECT window;
    GetWindowRect(mEdit.m_hWnd, &window);
    EXPECT_EQ(CDPIHelper::get()->scaleX(20), window.right - window.left);
    mEdit.mvCommit();
}

TEST_F(FocusEditTest, AnswersItsClassNameOnlyWithinItsBufferAndToASendOfItsThread)
{
    Open();
    const struct { LPARAM size; LRESULT answer; const wchar_t *text; } cases[] = {
        {32, 0, L"FocusEdit"},
        {10, 0, L"FocusEdit"},
        {9, ERANGE, L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        wchar_t buffer[40];
        wmemset(buffer, L'#', 40);
        EXPECT_EQ(c.answer, SendMessageW(mEdit.m_hWnd, WM_GET_HWNDCLASSNAME, reinterpret_cast<WPARAM>(buffer), c.size));
        EXPECT_EQ(std::wstring(c.text), std::wstring(buffer, wcslen(c.text)));
        EXPECT_EQ(L'#', buffer[c.size]);
    }
    wchar_t buffer[32];
    wmemset(buffer, L'#', 32);
    LRESULT answer = -1;
    bool done = false;
    std::thread other([&] {
        answer = SendMessageW(mEdit.m_hWnd, WM_GET_HWNDCLASSNAME, reinterpret_cast<WPARAM>(buffer), 32);
        done = true;
    });
    while (!done)
        PumpFor(10);
    other.join();
    EXPECT_EQ(EACCES, answer);
    EXPECT_EQ(L'#', buffer[0]);

    // A posted request, from this thread or another, is not written through either.
    PostMessageW(mEdit.m_hWnd, WM_GET_HWNDCLASSNAME, reinterpret_cast<WPARAM>(buffer), 32);
    std::thread([&] { PostMessageW(mEdit.m_hWnd, WM_GET_HWNDCLASSNAME, reinterpret_cast<WPARAM>(buffer), 32); }).join();
    PumpPending();
    EXPECT_EQ(L'#', buffer[0]);
    // And a send of this thread still is.
    EXPECT_EQ(0, SendMessageW(mEdit.m_hWnd, WM_GET_HWNDCLASSNAME, reinterpret_cast<WPARAM>(buffer), 32));
    EXPECT_EQ(std::wstring(L"FocusEdit"), buffer);
    mEdit.mvCommit();
}
