// Answers the message boxes the code under test shows on this thread with OK (or Yes) and records
// what they said, so that no test waits for a person.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct MessageBoxRecord
{
    std::wstring caption;
    std::wstring text;
};

class MessageBoxAnswerer
{
public:
    MessageBoxAnswerer();
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer &) = delete;
    MessageBoxAnswerer &operator=(const MessageBoxAnswerer &) = delete;

    const std::vector<MessageBoxRecord> &Seen() const { return m_seen; }

private:
    static LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam);

    HHOOK m_hook;
    std::vector<MessageBoxRecord> m_seen;
};
