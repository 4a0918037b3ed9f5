// The sample vault with what a task run adds: a launched task instance with set-up values, a
// selection array as the vault hands it over, and a log that records the vault errors.
#pragma once
#include "SampleVault.h"
#include <RawRegistryValue.h>
#include <VaultErrorLog.h>
#include <ZemManager.h>
#include <comdef.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// A registry value as a failed comparison shows it: a number or a text as such, other types in hex.
inline void PrintTo(const RawRegistryValue &value, std::ostream *out)
{
    if (!value.exists) {
        *out << "(absent)";
        return;
    }
    if (value.type == REG_DWORD && value.data.size() == sizeof(DWORD)) {
        DWORD number = 0;
        memcpy(&number, value.data.data(), sizeof(number));
        *out << "REG_DWORD " << number;
        return;
    }
    if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && value.data.size() % sizeof(wchar_t) == 0) {
        std::wstring text(reinterpret_cast<const wchar_t *>(value.data.data()), value.data.size() / sizeof(wchar_t));
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
        *out << (value.type == REG_SZ ? "REG_SZ " : "REG_EXPAND_SZ ") << testing::PrintToString(text);
        return;
    }
    *out << "type " << value.type << " bytes";
    for (BYTE byte : value.data) {
        char hex[4];
        snprintf(hex, sizeof(hex), " %02X", byte);
        *out << hex;
    }
}

// Vault errors with their HRESULT, and plain lines with S_OK, in the order logged.
class RecordingLog : public RecoveryLog
{
public:
    void mvLogVaultError(HRESULT hr, const CString &text) override
    {
        entries.push_back({hr, std::wstring(text.GetString())});
    }
    void mvLogLine(const CString &text) override { entries.push_back({S_OK, std::wstring(text.GetString())}); }
    struct Entry
    {
        HRESULT hr;
        std::wstring text;
        bool operator==(const Entry &o) const { return hr == o.hr && text == o.text; }
        friend void PrintTo(const Entry &entry, std::ostream *out)
        {
            char code[16];
            snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(entry.hr));
            *out << "{" << code << ", " << testing::PrintToString(entry.text) << "}";
        }
    };
    std::vector<Entry> entries;
};

struct SelectedItem
{
    long kind;                 // 1 file, 2 folder
    std::wstring relative;     // below the vault root
    long fileId = 0;
    long folderId = 0;
    long version = 0;
    std::wstring configuration;
};

class TaskVaultTest : public SampleVaultTest
{
protected:
    // A new task with these set-up values, launched: the instance carries a copy of them.
    CComPtr<IZemTaskInstance> LaunchTask(const std::vector<std::pair<std::wstring, _variant_t>> &values);
    // A selection array of the vault's item records; the caller destroys it.
    SAFEARRAY *Selection(const std::vector<SelectedItem> &items);
    // The selection item of a sample file.
    SelectedItem SampleItem(const std::wstring &relative, long version = 0, const std::wstring &configuration = L"");
    std::wstring Local(const std::wstring &relative) const { return mRoot + L"\\" + relative; }
    // The vault calls made since the log was last cleared.
    std::vector<std::wstring> CallLog();
    size_t CountCalls(const wchar_t *name);

    int mTaskNumber = 0;
};
