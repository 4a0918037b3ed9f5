// Answers every message box shown on this thread with its default button and says what it
// said, so that a client running without a person (the demo) never waits on one.
#pragma once
#include "ClientOutput.h"

class MessageBoxAnswerer
{
public:
    explicit MessageBoxAnswerer(const ClientOutput &out);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer &) = delete;
    MessageBoxAnswerer &operator=(const MessageBoxAnswerer &) = delete;

private:
    static LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam);
    void Answer(HWND box) const;

    const ClientOutput &mOut;
    HHOOK mHook;
};
