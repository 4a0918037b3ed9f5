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

// Hands its waits to another sleeper, so that the parts made with it can be given a test's
// sleeper later.
class ForwardingSleeper : public Sleeper
{
public:
    void mvSetTarget(Sleeper &target) { m_target = &target; }
    void mvSleep(DWORD milliseconds) override { m_target->mvSleep(milliseconds); }
    bool mbWaitForEvent(HANDLE event, DWORD milliseconds) override
    {
        return m_target->mbWaitForEvent(event, milliseconds);
    }

private:
    Sleeper *m_target = &goSystemSleeper();
};
