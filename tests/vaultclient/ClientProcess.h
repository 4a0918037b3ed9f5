// Runs vaultclient.exe from the test's folder as a person would, and collects what it prints.
#pragma once
#include <gtest/gtest.h>
#include <string>

struct ClientRun
{
    unsigned long exitCode = 0;
    std::wstring output;      // lines end in "\n"
};

// A program that cannot be started (in a few tries), waited for or asked its exit code is a
// failure of the test, with the system's reason; its exit code is then ~0.
ClientRun RunProgram(const std::wstring &program, const std::wstring &arguments);
ClientRun RunVaultClient(const std::wstring &arguments);
// The folder of the test program, with a backslash at its end.
std::wstring TestFolder();

// A fresh folder for a vault under the temp folder, and the vault's name; both are removed after
// the test.
class VaultFolderTest : public testing::Test
{
protected:
    explicit VaultFolderTest(const wchar_t *prefix) : mPrefix(prefix) {}
    void SetUp() override;
    void TearDown() override;
    static std::wstring Quoted(const std::wstring &text) { return L"\"" + text + L"\""; }

    std::wstring mPrefix;
    std::wstring mName;
    std::wstring mFolder;
};
