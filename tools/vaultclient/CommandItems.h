// What the client hands HandleVaultCommand: the command record and the array of affected items,
// both owned by the client as the vault owns them.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include "ZemVault.h"
#include <string>
#include <vector>

// One affected item, as it goes into a ZemCmdEntry record.
struct CommandItem
{
    long objectId = 0;   // file id; a launch's folder item: the folder id; a menu command's: below 2
    long folderId = 0;   // 0 in a launch's folder item
    long extraId = 0;    // the folder of a menu command's file item
    std::wstring path;
    std::wstring path2;
    long kind = 1;       // 1 file, 2 folder
    long version = 0;    // version, or the target state of a state change
};

// A one-dimensional VT_RECORD array of ZemCmdEntry, its record information taken from the vault's
// registered type library.
class CommandItems
{
public:
    CommandItems() = default;
    CommandItems(const CommandItems &) = delete;
    CommandItems &operator=(const CommandItems &) = delete;
    ~CommandItems();

    HRESULT Create(const std::vector<CommandItem> &items);
    // The array as HandleVaultCommand takes it; an add-in may replace it.
    SAFEARRAY **Put() { return &mArray; }
    SAFEARRAY *Array() const { return mArray; }

private:
    SAFEARRAY *mArray = nullptr;
};

// The command record of one call.
class VaultCommand
{
public:
    VaultCommand(long kind, IDispatch *vault, long folderId, long commandId);
    VaultCommand(const VaultCommand &) = delete;
    VaultCommand &operator=(const VaultCommand &) = delete;
    ~VaultCommand();

    void SetParentWindow(HWND window);
    void SetButtonText(const wchar_t *text);
    // The object stays the caller's; the record only points at it.
    void SetExtra(IUnknown *extra) { mRecord.mpoExtra = extra; }

    ZemCmd *Record() { return &mRecord; }
    bool Cancelled() const { return mRecord.mhCancel != 0; }

private:
    ZemCmd mRecord{};
};
