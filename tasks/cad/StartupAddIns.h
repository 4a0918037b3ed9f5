#pragma once
// The CAD application's start-up add-ins, switched off in the current user's registry for the
// length of a task run and switched back afterwards with their old values and types.
#include <afxstr.h>
#include <windows.h>
#include <map>
#include <vector>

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

private:
    struct OldValue
    {
        DWORD type;
        std::vector<BYTE> data;
    };
    // Full key path to its old default value, in key order; the first entry for a key wins.
    std::map<CString, OldValue> m_oldValues;
};
