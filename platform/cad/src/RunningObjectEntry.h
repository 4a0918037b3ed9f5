// The application's entries in the running-object table: item monikers "Kadrix_PID_<pid>" and
// "Kadrix_LaunchComplete_PID_<pid>", by which a starter finds the process it created.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace krdx {

class RunningObjectEntry {
public:
    RunningObjectEntry() = default;
    ~RunningObjectEntry() { Revoke(); }
    RunningObjectEntry(const RunningObjectEntry &) = delete;
    RunningObjectEntry &operator=(const RunningObjectEntry &) = delete;

    HRESULT Register(IUnknown *object, DWORD processId);
    void Revoke();
    bool Registered() const { return m_cookies[0] != 0 || m_cookies[1] != 0; }

private:
    DWORD m_cookies[2] = {0, 0};
};

} // namespace krdx
