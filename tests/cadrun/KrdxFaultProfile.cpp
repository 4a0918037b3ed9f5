/*
 * Keeps this process's faults as registry values under one key of the current user, named with the
 * process id so that test programs running side by side stay apart. The constructor puts the
 * profile's name in the environment, then clears the key. The setters write below it.
 */
#include "KrdxFaultProfile.h"
#include <gtest/gtest.h>

namespace
{
const std::wstring kProfile = L"cadrun_tests_" + std::to_wstring(GetCurrentProcessId());
const std::wstring kFaultKey = L"Software\\Kadrix\\Krdx Faults\\" + kProfile;
} // namespace

KrdxFaultProfile::KrdxFaultProfile()
{
    SetEnvironmentVariableW(L"KRDX_FAULT_PROFILE", kProfile.c_str());
    mvClear();
}

KrdxFaultProfile::~KrdxFaultProfile()
{
    mvClear();
}

void KrdxFaultProfile::mvFailCall(const wchar_t *operation, HRESULT hr)
{
    mvWrite(kFaultKey + L"\\Calls", operation, static_cast<DWORD>(hr));
}

void KrdxFaultProfile::mvSetValue(const wchar_t *name, DWORD value)
{
    mvWrite(kFaultKey, name, value);
}

void KrdxFaultProfile::mvSetText(const wchar_t *name, const wchar_t *text)
{
    // The size is in bytes and counts the terminator: "abc" gives (3 + 1) * 2 = 8.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, kFaultKey.c_str(), name, REG_SZ, text,
                                             static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))));
}

void KrdxFaultProfile::mvClear()
{
    // The result is ignored, since the key need not exist.
    RegDeleteTreeW(HKEY_CURRENT_USER, kFaultKey.c_str());
}

void KrdxFaultProfile::mvWrite(const std::wstring &key, const wchar_t *name, DWORD value)
{
    HKEY opened = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr));
    RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
    RegCloseKey(opened);
}
