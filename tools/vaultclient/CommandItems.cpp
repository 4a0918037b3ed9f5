/*
 * Builds the two things an add-in call receives: a SAFEARRAY of ZemCmdEntry records and a single
 * ZemCmd record. Create copies plain CommandItem values into a new array, which the object then
 * owns until it is replaced or destroyed. VaultCommand fills its record on construction and frees
 * the button text at the end.
 */
#include "CommandItems.h"

CommandItems::~CommandItems()
{
    if (mArray)
        SafeArrayDestroy(mArray);
}

HRESULT CommandItems::Create(const std::vector<CommandItem> &items)
{
    IRecordInfo *info = nullptr;
    // Looks up version 5.28 of the registered type library; without that registration Create fails
    // here and leaves the present array alone.
    HRESULT hr = GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 0, __uuidof(ZemCmdEntry), &info);
    if (FAILED(hr))
        return hr;
    SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(items.size()), info);
    // The array keeps its own reference to the record information.
    info->Release();
    if (!array)
        return E_OUTOFMEMORY;
    ZemCmdEntry *entries = nullptr;
    hr = SafeArrayAccessData(array, reinterpret_cast<void **>(&entries));
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const CommandItem &item = items[i];
        ZemCmdEntry &entry = entries[i];
        entry.mlObjectID = item.objectId;
        entry.mlFolderID = item.folderId;
        entry.mlExtraID = item.extraId;
        // The strings now belong to the array, and SafeArrayDestroy frees them through the record
        // information.
        entry.mbsPath = SysAllocString(item.path.c_str());
        entry.mbsPath2 = SysAllocString(item.path2.c_str());
        entry.mlKind = item.kind;
        entry.mlVersion = item.version;
    }
    SafeArrayUnaccessData(array);
    // The old array goes only once the new one is filled, so a failed Create keeps the earlier
    // items.
    if (mArray)
        SafeArrayDestroy(mArray);
    mArray = array;
    return S_OK;
}

VaultCommand::VaultCommand(long kind, IDispatch *vault, long folderId, long commandId)
{
    mRecord.mlCmdKind = kind;
    mRecord.mlCurrentFolderID = folderId;
    mRecord.mlCommandID = commandId;
    mRecord.mpoVault = vault;
}

VaultCommand::~VaultCommand()
{
    SysFreeString(mRecord.mbsButtonText);
}

void VaultCommand::SetParentWindow(HWND window)
{
    // Window handles travel as 32-bit values.
    mRecord.mlParentWnd = static_cast<long>(reinterpret_cast<LONG_PTR>(window));
}

void VaultCommand::SetButtonText(const wchar_t *text)
{
    // The record owns its text, so the previous one is freed first; SysFreeString accepts null.
    SysFreeString(mRecord.mbsButtonText);
    mRecord.mbsButtonText = text ? SysAllocString(text) : nullptr;
}
