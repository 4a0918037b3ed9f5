// One open registry key, closed when it goes.
#pragma once
#include <windows.h>

class RegKey
{
public:
    RegKey() = default;
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;
    ~RegKey()
    {
        if (mKey)
            RegCloseKey(mKey);
    }

    HKEY *Put() { return &mKey; }
    HKEY Get() const { return mKey; }

private:
    HKEY mKey = nullptr;
};
