#pragma once
// A registry value as it is stored: its type and bytes, or its absence. What the task changes in
// the user's registry for a run is kept this way, so that it goes back exactly as it was.
#include <windows.h>
#include <vector>

struct RawRegistryValue
{
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    bool operator==(const RawRegistryValue &other) const
    {
        return exists == other.exists && (!exists || (type == other.type && data == other.data));
    }
    bool operator!=(const RawRegistryValue &other) const { return !(*this == other); }

    static RawRegistryValue moNumber(DWORD number);
    static RawRegistryValue moText(const wchar_t *text);

    // False when the value could not be read; a missing value reads as absent.
    static bool mbRead(HKEY key, const wchar_t *name, RawRegistryValue &value);
    // Writes the value, or deletes it when it is absent; false on failure.
    bool mbWrite(HKEY key, const wchar_t *name) const;
};
