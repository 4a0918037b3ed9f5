/*
 * Resolves the client's folders, language and vault keys from the registry. moGetPath is the
 * centre: it reads a folder from the machine key or builds it from another folder, calling itself
 * for the base. The product keys are opened on first use and kept, and some folders are cached
 * once found. moGetLanguage is more than a read, as it can store the machine's default for the
 * user, and moGetPath calls it for the language folder.
 */
#include "SettingsLight.h"

#include <shlobj.h>

const wchar_t gszProductKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise";

namespace {

const REGSAM readWrite = KEY_READ | KEY_WRITE; // 0x2001F

// An empty folder stays empty, so callers can still tell that nothing was found.
CString withBackslash(CString folder)
{
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\')
        folder += L'\\';
    return folder;
}

// Accepts the null that the key getters return on failure. The folder is assigned only on success,
// so a caller's cache or default is left as it was.
bool readFolder(Registry *pKey, const wchar_t *pszValueName, CString &folder)
{
    CString value;
    if (!pKey || !pKey->mbQueryString(pszValueName, value) || value.IsEmpty())
        return false;
    folder = withBackslash(value);
    return true;
}

// True for folders as well as files.
bool fileExists(const CString &path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// "S" is how older clients stored the default language.
CString normalLanguage(const CString &language)
{
    return language.CompareNoCase(L"S") == 0 ? CString(L"GB") : language;
}

// Asks only whether the value exists, whatever its type. It bypasses the Registry wrapper, so the
// key's last result does not change.
bool hasValue(Registry &key, const wchar_t *pszValueName)
{
    return RegQueryValueExW(key.mhGetKey(), pszValueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

REGSAM vaultKeyAccess(DWORD flags)
{
    REGSAM access = 0;
    if (flags & e_vaultKeyRead)
        access |= KEY_READ;
    if (flags & e_vaultKeyWrite)
        access |= KEY_WRITE;
    return access;
}

} // namespace

// A failed open leaves no key behind, so the next call tries again.
Registry *SettingsLight::mpUserKey()
{
    if (!m_userKey.mhGetKey() && !m_userKey.mbOpen(HKEY_CURRENT_USER, gszProductKey, readWrite, TRUE))
        return nullptr;
    return &m_userKey;
}

Registry *SettingsLight::mpMachineKey()
{
    return mpMachineKeyView(m_machineKey, 0);
}

// A view of 0 means the process's own registry view. The key is opened for reading and never
// created, so null also covers a product key that does not exist.
Registry *SettingsLight::mpMachineKeyView(Registry &key, REGSAM view)
{
    if (!key.mhGetKey() && !key.mbOpen(HKEY_LOCAL_MACHINE, gszProductKey, KEY_READ | view, FALSE))
        return nullptr;
    return &key;
}

// Only a folder that was found fills the cache; after a failure it stays empty and the next call
// reads the registry again.
CString SettingsLight::moCachedFolder(CString &cache, Registry *pKey, const wchar_t *pszValueName)
{
    if (cache.IsEmpty())
        readFolder(pKey, pszValueName, cache);
    return cache;
}

// Not cached: the value is read on each call, and the fallback is used when it is absent or empty.
CString SettingsLight::moMachineFolder(const wchar_t *pszValueName, const CString &fallback)
{
    CString folder;
    return readFolder(mpMachineKey(), pszValueName, folder) ? folder : fallback;
}

CString SettingsLight::moGetPath(int kind)
{
    switch (kind) {
    case e_installationFolder:
    case e_installationFolder2:
    case e_installationFolder5:
        return moCachedFolder(m_installationFolder, mpMachineKey(), L"Location");
    case e_sharedFolder:
        return moCachedFolder(m_sharedFolder, mpMachineKey(), L"SharedLocation");
    case e_userDataFolder:
        return moUserDataFolder();
    case e_stringFileFolder:
        return moMachineFolder(L"LanFileDir", moGetPath(e_sharedFolder) + L"LanFiles\\");
    case e_fileFormatFilterFolder:
        return moMachineFolder(L"InsoBinDir", moGetPath(e_sharedFolder) + L"FileFormats\\InsoBin\\");
    case e_installationFolder64:
        return moCachedFolder(m_installationFolder64, mpMachineKeyView(m_machineKey64, KEY_WOW64_64KEY), L"Location");
    case e_languageFolder:
        // The language is appended to a configured LangDir too. With no LangDir, a 64-bit Location
        // of C:\App and the language GB, the result is C:\App\Lang\GB\.
        return moMachineFolder(L"LangDir", moGetPath(e_installationFolder64) + L"Lang\\") + moGetLanguage() + L"\\";
    case e_helpFile:
        return moHelpFile();
    case e_defaultDataFolder:
        return moMachineFolder(L"DefaultDataDir", moGetPath(e_installationFolder64) + L"Default Data\\");
    case e_defaultCardFolder:
        return moMachineFolder(L"DefaultCardDir", moGetPath(e_installationFolder64) + L"Default Cards\\");
    case e_stringFileParentFolder:
        return moStringFileParentFolder();
    case e_defaultConfigurationsFolder:
        return moMachineFolder(L"DefConfigDir", moGetPath(e_installationFolder64) + L"Default Configurations\\");
    case e_vaultConfigurationsFile:
        return moGetPath(e_defaultConfigurationsFolder) + L"Hoardset.ini";
    case e_helpWebAddressTemplate:
        return L"https://help.kadrix.com/%s/%s/EnterpriseVORN/%s/%s";
    case e_installationFolder32:
        return moCachedFolder(m_installationFolder32, mpMachineKeyView(m_machineKey32, KEY_WOW64_32KEY), L"Location");
    }
    return CString();
}

// Without any base folder there is nothing to build on: the result stays empty and nothing is
// created, rather than a folder below the current drive's root.
CString SettingsLight::moUserDataFolder()
{
    if (!m_userDataFolder.IsEmpty())
        return m_userDataFolder;
    CString base;
    // Tries the local folder, then the roaming one, then the environment variable. A failed lookup
    // leaves base empty, which the check further down relies on.
    if (!gbGetSpecialFolderPath(nullptr, base, CSIDL_LOCAL_APPDATA, TRUE) &&
        !gbGetSpecialFolderPath(nullptr, base, CSIDL_APPDATA, TRUE)) {
        DWORD length = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
        if (length > 0) {
            // The length from the measuring call already counts the terminator, so it is enough
            // for the buffer.
            GetEnvironmentVariableW(L"APPDATA", base.GetBuffer(length), length);
            base.ReleaseBuffer();
        }
    }
    // Drops trailing backslashes so that the joins below produce exactly one.
    base.TrimRight(L'\\');
    if (base.IsEmpty())
        return CString();
    m_userDataFolder = base + L"\\KADRIX\\KADRIX VORN\\";
    if (!fileExists(m_userDataFolder + L".")) {
        // CreateDirectoryW makes one level at a time, so the parent comes first; its failure when
        // the parent already exists does no harm.
        CreateDirectoryW(base + L"\\KADRIX", nullptr);
        CreateDirectoryW(base + L"\\KADRIX\\KADRIX VORN", nullptr);
    }
    return m_userDataFolder;
}

// The help file of the client's language, else the English one, else the first path anyway.
CString SettingsLight::moHelpFile()
{
    CString path = moGetPath(e_languageFolder) + L"Ambrey.chm";
    if (fileExists(path))
        return path;
    CString language = moGetLanguage();
    if (language.CompareNoCase(L"GB") != 0) {
        CString english = path;
        // The enclosing backslashes restrict the match to a whole folder name:
        // C:\App\Lang\DE\Ambrey.chm becomes C:\App\Lang\GB\Ambrey.chm.
        english.Replace(L"\\" + language + L"\\", L"\\GB\\");
        if (fileExists(english))
            return english;
    }
    return path;
}

CString SettingsLight::moStringFileParentFolder()
{
    CString folder = moGetPath(e_stringFileFolder);
    folder.TrimRight(L'\\');
    return folder.Left(folder.ReverseFind(L'\\') + 1);
}

// The user's own choice wins; otherwise the machine's default, which is then stored for the user
// too. A standard user may only read the machine key: the language is still read there.
CString SettingsLight::moGetLanguage()
{
    Registry *pUser = mpUserKey();
    if (!pUser)
        return L"GB";
    Registry global;
    bool globalOpen = global.mbOpen(pUser->mhGetKey(), L"Vaults\\_-Global\\Settings", readWrite, TRUE);
    CString language;
    // A stored "S" counts as no choice: control goes on to the machine's default, which then
    // replaces it.
    if (globalOpen && global.mbQueryString(L"0", language) && language.CompareNoCase(L"S") != 0)
        return language;
    Registry machine;
    if (!machine.mbOpen(HKEY_LOCAL_MACHINE, gszProductKey, readWrite, FALSE) &&
        !machine.mbOpen(HKEY_LOCAL_MACHINE, gszProductKey, KEY_READ, FALSE))
        return L"GB";
    if (!machine.mbQueryString(L"DefaultLanguage", language))
        return L"GB";
    language = normalLanguage(language);
    // From here on the writes are best effort: their results are ignored, and the machine write
    // fails when only the read-only open succeeded.
    if (globalOpen) {
        global.mbSetString(L"0", language);
        pUser->mbSetString(L"Language", language);
        machine.mbSetString(L"DefaultLanguage", language);
        Registry machine32;
        // The 32-bit view is updated only where it already has the value; none is added there.
        if (machine32.mbOpen(HKEY_LOCAL_MACHINE, gszProductKey, readWrite | KEY_WOW64_32KEY, FALSE) &&
            hasValue(machine32, L"DefaultLanguage"))
            machine32.mbSetString(L"DefaultLanguage", language);
    }
    return language;
}

// Opens the vault's subkey below Databases in the machine key or Vaults in the user key. The
// flags' low byte picks one branch or the order of both; higher bits choose access and registry
// view. With a value name, a branch counts only if its vault key has that value.
bool SettingsLight::mbOpenVaultKey(const wchar_t *pszVault, Registry &key, const wchar_t *pszValueName,
    BOOL bCreate, DWORD flags)
{
    if (!pszVault || !*pszVault)
        return false;
    DWORD mode = flags & 0xFF;
    if (mode != e_vaultKeyDatabases && mode != e_vaultKeyVaults && mode != e_vaultKeyDatabasesFirst &&
        mode != e_vaultKeyVaultsFirst)
        return false;
    // Both product keys must open, even when the mode uses just one of them.
    if (!mpMachineKey() || !mpUserKey())
        return false;
    REGSAM access = vaultKeyAccess(flags);

    Registry databases, vaults;
    if (mode != e_vaultKeyVaults) {
        // The 32-bit view's branch hangs below the product key as that view sees it.
        Registry *pParent = (flags & e_vaultKeyDatabases32) ? mpMachineKeyView(m_machineKey32, KEY_WOW64_32KEY)
                                                          : mpMachineKey();
        if (pParent)
            databases.mbOpen(pParent->mhGetKey(), L"Databases", access, bCreate);
    }
    if (mode != e_vaultKeyDatabases)
        vaults.mbOpen(mpUserKey()->mhGetKey(), L"Vaults", access, bCreate);

    Registry *branches[2] = {&databases, &vaults};
    // Puts the preferred branch first. A single-branch mode then looks at index 0 only, while
    // e_vaultKeyVaultsFirst tries vaults and then databases.
    if (mode == e_vaultKeyVaults || mode == e_vaultKeyVaultsFirst)
        std::swap(branches[0], branches[1]);
    int tries = (mode == e_vaultKeyDatabasesFirst || mode == e_vaultKeyVaultsFirst) ? 2 : 1;

    for (int i = 0; i < tries; ++i) {
        HKEY hBranch = branches[i]->mhGetKey();
        // Opening closes what key held, so a first match without the value is replaced by the
        // second. After a false result key may still hold the last vault key opened, so callers
        // must go by the return value.
        if (!hBranch || !key.mbOpen(hBranch, pszVault, access, bCreate))
            continue;
        if (!pszValueName || hasValue(key, pszValueName))
            return true;
    }
    return false;
}

// The path is written only on success; moUserDataFolder depends on that when it tries one folder
// after another.
bool gbGetSpecialFolderPath(HWND hOwner, CString &path, int folder, BOOL bCreate)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!SHGetSpecialFolderPathW(hOwner, buffer, folder, bCreate))
        return false;
    path = buffer;
    return true;
}
