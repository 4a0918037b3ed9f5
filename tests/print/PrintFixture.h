// A fresh vault with the file-reference list control registered, files with references, print
// task set-ups and their launched instances, and a window that hosts set-up pages.
#pragma once
#include "VaultFixture.h"
#include <afxwin.h>
#include <functional>
#include <string>
#include <vector>

struct VaultFileIds
{
    long file = 0;
    long folder = 0;
    std::wstring path;
};

class PrintTest : public VaultTest
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Adds a file below the root, checked in, referencing the given files.
    VaultFileIds Add(const std::wstring &relative, const std::vector<VaultFileIds> &references = {});
    // A print task set-up (type 2) with these values.
    CComPtr<IZemTaskSetup> Setup(const std::vector<std::pair<const wchar_t *, CComVariant>> &values = {});
    CComPtr<IZemTaskInstance> Launch();
    CComVariant Value(IZemTaskSetup *setup, const wchar_t *name);
    CComVariant Value(IZemTaskInstance *instance, const wchar_t *name);
    // A launch's items: one file record each.
    static SAFEARRAY *Items(const std::vector<VaultFileIds> &files);

    // The parent of set-up pages.
    CWnd *Host() { return &mHost; }

    std::wstring mTaskName = L"Print drawings";
    CWnd mHost;
};

// The values of a record array as the dialog wrote it, with the raw bytes of every record.
struct ItemRecord
{
    long file, folder, kind, version;
    std::wstring path, configuration;
    bool otherBytesZero;
};
std::vector<ItemRecord> ReadItems(SAFEARRAY *items);

// Carries out what is queued for this thread (posted messages, due timers) until nothing is left:
// a fixed pumping time would end before a loaded machine gets to it.
void PumpPending();
// Pumps until the condition holds, for at most a long while; false when it never did. A timer of
// the code under test may come late on a loaded machine, never early.
bool PumpUntil(const std::function<bool()> &done);
