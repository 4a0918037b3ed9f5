/*
 * Publishes an object in the running-object table under two names that contain the process id, and
 * takes the entries out again. Register keeps the cookies that Revoke needs, and the destructor
 * calls Revoke too.
 */
#include "RunningObjectEntry.h"

#include <cwchar>

namespace krdx {

HRESULT RunningObjectEntry::Register(IUnknown *object, DWORD processId)
{
    static const wchar_t *const kFormats[] = {L"Kadrix_PID_%lu", L"Kadrix_LaunchComplete_PID_%lu"};
    IRunningObjectTable *table = nullptr;
    HRESULT hr = GetRunningObjectTable(0, &table);
    for (int i = 0; SUCCEEDED(hr) && i < 2; ++i) {
        wchar_t name[64];
        _snwprintf(name, ARRAYSIZE(name), kFormats[i], processId);
        name[ARRAYSIZE(name) - 1] = 0;
        IMoniker *moniker = nullptr;
        hr = CreateItemMoniker(L"", name, &moniker);
        if (SUCCEEDED(hr)) {
            // The table holds a strong reference, so the object stays alive until Revoke. If the
            // second name fails, the first entry remains with its cookie.
            hr = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, moniker, &m_cookies[i]);
            moniker->Release();
        }
    }
    if (table != nullptr)
        table->Release();
    return hr;
}

void RunningObjectEntry::Revoke()
{
    IRunningObjectTable *table = nullptr;
    if (!Registered() || FAILED(GetRunningObjectTable(0, &table)))
        return;
    for (DWORD &cookie : m_cookies) {
        if (cookie != 0)
            table->Revoke(cookie);
        cookie = 0;
    }
    table->Release();
}

} // namespace krdx
