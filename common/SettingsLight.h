// The vault client's installation settings: its folders and files by kind, its language and the
// registry key of one vault, read from the client's product key under HKLM and HKCU.
#pragma once

#include "Registry.h"

extern const wchar_t gszProductKey[]; // "Software\Kadrix\Applications\Malvetta Enterprise"

enum e_settingsPathKind {
    e_installationFolder = 0,
    e_sharedFolder = 1,
    e_installationFolder2 = 2,
    e_userDataFolder = 3,
    e_stringFileFolder = 4,
    e_installationFolder5 = 5,
    e_fileFormatFilterFolder = 6,
    e_installationFolder64 = 7,
    e_languageFolder = 8,
    e_helpFile = 9,
    e_defaultDataFolder = 10,
    e_defaultCardFolder = 11,
    e_stringFileParentFolder = 12,
    e_defaultConfigurationsFolder = 13,
    e_vaultConfigurationsFile = 14,
    e_helpWebAddressTemplate = 15,
    e_installationFolder32 = 16,
};

// Flags of SettingsLight::mbOpenVaultKey: a mode in the low byte, access bits above it.
enum e_vaultKeyFlags {
    e_vaultKeyDatabases = 0x1,         // HKLM product key\Databases\<vault> only
    e_vaultKeyVaults = 0x2,            // HKCU product key\Vaults\<vault> only
    e_vaultKeyDatabasesFirst = 0x4,
    e_vaultKeyVaultsFirst = 0x8,
    e_vaultKeyRead = 0x100,
    e_vaultKeyWrite = 0x200,
    e_vaultKeyDatabases32 = 0x400,     // the "Databases" branch of the 32-bit registry view
};

class SettingsLight {
public:
    SettingsLight() = default;
    SettingsLight(const SettingsLight &) = delete;
    SettingsLight &operator=(const SettingsLight &) = delete;
    virtual ~SettingsLight() = default;

    // The HKCU product key (created when missing, read and write), or null.
    Registry *mpUserKey();
    // The HKLM product key (read), or null.
    Registry *mpMachineKey();

    // Folders end with a backslash; an unknown kind gives an empty text.
    CString moGetPath(int kind);
    // The client's language code; "GB" when none is configured.
    CString moGetLanguage();
    // Opens the key of a vault into key; see e_vaultKeyFlags. With a value name, the key must
    // hold that value (a second branch of the mode is tried when it does not).
    bool mbOpenVaultKey(const wchar_t *pszVault, Registry &key, const wchar_t *pszValueName, BOOL bCreate,
        DWORD flags);

private:
    Registry *mpMachineKeyView(Registry &key, REGSAM view);
    // A folder value of the machine key (ending with a backslash), or the fallback when missing.
    CString moMachineFolder(const wchar_t *pszValueName, const CString &fallback);
    CString moCachedFolder(CString &cache, Registry *pKey, const wchar_t *pszValueName);
    CString moUserDataFolder();
    CString moHelpFile();
    CString moStringFileParentFolder();

    Registry m_userKey;
    Registry m_machineKey;
    Registry m_machineKey32;
    Registry m_machineKey64;
    CString m_installationFolder;
    CString m_sharedFolder;
    CString m_userDataFolder;
    CString m_installationFolder32;
    CString m_installationFolder64;
};

// The path of a shell special folder (a CSIDL); false when the shell has none.
bool gbGetSpecialFolderPath(HWND hOwner, CString &path, int folder, BOOL bCreate);
