#include "StartupAddIns.h"
#include <Registry.h>
#include <RunJournal.h>

const wchar_t *const StartupAddIns::kFamilies[2] = {L"Software\\Kadrix\\AddInsStartup",
                                                     L"Software\\Kadrix\\Startup\\Applications"};

namespace
{
constexpr DWORD kMaxTextChars = 260;

bool isText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

bool isDword(const RawRegistryValue &value, DWORD number)
{
    return value.exists && value.type == REG_DWORD && value.data.size() == sizeof(DWORD)
        && *reinterpret_cast<const DWORD *>(value.data.data()) == number;
}

// A non-empty, terminated text of at most 260 characters.
bool isSwitchableText(const RawRegistryValue &value)
{
    if (!value.exists || !isText(value.type))
        return false;
    size_t chars = value.data.size() / sizeof(wchar_t);
    const wchar_t *text = reinterpret_cast<const wchar_t *>(value.data.data());
    return chars >= 2 && chars <= kMaxTextChars + 1 && text[chars - 1] == L'\0' && text[0] != L'\0';
}

bool isTextOne(const RawRegistryValue &value)
{
    return isSwitchableText(value) && value.data.size() == 2 * sizeof(wchar_t)
        && reinterpret_cast<const wchar_t *>(value.data.data())[0] == L'1';
}
} // namespace

RawRegistryValue StartupAddIns::moSwitchedOff(const RawRegistryValue &old)
{
    if (isDword(old, 1))
        return RawRegistryValue::moNumber(0);
    if (isSwitchableText(old))
        return RawRegistryValue::moText(L"");
    return RawRegistryValue();
}

// An expanding text keeps its type: written back as plain text, a path with variables in it
// would no longer lead to the add-in.
RawRegistryValue StartupAddIns::moSwitchedOn(const RawRegistryValue &old)
{
    return isDword(old, 1) || isTextOne(old) ? RawRegistryValue::moNumber(1) : old;
}

void StartupAddIns::mvSwitchOff()
{
    m_oldValues.clear();
    for (const wchar_t *family : kFamilies)
        mvDisableAddInsUnderKey(family);
}

void StartupAddIns::mvDisableAddInsUnderKey(const wchar_t *family)
{
    Registry familyKey;
    if (familyKey.mbOpen(HKEY_CURRENT_USER, family, KEY_READ, FALSE))
        mvDisableAddInsUnderKey(familyKey.mhGetKey(), family);
}

void StartupAddIns::mvDisableAddInsUnderKey(HKEY familyKey, const wchar_t *family)
{
    wchar_t name[kMaxTextChars + 1];
    for (DWORD index = 0;; ++index)
    {
        DWORD length = kMaxTextChars + 1;
        LONG result = RegEnumKeyExW(familyKey, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long for the buffer skips that subkey; any other error would repeat for
        // every further index.
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        CString path;
        path.Format(L"%s\\%s", family, name);
        Registry addIn;
        if (!addIn.mbOpen(HKEY_CURRENT_USER, path, KEY_READ | KEY_WRITE, FALSE))
            continue;
        RawRegistryValue old;
        if (!RawRegistryValue::mbRead(addIn.mhGetKey(), nullptr, old))
            continue;
        RawRegistryValue off = moSwitchedOff(old);
        if (!off.exists)
            continue;
        // Noted first, so that a host killed mid-run still gets the add-in back at the next run.
        RunJournal::gvNoteRegistryChange(path, nullptr, moSwitchedOn(old), off);
        if (off.mbWrite(addIn.mhGetKey(), nullptr))
            m_oldValues.emplace(path, std::move(old));
        else
            RunJournal::gvForgetRegistryChange(path, nullptr);
    }
}

void StartupAddIns::mvRestore() const
{
    for (const auto &entry : m_oldValues)
    {
        Registry addIn;
        if (addIn.mbOpen(HKEY_CURRENT_USER, entry.first, KEY_READ | KEY_WRITE, FALSE)
            && moSwitchedOn(entry.second).mbWrite(addIn.mhGetKey(), nullptr))
            RunJournal::gvForgetRegistryChange(entry.first, nullptr);
    }
}
