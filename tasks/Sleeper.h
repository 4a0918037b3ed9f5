#pragma once
// The waits of a task run (polls 1000 or 5000 ms apart, repeated up to 1800 times) go through
// a sleeper, so that tests can replace the time they take.
#include <windows.h>

class Sleeper
{
public:
    virtual ~Sleeper() = default;
    virtual void mvSleep(DWORD milliseconds) { Sleep(milliseconds); }
    // True when the event was signalled within the time.
    virtual bool mbWaitForEvent(HANDLE event, DWORD milliseconds)
    {
        return WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0;
    }
};

// The real waits.
inline Sleeper &goSystemSleeper()
{
    static Sleeper sleeper;
    return sleeper;
}
