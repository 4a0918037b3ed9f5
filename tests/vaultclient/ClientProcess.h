// Runs vaultclient.exe from the test's folder as a person would, and collects what it prints.
#pragma once
#include <string>

struct ClientRun
{
    unsigned long exitCode = 0;
    std::wstring output;      // lines end in "\n"
};

ClientRun RunVaultClient(const std::wstring &arguments);
