// The client's task windows with the task add-in itself loaded in process, against a fresh vault:
// what the client said, the values a task stored, and the vault files of a task's launch.
#pragma once
#include "VaultClient.h"
#include "VaultFixture.h"
#include <memory>
#include <string>
#include <vector>

class TaskWindowsTest : public VaultTest
{
protected:
    // Registers the task add-in and the print dialog's file-reference list beside the program.
    static void SetUpTestSuite();

    std::unique_ptr<VaultClient> Client();
    // A new task's set-up object with these values ("__type" among them, as the vault's dialog for
    // a new task writes it).
    using ValueList = std::vector<std::pair<const wchar_t *, CComVariant>>;
    CComPtr<IZemTaskSetup> NewTask(const wchar_t *name, const ValueList &values);
    CComVariant Value(IZemTaskSetup *setup, const wchar_t *name);
    CComVariant Value(IZemTaskInstance *instance, const wchar_t *name);
    bool Said(const std::wstring &line) const;
    // Adds a checked-in file below the root that references the files given.
    CComPtr<IZemFile> AddReferencing(const std::wstring &relative, const std::string &contents,
                                     const std::vector<IZemFile *> &references);

    std::vector<std::wstring> mLines;
};
