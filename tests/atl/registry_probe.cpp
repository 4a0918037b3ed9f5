/*
 * The reading helpers turn Win32 registry failures into plain results: false, -1, or a RegValue
 * whose exists is still false. A value is read as raw bytes plus its type, and Text() or Number()
 * interprets those bytes later without looking at the type. A helper that opens a key closes it
 * before returning, so no handle outlives a call.
 */
#include "registry_probe.h"

#include <cstring>

std::wstring RegValue::Text() const
{
    std::wstring text(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / sizeof(wchar_t));
    // Drops one terminator at most: 6 bytes holding "A4" and a null give 3 characters, then 2.
    if (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

DWORD RegValue::Number() const
{
    DWORD n = 0;
    // Data of any other size than 4 bytes reads as 0.
    if (bytes.size() == sizeof(n))
        memcpy(&n, bytes.data(), sizeof(n));
    return n;
}

bool KeyExists(HKEY root, const std::wstring &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

RegValue ReadValue(HKEY root, const std::wstring &path, const wchar_t *name)
{
    RegValue value;
    DWORD size = 0;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return value;
    value.bytes.resize(size);
    // The first call only asked for the size; exists turns true after this one succeeds.
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.bytes.data(), &size) !=
        ERROR_SUCCESS)
        return value;
    value.bytes.resize(size);
    value.exists = true;
    return value;
}

namespace {

int CountOf(HKEY root, const std::wstring &path, bool subkeys)
{
    HKEY key = nullptr;
    // -1 keeps a key that cannot be opened apart from an empty one, which counts 0.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD nKeys = 0, nValues = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &nKeys, nullptr, nullptr, &nValues, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return static_cast<int>(subkeys ? nKeys : nValues);
}

} // namespace

int CountSubkeys(HKEY root, const std::wstring &path) { return CountOf(root, path, true); }
int CountValues(HKEY root, const std::wstring &path) { return CountOf(root, path, false); }

void DeleteTree(HKEY root, const std::wstring &path)
{
    RegDeleteTreeW(root, path.c_str());
}

void CreateKey(HKEY root, const std::wstring &path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS)
        RegCloseKey(key);
}
