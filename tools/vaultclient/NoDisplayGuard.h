// Under Wine's null graphics driver nothing a window shows can be seen or answered. While a
// command runs there, every dialog or message box that opens is reported and closed (Cancel, No
// or OK), so that the command ends instead of waiting for ever.
#pragma once
#include "ClientOutput.h"

class NoDisplayGuard
{
public:
    explicit NoDisplayGuard(const ClientOutput &out);
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard &) = delete;
    NoDisplayGuard &operator=(const NoDisplayGuard &) = delete;

    // True when this Wine draws nowhere (HKCU\Software\Wine\Drivers, Graphics = "null").
    static bool NoDisplay();

private:
    static LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam);

    const ClientOutput &mOut;
    HHOOK mHook = nullptr;
};
