#include "StartupAddIns.h"
#include <Registry.h>

const wchar_t *const StartupAddIns::kFamilies[2] = {L"Software\\Kadrix\\AddInsStartup",
                                                     L"Software\\Kadrix\\Startup\\Applications"};

namespace
{
constexpr DWORD kMaxTextChars = 260;

bool readDefaultValue(HKEY key, DWORD &type, std::vector<BYTE> &data)
{
    DWORD size = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    return RegQueryValueExW(key, nullptr, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
}

bool isDwordOne(DWORD type, const std::vector<BYTE> &data)
{
    return type == REG_DWORD && data.size() == sizeof(DWORD) && *reinterpret_cast<const DWORD *>(data.data()) == 1;
}

// A non-empty, terminated text of at most 260 characters.
bool isSwitchableText(DWORD type, const std::vector<BYTE> &data)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    size_t chars = data.size() / sizeof(wchar_t);
    const wchar_t *text = reinterpret_cast<const wchar_t *>(data.data());
    return chars >= 2 && chars <= kMaxTextChars + 1 && text[chars - 1] == L'\0' && text[0] != L'\0';
}
} // namespace

void StartupAddIns::mvSwitchOff()
{
    m_oldValues.clear();
    for (const wchar_t *family : kFamilies)
        mvDisableAddInsUnderKey(family);
}

void StartupAddIns::mvDisableAddInsUnderKey(const wchar_t *family)
{
    Registry familyKey;
    if (!familyKey.mbOpen(HKEY_CURRENT_USER, family, KEY_READ, FALSE))
        return;
    wchar_t name[kMaxTextChars + 1];
    for (DWORD index = 0;; ++index)
    {
        DWORD length = kMaxTextChars + 1;
        LONG result = RegEnumKeyExW(familyKey.mhGetKey(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            continue;
        CString path;
        path.Format(L"%s\\%s", family, name);
        Registry addIn;
        if (!addIn.mbOpen(HKEY_CURRENT_USER, path, KEY_READ | KEY_WRITE, FALSE))
            continue;
        OldValue old;
        if (!readDefaultValue(addIn.mhGetKey(), old.type, old.data))
            continue;
        LONG written = ERROR_INVALID_DATA;
        if (isDwordOne(old.type, old.data))
        {
            DWORD off = 0;
            written = RegSetValueExW(addIn.mhGetKey(), nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&off),
                                     sizeof(off));
        }
        else if (isSwitchableText(old.type, old.data))
        {
            const wchar_t empty[] = L"";
            written = RegSetValueExW(addIn.mhGetKey(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(empty),
                                     sizeof(empty));
        }
        if (written == ERROR_SUCCESS)
            m_oldValues.emplace(path, std::move(old));
    }
}

void StartupAddIns::mvRestore() const
{
    for (const auto &entry : m_oldValues)
    {
        Registry addIn;
        if (!addIn.mbOpen(HKEY_CURRENT_USER, entry.first, KEY_READ | KEY_WRITE, FALSE))
            continue;
        const OldValue &old = entry.second;
        RegSetValueExW(addIn.mhGetKey(), nullptr, 0, old.type, old.data.data(), static_cast<DWORD>(old.data.size()));
    }
}
