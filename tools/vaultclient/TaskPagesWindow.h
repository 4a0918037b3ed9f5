// The client's windows that host a task add-in's pages: the task set-up dialog, one tab per page
// the add-in published, with OK and Cancel; and the view of an instance's details.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class TaskPagesWindow
{
public:
    static constexpr int kTabsId = 1000;

    explicit TaskPagesWindow(const std::wstring &title);
    ~TaskPagesWindow();
    TaskPagesWindow(const TaskPagesWindow &) = delete;
    TaskPagesWindow &operator=(const TaskPagesWindow &) = delete;

    HWND Window() const { return mWindow; }
    // The page becomes a tab of its own, placed below the tabs.
    void AddPage(const std::wstring &caption, HWND page);
    // Shows the page of that caption (the add-in names a refused page so); false when none has it.
    bool ShowPage(const std::wstring &caption);
    // The page of that caption; null when there is none.
    HWND Page(const std::wstring &caption) const;
    std::vector<std::wstring> Captions() const;
    // The caption of the page shown.
    std::wstring Shown() const;

private:
    struct HostedPage
    {
        std::wstring caption;
        HWND window;
    };
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Show(size_t index);

    HWND mWindow = nullptr;
    HWND mTabs = nullptr;
    std::vector<HostedPage> mPages;
};
