#pragma once
// The stand-in application's faults for this test process: a profile of its own, named in the
// environment that every application it starts inherits, and read by each application at start.
#include <windows.h>
#include <string>

class KrdxFaultProfile
{
public:
    // Names the profile and starts it empty.
    KrdxFaultProfile();
    ~KrdxFaultProfile();
    KrdxFaultProfile(const KrdxFaultProfile &) = delete;
    KrdxFaultProfile &operator=(const KrdxFaultProfile &) = delete;

    // Every application started from now on fails the operation with hr.
    void mvFailCall(const wchar_t *operation, HRESULT hr);
    void mvSetValue(const wchar_t *name, DWORD value);
    void mvSetText(const wchar_t *name, const wchar_t *text);
    // Applications started from now on have no fault.
    void mvClear();

private:
    void mvWrite(const std::wstring &key, const wchar_t *name, DWORD value);
};
