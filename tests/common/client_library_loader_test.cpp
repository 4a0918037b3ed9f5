/*
 * Calls the delay-load hook directly with hand-made notifications instead of triggering real
 * delayed imports. The fixture points the product key's Location value at CLIENT_FOLDER, and the
 * tests check which requests the hook answers and where the module came from. A null result means
 * the hook leaves the request to the standard routine.
 */
#include "ProductKeySandbox.h"

#include <ClientLibraryLoader.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring modulePath(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

HMODULE preLoad(const char *library, std::initializer_list<const wchar_t *> libraries, unsigned notification = dliNotePreLoadLibrary)
{
    // Fields other than the size and library name stay zero, so the hook has just those two to
    // work with.
    DelayLoadInfo info{};
    info.cb = sizeof info;
    info.szDll = library;
    return reinterpret_cast<HMODULE>(ClientLibraryLoader(notification, &info, libraries));
}

class ClientLibraryLoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ProductKeySandbox::mvClear();
        ProductKeySandbox::mvSetString(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"", L"Location", CLIENT_FOLDER);
    }
    void TearDown() override { ProductKeySandbox::mvClear(); }
};

} // namespace

TEST_F(ClientLibraryLoaderTest, LeavesOtherNotificationsAndLibrariesToTheStandardRoutine)
{
    // The library is a listed one here, so the notification alone must cause the refusal.
    for (unsigned notification : {dliStartProcessing, dliNotePreGetProcAddress, dliFailLoadLib, dliFailGetProc,
             dliNoteEndProcessing})
        EXPECT_EQ(nullptr, preLoad("Quibbet.dll", {L"Quibbet.dll"}, notification)) << notification;
    // Near misses show that the whole name has to match: no missing extension, suffix or prefix is
    // accepted.
    for (const char *library : {"Lexmund.dll", "Quibbet", "Quibbet.dll.old", "xQuibbet.dll", "kernel32.dll"})
        EXPECT_EQ(nullptr, preLoad(library, {L"Quibbet.dll"})) << library;
    EXPECT_EQ(nullptr, preLoad("Quibbet.dll", {}));
}

TEST_F(ClientLibraryLoaderTest, LoadsAListedLibraryByFullPathFromTheClientFolder)
{
    struct {
        const char *asked;
        const wchar_t *loaded;
    } const cases[] = {
        {"Quibbet.dll", L"Quibbet.dll"}, {"QUIBBET.DLL", L"Quibbet.dll"}, {"chronel.Dll", L"Chronel.dll"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.asked);
        HMODULE module = preLoad(test.asked, {L"Quibbet.dll", L"Chronel.dll"});
        ASSERT_NE(nullptr, module);
        // The comparison is case-sensitive, so "QUIBBET.DLL" must load under the listed spelling.
        // CLIENT_FOLDER has to end in a separator, since the name is appended directly.
        EXPECT_EQ(std::wstring(CLIENT_FOLDER) + test.loaded, modulePath(module));
        FreeLibrary(module);
    }
}
