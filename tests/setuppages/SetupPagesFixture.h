// A fresh vault with card variables, a convert task's set-up object and a window that hosts
// set-up pages as the vault's task dialog does.
#pragma once
#include "VaultFixture.h"
#include <afxwin.h>
#include <map>
#include <string>
#include <vector>

class SetupPagesTest : public VaultTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the card variables in this order; their ids are kept by name.
    void Variables(const std::vector<std::wstring> &names);
    CComPtr<IZemTaskSetup> Setup(const std::wstring &name = L"Convert to PDF");
    CComVariant Value(IZemTaskSetup *setup, const wchar_t *name);
    CWnd *Host() { return &mHost; }

    std::map<std::wstring, long> mVariableIds;
    CWnd mHost;
};

// Delivers what is posted to the pages (list notifications, focus changes).
void PumpMessages();
