#pragma once
// The CAD application's start-up add-ins, switched off in the current user's registry for the
// length of a task run and switched back on afterwards.
#include <afxstr.h>
#include <windows.h>
#include <map>
#include <RawRegistryValue.h>

class StartupAddIns
{
public:
    // The HKCU key families whose subkeys each describe one add-in.
    static const wchar_t *const kFamilies[2];

    // Forgets what an earlier switch-off remembered, then switches off every family.
    void mvSwitchOff();
    // Writes every remembered value back; the values stay remembered.
    void mvRestore() const;
    // Switches off the add-ins below one family; registry errors skip the subkey concerned.
    void mvDisableAddInsUnderKey(const wchar_t *family);
    // The same below a family key already open (it needs the right to enumerate its subkeys).
    void mvDisableAddInsUnderKey(HKEY familyKey, const wchar_t *family);

    // The value that switches an add-in off, or none (absent) when its value does not load it.
    static RawRegistryValue moSwitchedOff(const RawRegistryValue &old);
    // The value that switches it back on: a "1" comes back as the number 1, a text as it was.
    static RawRegistryValue moSwitchedOn(const RawRegistryValue &old);

private:
    // Full key path to its old default value, in key order; the first entry for a key wins.
    std::map<CString, RawRegistryValue> m_oldValues;
};
