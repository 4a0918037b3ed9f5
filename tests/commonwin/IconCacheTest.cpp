#include "CommonWinFixture.h"
#include "ShellIconFakes.h"

#include <IconCache.h>

#include <gtest/gtest.h>

namespace {

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

std::wstring besideProgram(const wchar_t *name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

COLORREF smallImageColour(IconCache &cache, int id)
{
    auto list = cache.moGetImageList(IconCache::giPixelSize(3));
    return list ? gcImageColour(list->GetSafeHandle(), id) : CLR_INVALID;
}

class IconCacheTest : public testing::Test
{
protected:
    IconCacheTest()
        : ext(L".cwcache", L"CommonWin.Cache"), icon(L"CommonWin.Cache\\DefaultIcon", RED_ICON_FILE),
          handlerExt(L".cwperfile", L"CommonWin.PerFile"),
          handlerKey(L"CommonWin.PerFile\\shellex\\IconHandler", kFakeHandlerText)
    {
    }

    ClassesKey ext, icon, handlerExt, handlerKey;
    IconCache cache;
};

} // namespace

TEST_F(IconCacheTest, StockIconsAreLoadedInTheirOrderOnTheFirstLookup)
{
    const struct
    {
        WfIconID id;
        const wchar_t *png;
        int image;
    } stock[] = {
        {127, L"PNG_UNKNOWN", 0},          {121, L"PNG_FOLDER_VAULT", 1},   {126, L"PNG_FOLDER_VAULT", 2},
        {122, L"PNG_FOLDER_GRAY", 3},      {123, L"PNG_OPEN_FOLDER_GRAY", 4}, {125, L"PNG_FOLDER_OFFLINE", 5},
        {120, L"PNG_OPEN_OFFLINE", 6},     {124, L"PNG_OVERLAY_SHARED", 7}, {128, L"PNG_COMPUTER", 8},
        {130, L"PNG_LINK", 9},             {986, L"PNG_OVERLAY_LNK_ARROW", 10}, {131, L"PNG_WORKFLOW", 11},
        {314, L"PNG_IGNORE_PREV_STATE_PARAM", 12},
    };
    for (const auto &s : stock)
        EXPECT_EQ(s.image, cache.miGetNamedIcon(s.id, 0, s.png, 3)) << s.id;
    // Every list holds every id: small and large.
    for (int kind : {3, 4}) {
        auto list = cache.moGetImageList(IconCache::giPixelSize(kind));
        ASSERT_TRUE(list);
        EXPECT_EQ(13, list->GetImageCount()) << kind;
        EXPECT_EQ(13, list->miCovered) << kind;
    }
}

TEST_F(IconCacheTest, NamesWithoutExtensionShareTheUnknownFileIcon)
{
    int readme = cache.miGetIconForFileName(L"README");
    EXPECT_EQ(13, readme); // the first id after the stock icons
    EXPECT_EQ(readme, cache.miGetIconForFileName(L"C:\\dir.d\\file"));
    EXPECT_EQ(readme, cache.miGetIconForFileName(L"name."));
    // A type without any shell icon (here: no sample file may be made for it) takes the stock icon
    // with all its variants; the stock record's plain image is made anew on the way.
    int unknown = cache.miGetIconForFileName(L"vault.a:b");
    EXPECT_GT(unknown, readme);
    EXPECT_EQ(unknown, cache.miGetIconForFileName(L"README"));
    // The type's record keeps the stock image it was given first: the same picture.
    int again = cache.miGetIconForFileName(L"other.a:b");
    EXPECT_GE(again, 0);
    EXPECT_EQ(smallImageColour(cache, unknown), smallImageColour(cache, again));
}

TEST_F(IconCacheTest, ResourceIconsComeFromTheWorkflowLibrary)
{
    ASSERT_TRUE(cache.mbLoadWorkflowLibrary());
    const struct
    {
        int resource;
        bool added;
    } cases[] = {
        {851, true},   // 400 to 950: the library's PNG images by number
        {442, true},
        {951, false},  // others: icon resources of the library, which has none of that number
        {9999, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.added, cache.mbAddResourceIcon(c.resource, 16, cache.miNewImageId())) << c.resource;
}

TEST_F(IconCacheTest, FilesOfOneTypeShareOneRecord)
{
    const struct
    {
        const wchar_t *first, *second;
        bool shared;
    } cases[] = {
        {L"a.cwcache", L"C:\\Vault\\B.CWCACHE", true}, // one record per extension, in lower case
        {L"x.lnk", L"X.LNK", true},                    // a shortcut is kept by its full name
        {L"p.cwperfile", L"P.CWPERFILE", true},        // so is a file whose handler reports its own icon
        {L"p.cwperfile", L"q.cwperfile", false},
    };
    FakeIconHandlerClass handler;
    handler.location = BLUE_ICON_FILE;
    handler.flags = GIL_PERINSTANCE;
    for (const wchar_t *name : {L"p.cwperfile", L"q.cwperfile"})
        CloseHandle(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    for (const auto &c : cases) {
        int first = cache.miGetIconForFileName(c.first);
        int second = cache.miGetIconForFileName(c.second);
        EXPECT_GE(first, 0) << c.first;
        EXPECT_EQ(c.shared, first == second) << c.first << " " << c.second;
    }
    EXPECT_EQ(kRed, smallImageColour(cache, cache.miGetIconForFileName(L"a.cwcache")));
    EXPECT_EQ(kBlue, smallImageColour(cache, cache.miGetIconForFileName(L"p.cwperfile")));
    DeleteFileW(L"p.cwperfile");
    DeleteFileW(L"q.cwperfile");
}

TEST_F(IconCacheTest, AddingPastTheCoveredIdsCopiesTheIconToTheSkippedOnes)
{
    HICON red = ghSolidIcon(kRed), blue = ghSolidIcon(kBlue);
    for (int id = 0; id < 3; ++id)
        ASSERT_TRUE(cache.mbAddIcon(id, red, 16));
    ASSERT_TRUE(cache.mbAddIcon(5, blue, 16));
    auto list = cache.moGetImageList(16);
    EXPECT_EQ(6, list->GetImageCount());
    EXPECT_EQ(6, list->miCovered);
    for (int id = 3; id <= 5; ++id) {
        int position = -1;
        EXPECT_TRUE(list->maPositions.Lookup(id, position));
        EXPECT_EQ(id, position);
        EXPECT_EQ(kBlue, gcImageColour(list->GetSafeHandle(), id));
    }
    // A covered id is replaced in place.
    ASSERT_TRUE(cache.mbAddIcon(4, red, 16));
    EXPECT_EQ(6, list->GetImageCount());
    EXPECT_EQ(kRed, gcImageColour(list->GetSafeHandle(), 4));
    DestroyIcon(red);
    DestroyIcon(blue);
}

TEST_F(IconCacheTest, OverlayVariantIsMadeOncePerRecord)
{
    int plain = cache.miGetNamedIcon(127, 0, L"PNG_UNKNOWN", 3);
    int shared = cache.miGetNamedIcon(127, 1, L"PNG_UNKNOWN", 3);
    EXPECT_GE(shared, 0);
    EXPECT_NE(plain, shared);
    EXPECT_EQ(shared, cache.miGetNamedIcon(127, 1, L"PNG_UNKNOWN", 3));
    // A cache's lists share positions: the variant is in the large list too.
    auto large = cache.moGetImageList(IconCache::giPixelSize(4));
    EXPECT_GT(large->miCovered, shared);
    CIcon composed(cache.moGetImageList(IconCache::giPixelSize(3))->GetSafeHandle(), plain, 7);
    EXPECT_NE(nullptr, composed.m_hIcon);
}

// With the library gone the installer is asked once, and only shell icons remain.
TEST(IconCacheWithoutLibrary, EveryStockIconIsMissing)
{
    std::wstring library = besideProgram(L"Trellicon.dll"), away = library + L".away";
    ASSERT_TRUE(MoveFileW(library.c_str(), away.c_str()));
    {
        ClassesKey ext(L".cwgone", L"CommonWin.Gone"), icon(L"CommonWin.Gone\\DefaultIcon", RED_ICON_FILE);
        IconCache cache;
        EXPECT_EQ(-1, cache.miGetNamedIcon(127, 0, L"PNG_UNKNOWN", 3));
        EXPECT_EQ(-1, cache.miGetIconForFileName(L"README"));
        EXPECT_FALSE(cache.mbLoadWorkflowLibrary());
        EXPECT_EQ(UINT(ERROR_ALREADY_INITIALIZED), guRepairWorkflowLibraryOnce());
        int id = cache.miGetIconForFileName(L"a.cwgone");
        EXPECT_GE(id, 0);
        EXPECT_EQ(kRed, smallImageColour(cache, id));
    }
    ASSERT_TRUE(MoveFileW(away.c_str(), library.c_str()));
}
