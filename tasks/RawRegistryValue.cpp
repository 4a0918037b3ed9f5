/*
 * Turns registry values into raw type and bytes and back, so that what mbRead took, an absence
 * included, can be compared and later restored by mbWrite.
 */
#include "RawRegistryValue.h"
#include <cwchar>

RawRegistryValue RawRegistryValue::moNumber(DWORD number)
{
    const BYTE *bytes = reinterpret_cast<const BYTE *>(&number);
    return {true, REG_DWORD, std::vector<BYTE>(bytes, bytes + sizeof number)};
}

RawRegistryValue RawRegistryValue::moText(const wchar_t *text)
{
    const BYTE *bytes = reinterpret_cast<const BYTE *>(text);
    // The terminator is stored too: L"ab" gives 6 bytes.
    return {true, REG_SZ, std::vector<BYTE>(bytes, bytes + (wcslen(text) + 1) * sizeof(wchar_t))};
}

bool RawRegistryValue::mbRead(HKEY key, const wchar_t *name, RawRegistryValue &value)
{
    // Whatever value held before, exists stays false on every early return.
    value = RawRegistryValue();
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND)
        return true;
    if (result != ERROR_SUCCESS)
        return false;
    value.data.resize(size);
    // A value that grew since its size was asked fails here with ERROR_MORE_DATA.
    if (RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size) != ERROR_SUCCESS)
        return false;
    value.data.resize(size);
    value.exists = true;
    return true;
}

bool RawRegistryValue::mbWrite(HKEY key, const wchar_t *name) const
{
    if (!exists) {
        LONG result = RegDeleteValueW(key, name);
        // A value already gone counts as deleted.
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}
