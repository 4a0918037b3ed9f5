/*
 * Tests where a file's icons, flags and description come from: registry entries of its type, the
 * file itself, a sample file, or an icon handler. The fixture registers invented extensions and a
 * fake handler before each test, and iconsOf runs the lookup and turns the icons into colours. As
 * the test icons are each of one colour, red, blue or green tells which source answered. The later
 * tests call the type and handler lookups directly and check the handler's records as well.
 */
#include "CommonWinFixture.h"
#include "ShellIconFakes.h"

#include <ShellIcons.h>

#include <gtest/gtest.h>

namespace {

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

std::wstring ownProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Returns void because ASSERT needs it; a failure ends this helper, not the test that called it.
void writeFileCopy(const std::wstring &from, const std::wstring &to)
{
    ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE));
}

// One lookup's outcome as plain values, so a test has no icon handles to destroy.
struct Found
{
    int result;
    COLORREF small, large;
    UINT flags;
    CString description;
};

// Looks the file up once, samples each icon's colour and destroys the icons. The handles start as
// null, so an icon that was not delivered shows up as CLR_INVALID in the colours.
Found iconsOf(const std::wstring &file)
{
    HICON small = nullptr, large = nullptr;
    Found found = {};
    // No test expects this value, so a comparison of the flags fails if the call leaves them
    // unwritten.
    found.flags = 0xDEAD;
    found.result = giGetShellIcons(file.c_str(), &small, &large, &found.flags, &found.description);
    found.small = gcIconColour(small);
    found.large = gcIconColour(large, 32);
    if (small)
        DestroyIcon(small);
    if (large)
        DestroyIcon(large);
    return found;
}

// Each extension stands for one way to an icon: a file named in DefaultIcon, a resource in a
// library, the file itself through %1, the class behind a CLSID entry, and a shell handler. The
// fake handler is new for each test, so its count of created handlers starts at 0.
class ShellIconsTest : public testing::Test
{
protected:
    ShellIconsTest()
        : typeExt(L".cwtype", L"CommonWin.Type"), typeName(L"CommonWin.Type", L"Common test type"),
          typeIcon(L"CommonWin.Type\\DefaultIcon", RED_ICON_FILE), resExt(L".cwres", L"CommonWin.Res"),
          resIcon(L"CommonWin.Res\\DefaultIcon", ownProgram() + L",-102"), ownExt(L".cwown", L"CommonWin.Own"),
          ownIcon(L"CommonWin.Own\\DefaultIcon", L"%1"), clsExt(L".cwcls", L"CommonWin.Cls"),
          clsLink(L"CommonWin.Cls\\CLSID", kFakeHandlerText), clsIcon(std::wstring(L"CLSID\\") + kFakeHandlerText,
                                                                     L"Common test class"),
          clsDefault(std::wstring(L"CLSID\\") + kFakeHandlerText + L"\\DefaultIcon", BLUE_ICON_FILE),
          handlerExt(L".cwhandler", L"CommonWin.Handler"),
          handlerKey(L"CommonWin.Handler\\shellex\\IconHandler", kFakeHandlerText)
    {
    }

    ClassesKey typeExt, typeName, typeIcon, resExt, resIcon, ownExt, ownIcon, clsExt, clsLink, clsIcon, clsDefault,
        handlerExt, handlerKey;
    FakeIconHandlerClass handler;
};

} // namespace

TEST_F(ShellIconsTest, NamesWithoutExtensionHaveNoIconAndNoDescription)
{
    // In the second name the dot belongs to the folder, so it must not be taken for the start of
    // an extension.
    for (const wchar_t *name : {L"README", L"C:\\dir.d\\file"}) {
        Found found = iconsOf(name);
        EXPECT_EQ(e_shellIconsNone, found.result) << name;
        EXPECT_STREQ(L"", found.description) << name;
    }
}

TEST_F(ShellIconsTest, TypeEntriesGiveTheirIcons)
{
    const struct
    {
        const wchar_t *name;
        int result;
        COLORREF colour;
        const wchar_t *description;
    } cases[] = {
        // DefaultIcon naming a file without an index: its first icon.
        {L"a.cwtype", e_shellIconsOfType, kRed, L"Common test type"},
        // A library, a comma and -102: the library's icon resource 102.
        {L"a.cwres", e_shellIconsOfType, kBlue, L"CWRES File"},
        // No DefaultIcon of its own: the class's.
        {L"a.cwcls", e_shellIconsOfType, kBlue, L"CWCLS File"},
    };
    for (const auto &c : cases) {
        Found found = iconsOf(gsTempFile(c.name));
        EXPECT_EQ(c.result, found.result) << c.name;
        // The small and the large icon are checked apart, as they are separate outputs.
        EXPECT_EQ(c.colour, found.small) << c.name;
        EXPECT_EQ(c.colour, found.large) << c.name;
        EXPECT_EQ(0u, found.flags) << c.name;
        EXPECT_STREQ(c.description, found.description) << c.name;
    }
}

TEST_F(ShellIconsTest, PercentOneTakesTheFilesOwnFirstIcon)
{
    std::wstring withIcon = gsTempFile(L"blue.cwown"), text = gsTempFile(L"text.cwown");
    // An icon file under the .cwown ending: %1 then leads to a file that does have an icon.
    writeFileCopy(BLUE_ICON_FILE, withIcon);
    HANDLE file = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    // 22 is the length of the text with its line end, without the terminator.
    WriteFile(file, "plain text, no icons\r\n", 22, &written, nullptr);
    CloseHandle(file);

    Found found = iconsOf(withIcon);
    EXPECT_EQ(e_shellIconsOfFile, found.result);
    EXPECT_EQ(2u, found.flags);
    EXPECT_EQ(kBlue, found.small);
    EXPECT_EQ(kBlue, found.large);
    found = iconsOf(text);
    EXPECT_EQ(e_shellIconsNone, found.result);
    // The flags are still reported when the file turns out to have no icon.
    EXPECT_EQ(2u, found.flags);
}

TEST_F(ShellIconsTest, UnknownExtensionGetsTheShellsIconOfASampleFile)
{
    Found found = iconsOf(gsTempFile(L"a.cwnone"));
    EXPECT_EQ(e_shellIconsOfFile, found.result);
    // Which picture the shell chooses is not fixed, so the test asks only that there is one.
    EXPECT_NE(CLR_INVALID, found.small);
    EXPECT_NE(CLR_INVALID, found.large);
    EXPECT_STREQ(L"CWNONE File", found.description);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The sample, named 0 plus the extension, must be gone from the temporary folder afterwards.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((std::wstring(temp) + L"0.cwnone").c_str()));
    // A type without a registered name is called by its extension in capitals and the word File;
    // an empty extension leaves the word alone.
    EXPECT_STREQ(L"File", goFileTypeName(L""));
    EXPECT_STREQ(L"DAT File", goFileTypeName(L"dat"));
}

// The sample would be made outside the temporary folder, or as a stream of another file.
TEST_F(ShellIconsTest, ExtensionThatNamesAPathGetsNoSample)
{
    // Appended to a sample's name, a:b would name a stream b of the file 0.a, and a/b a file
    // inside a folder 0.a.
    for (const wchar_t *name : {L"vault.a:b", L"vault.a/b"}) {
        Found found = iconsOf(name);
        EXPECT_EQ(e_shellIconsNone, found.result) << name;
        EXPECT_EQ(CLR_INVALID, found.small) << name;
    }
}

TEST_F(ShellIconsTest, HandlerThatReportsPerFileIconsMakesThemTheFiles)
{
    std::wstring file = gsTempFile(L"a.cwhandler");
    // An empty file is enough: the handler's location names the icon, but the file has to exist
    // for one to be made.
    CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    handler.location = RED_ICON_FILE;
    handler.flags = GIL_PERINSTANCE;
    Found found = iconsOf(file);
    EXPECT_EQ(e_shellIconsOfFile, found.result);
    EXPECT_EQ(UINT(GIL_PERINSTANCE), found.flags);
    EXPECT_EQ(kRed, found.small);
    // Checked before the second lookup, which may create another handler.
    EXPECT_EQ(1, handler.created);
    EXPECT_EQ(file, handler.loadedFile);

    // Without per-file flags the icon is the type's.
    handler.flags = 0;
    EXPECT_EQ(e_shellIconsOfType, iconsOf(file).result);
}

TEST_F(ShellIconsTest, CadTypesNeverAskTheirHandler)
{
    for (const wchar_t *ext : {L"kdxprt", L"prt", L"kdxasm", L"asm", L"kdxdrw", L"drw", L"mat"}) {
        HKEY existing = nullptr;
        std::wstring key = std::wstring(L".") + ext;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS) {
            RegCloseKey(existing);
            continue; // the prefix has the type already: leave it alone
        }
        // Both a handler and a DefaultIcon are registered, so the red icon together with a
        // creation count of 0 shows that the handler was passed over.
        ClassesKey extKey(key, L"CommonWin.Cad"), handlerKey(L"CommonWin.Cad\\shellex\\IconHandler", kFakeHandlerText),
            iconKey(L"CommonWin.Cad\\DefaultIcon", RED_ICON_FILE);
        HICON small = nullptr, large = nullptr;
        UINT flags = 0;
        // The extension is passed without its dot, unlike the registry key above.
        EXPECT_EQ(e_shellIconsOfType, giGetTypeIcons(ext, &small, &large, gsTempFile(L"a.cad").c_str(), &flags, nullptr))
            << ext;
        EXPECT_EQ(kRed, gcIconColour(small)) << ext;
        DestroyIcon(small);
        DestroyIcon(large);
    }
    EXPECT_EQ(0, handler.created);
}

// A handler that COM cannot create is loaded straight from its library: only by an absolute path,
// and without touching the process's current directory.
TEST_F(ShellIconsTest, HandlerLibraryIsLoadedOnlyByItsAbsolutePath)
{
    // Unlike the fake handler's id, this one has no class object registered in the process, so the
    // library named in the registry has to be tried.
    const wchar_t classId[] = L"{3D9A6C12-5E47-4B80-9F21-7C4E8B0A6D35}";
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program);
    // Keeps the trailing backslash, so a file name can be appended directly.
    folder.resize(folder.rfind(L'\\') + 1);
    wchar_t before[MAX_PATH] = {}, after[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    std::wstring file = gsTempFile(L"a.cwdirect");
    CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // The workflow-icon library has no class-object entry: found, loaded and let go again.
    for (const std::wstring &server : {std::wstring(L"Trellicon.dll"), folder + L"Trellicon.dll"}) {
        // Declared inside the loop, so each server path is registered for its own turn.
        ClassesKey key(std::wstring(L"CLSID\\") + classId + L"\\InProcServer32", server);
        HICON small = nullptr, large = nullptr;
        EXPECT_EQ(e_shellIconsNone, giGetHandlerIcons(classId, file.c_str(), &small, &large, nullptr));
        GetCurrentDirectoryW(MAX_PATH, after);
        // Loading from the library's folder must not be done by changing the current directory.
        EXPECT_STREQ(before, after);
        // A module found here would mean that a reference to the library was left behind.
        EXPECT_EQ(nullptr, GetModuleHandleW((folder + L"Trellicon.dll").c_str()));
    }
    ComDll library;
    // The bare name is refused as such; the full path fails because the library lacks the
    // class-object entry. Neither may leave a module handle in the object.
    EXPECT_FALSE(library.mbLoad(L"Trellicon.dll"));
    EXPECT_FALSE(library.mbLoad((folder + L"Trellicon.dll").c_str()));
    EXPECT_EQ(nullptr, library.mhModule);
    // An id that cannot be parsed gives no icons, and this path accepts null for every output.
    EXPECT_EQ(e_shellIconsNone, giGetHandlerIcons(L"{not a class id}", file.c_str(), nullptr, nullptr, nullptr));
}

// The handler's location is a file to extract from, or, with GIL_NOTFILENAME, a key for the
// handler's own Extract; the narrow interface serves when the wide one is missing.
TEST_F(ShellIconsTest, HandlerIconsComeFromItsLocationOrItsOwnExtract)
{
    std::wstring file = gsTempFile(L"b.cwhandler");
    CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const COLORREF green = RGB(0, 255, 0);
    const struct
    {
        bool narrowOnly;
        UINT flags;
        int index;
        COLORREF colour;
    } cases[] = {
        {false, 0, 0, kBlue},               // the first icon of the file named
        {true, 0, 0, kBlue},
        {false, GIL_NOTFILENAME, 7, green}, // the handler draws it itself
        {true, GIL_NOTFILENAME, 7, green},
    };
    for (const auto &c : cases) {
        handler.narrowOnly = c.narrowOnly;
        handler.flags = c.flags;
        handler.index = c.index;
        // The location is the blue file in all four cases, so blue shows extraction from the file
        // and green the handler's own drawing.
        handler.location = BLUE_ICON_FILE;
        // Cleared so that an earlier case's record cannot pass for this one's.
        handler.extractedLocation.clear();
        HICON small = nullptr, large = nullptr;
        UINT flags = 0;
        EXPECT_EQ(e_shellIconsOfType, giGetHandlerIcons(kFakeHandlerText, file.c_str(), &small, &large, &flags))
            << c.narrowOnly << c.flags;
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.colour, gcIconColour(small)) << c.narrowOnly << c.flags;
        EXPECT_EQ(c.colour, gcIconColour(large, 32)) << c.narrowOnly << c.flags;
        if (c.flags & GIL_NOTFILENAME) {
            EXPECT_EQ(std::wstring(BLUE_ICON_FILE), handler.extractedLocation);
            // The index set in the fake's location answer comes back to its Extract unchanged.
            EXPECT_EQ(7u, handler.extractedIndex);
            // The low word is the large size, 0x20 or 32, and the high word the small size, 0x10
            // or 16.
            EXPECT_EQ(0x00100020u, handler.extractedSizes);
        }
        DestroyIcon(small);
        DestroyIcon(large);
    }
    // Without the file on disk the location is told but no icon is made.
    handler.narrowOnly = false;
    // The last case left GIL_NOTFILENAME set; here the location must name a file again.
    handler.flags = 0;
    HICON small = nullptr, large = nullptr;
    EXPECT_EQ(e_shellIconsOfType,
              giGetHandlerIcons(kFakeHandlerText, gsTempFile(L"missing.cwhandler").c_str(), &small, &large, nullptr));
    EXPECT_EQ(nullptr, small);
}
