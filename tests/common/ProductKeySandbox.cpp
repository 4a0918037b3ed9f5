/*
 * Swaps the real registry trees out before the tests and back in afterwards, with helpers to read
 * and write values in between. The places table drives saving, restoring and clearing, so the
 * three steps cover the same keys. Saving copies each tree below backupRoot in HKCU and then
 * clears the originals; restoring clears, copies back and deletes the backup. A gtest environment
 * at the end calls the two outer steps.
 */
#include "ProductKeySandbox.h"

#include <SettingsLight.h>

#include <gtest/gtest.h>

namespace {

const wchar_t kadrix[] = L"Software\\Kadrix";
const wchar_t backupRoot[] = L"Software\\HarnockCommonTestsBackup";

struct Place {
    HKEY root;
    REGSAM view;
    const wchar_t *backupName;
};
// HKLM has separate 64-bit and 32-bit views of Software, so each needs its own entry, while HKCU
// needs one with no view flag. The backup names must differ, because all three trees are stored
// side by side under backupRoot.
const Place places[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"Machine64"},
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"Machine32"},
    {HKEY_CURRENT_USER, 0, L"User"},
};

std::wstring backupPath(const Place &place)
{
    return std::wstring(backupRoot) + L"\\" + place.backupName;
}

void deleteTree(HKEY root, REGSAM view, const wchar_t *path)
{
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
        return;
    // With a null subkey this removes the contents but leaves the key itself, which
    // RegDeleteKeyExW then removes. That call fails on a key that still has subkeys, so the order
    // matters.
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyExW(root, path, view, 0);
}

// Copies the tree at from (if any) to a new key at to; true when there was one.
bool copyTree(HKEY fromRoot, REGSAM fromView, const wchar_t *from, HKEY toRoot, REGSAM toView, const wchar_t *to)
{
    HKEY source, target;
    if (RegOpenKeyExW(fromRoot, from, 0, KEY_READ | fromView, &source) != ERROR_SUCCESS)
        return false;
    LONG rc = RegCreateKeyExW(toRoot, to, 0, nullptr, 0, KEY_ALL_ACCESS | toView, nullptr, &target, nullptr);
    EXPECT_EQ(ERROR_SUCCESS, rc);
    if (rc == ERROR_SUCCESS) {
        EXPECT_EQ(ERROR_SUCCESS, RegCopyTreeW(source, nullptr, target));
        RegCloseKey(target);
    }
    RegCloseKey(source);
    return true;
}

std::wstring productPath(const std::wstring &subkey)
{
    // An empty subkey must not leave a trailing backslash on the path.
    return subkey.empty() ? std::wstring(gszProductKey) : std::wstring(gszProductKey) + L"\\" + subkey;
}

} // namespace

void ProductKeySandbox::mvSaveAll()
{
    HKEY backup;
    // The mere presence of backupRoot marks an unfinished run, even if it holds no trees.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, backupRoot, 0, KEY_READ, &backup) == ERROR_SUCCESS) {
        RegCloseKey(backup);
        mvRestoreAll();
    }
    // A failure here returns before mvClear, so the trees are not wiped when there is no key to
    // hold their backup.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, backupRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &backup, nullptr));
    RegCloseKey(backup);
    for (const Place &place : places) {
        std::wstring to = backupPath(place);
        copyTree(place.root, place.view, kadrix, HKEY_CURRENT_USER, 0, to.c_str());
    }
    mvClear();
}

void ProductKeySandbox::mvRestoreAll()
{
    // Clearing first removes what the tests wrote, so a place that had no tree to back up ends up
    // without one again.
    mvClear();
    for (const Place &place : places) {
        std::wstring from = backupPath(place);
        copyTree(HKEY_CURRENT_USER, 0, from.c_str(), place.root, place.view, kadrix);
    }
    deleteTree(HKEY_CURRENT_USER, 0, backupRoot);
}

void ProductKeySandbox::mvClear()
{
    for (const Place &place : places)
        deleteTree(place.root, place.view, kadrix);
}

void ProductKeySandbox::mvSetString(HKEY root, REGSAM view, const std::wstring &subkey, const wchar_t *name,
    const std::wstring &value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, productPath(subkey).c_str(), 0, nullptr, 0,
                                 KEY_ALL_ACCESS | view, nullptr, &key, nullptr));
    // The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(key);
}

std::wstring ProductKeySandbox::msGetString(HKEY root, REGSAM view, const std::wstring &subkey, const wchar_t *name)
{
    HKEY key;
    if (RegOpenKeyExW(root, productPath(subkey).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return L"<absent>";
    wchar_t buffer[512] = {};
    // One character is held back, so the zeroed last element terminates the text even if the
    // stored data does not. That leaves 1022 bytes, or 510 characters plus terminator; a longer
    // value fails the query and reads as "<absent>".
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::wstring(buffer) : std::wstring(L"<absent>");
}

bool ProductKeySandbox::mbKeyExists(HKEY root, REGSAM view, const std::wstring &subkey)
{
    HKEY key;
    if (RegOpenKeyExW(root, productPath(subkey).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

namespace {

class SandboxEnvironment : public testing::Environment {
public:
    void SetUp() override { ProductKeySandbox::mvSaveAll(); }
    void TearDown() override { ProductKeySandbox::mvRestoreAll(); }
};

// Initialising this constant registers the environment before main runs. GoogleTest takes
// ownership of the object, so nothing here deletes it.
testing::Environment *const sandbox = testing::AddGlobalTestEnvironment(new SandboxEnvironment);

} // namespace
