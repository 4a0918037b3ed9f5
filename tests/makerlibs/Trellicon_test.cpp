/*
 * Checks the image loaders that Trellicon.dll exports, calling them through function pointers.
 * Each test builds a Library, which loads the DLL and looks up its exports, then asks for images
 * by name or by number. The returned handles go to small GDI helpers that read back the size and
 * the drawn pixels, and the tests compare these with sizes scaled to the screen's DPI.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "ClientLibraries.h"
#include "Trellicon.h"

using namespace makerlibs_test;

namespace {

// As the add-ins bind it: by full path in the client's folder, each export by its name.
struct Library
{
    // Must stay the first member: members are initialised in declaration order, and the get calls
    // below read this handle.
    HMODULE module = LoadLibraryW((gsClientFolder() + L"Trellicon.dll").c_str());
    template <class Fn>
    Fn get(const char *name) const
    {
        // A DLL that did not load and an export that is not found both end as a null pointer; the
        // first test asserts against that before calling.
        return module ? reinterpret_cast<Fn>(GetProcAddress(module, name)) : nullptr;
    }
    PfnLoadWfPngImageAsPerDpi image = get<PfnLoadWfPngImageAsPerDpi>("ghLoadWFPNGImageAsPerDPI");
    PfnLoadWfPngImageIconAsPerDpi icon = get<PfnLoadWfPngImageIconAsPerDpi>("ghLoadWFPngImageIconAsPerDPI");
    PfnLoadWfIconImpl byId = get<PfnLoadWfIconImpl>("ghLoadWfIconImpl");
    PfnLoadWfPngImageIconImpl pngIcon = get<PfnLoadWfPngImageIconImpl>("ghLoadWfPNGImageIconImpl");
    PfnLoadWfPngImageImpl pngImage = get<PfnLoadWfPngImageImpl>("ghLoadWfPNGImageImpl");
};

int screenDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// Width, height and the number of pixels drawn (not fully transparent) of an icon.
struct IconFacts
{
    int cx = 0, cy = 0, drawn = 0;
};

// A null icon leaves all facts at zero, so a failed load shows up as a wrong size in the caller's
// comparison.
IconFacts factsOf(HICON icon)
{
    IconFacts facts;
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return facts;
    BITMAP bm = {};
    GetObjectW(info.hbmColor, sizeof(bm), &bm);
    facts.cx = bm.bmWidth;
    facts.cy = bm.bmHeight;
    BITMAPINFO bi = {};
    // The negative height asks for rows from top to bottom. At 32 bits a pixel the rows need no
    // padding, so width times height DWORDs hold the image exactly, with alpha in the top byte of
    // each.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB};
    std::vector<DWORD> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC hdc = GetDC(nullptr);
    GetDIBits(hdc, info.hbmColor, 0, bm.bmHeight, pixels.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, hdc);
    for (DWORD p : pixels)
        facts.drawn += (p >> 24) != 0;
    // GetIconInfo hands out bitmaps that its caller owns, so both go here; the icon itself stays
    // with the caller of factsOf.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return facts;
}

SIZE bitmapSize(HANDLE bitmap)
{
    BITMAP bm = {};
    GetObjectW(bitmap, sizeof(bm), &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

const wchar_t *const kNamedImages[] = {
    L"PNG_ALL_CARD", L"PNG_ASSEMBLY", L"PNG_CHECK_MARK", L"PNG_COMPUTER", L"PNG_CONFIG_SELECTED", L"PNG_DATE_TIME",
    L"PNG_FILE", L"PNG_FILE_MODIFIED", L"PNG_FOLDER_GRAY", L"PNG_FOLDER_OFFLINE", L"PNG_FOLDER_VAULT",
    L"PNG_IGNORE_PREV_STATE_PARAM", L"PNG_LATEST_REVISION", L"PNG_LINK", L"PNG_OPEN_FOLDER_GRAY",
    L"PNG_OPEN_OFFLINE", L"PNG_OVERLAY_LNK_ARROW", L"PNG_OVERLAY_SHARED", L"PNG_PART", L"PNG_PRINT",
    L"PNG_REF_AS_BUILT", L"PNG_REF_LATEST", L"PNG_SHEET", L"PNG_TREE_COLLAPSED", L"PNG_TREE_EXPANDED",
    L"PNG_UNKNOWN", L"PNG_VERSION_NUMBER", L"PNG_VIEW_BACK", L"PNG_VIEW_BOTTOM", L"PNG_VIEW_DIMETRIC",
    L"PNG_VIEW_FRONT", L"PNG_VIEW_ISOMETRIC", L"PNG_VIEW_LEFT", L"PNG_VIEW_ORIENT_BACK", L"PNG_VIEW_ORIENT_BOTTOM",
    L"PNG_VIEW_ORIENT_DIMETRIC", L"PNG_VIEW_ORIENT_FRONT", L"PNG_VIEW_ORIENT_ISOMETRIC", L"PNG_VIEW_ORIENT_LEFT",
    L"PNG_VIEW_ORIENT_RIGHT", L"PNG_VIEW_ORIENT_TOP", L"PNG_VIEW_ORIENT_TRIMETRIC", L"PNG_VIEW_RIGHT",
    L"PNG_VIEW_TOP", L"PNG_VIEW_TRIMETRIC", L"PNG_WIN_ERROR", L"PNG_WORKFLOW",
};

TEST(Trellicon, EveryNamedImageIsDrawnAtItsSizeClass)
{
    Library lib;
    ASSERT_TRUE(lib.image && lib.icon && lib.byId && lib.pngIcon && lib.pngImage);
    // The sizes are 16 and 32 pixels at 96 DPI; at 144 DPI they become 24 and 48.
    int list = MulDiv(16, screenDpi(), 96), large = MulDiv(32, screenDpi(), 96);
    for (const wchar_t *name : kNamedImages) {
        std::string n(name, name + wcslen(name));
        HICON icon = lib.icon(name, 3);
        IconFacts facts = factsOf(icon);
        EXPECT_EQ(list, facts.cx) << n;
        EXPECT_EQ(list, facts.cy) << n;
        // More than one pixel in sixteen must be drawn, for a 16 by 16 icon over 16 of its 256, so
        // a blank image fails.
        EXPECT_GT(facts.drawn, list * list / 16) << n;
        DestroyIcon(icon);
        HBITMAP bitmap = lib.image(name, 4);
        EXPECT_EQ(large, bitmapSize(bitmap).cx) << n;
        DeleteObject(bitmap);
    }
    // PNG_FILE must be found under its lower-case name too.
    HICON lower = lib.icon(L"png_file", 2);
    EXPECT_TRUE(lower);
    DestroyIcon(lower);
}

TEST(Trellicon, UnknownNamesGiveNothing)
{
    Library lib;
    EXPECT_EQ(nullptr, lib.icon(L"PNG_NO_SUCH_IMAGE", 3));
    EXPECT_EQ(nullptr, lib.image(L"PNG_NO_SUCH_IMAGE", 3));
    EXPECT_EQ(nullptr, lib.icon(nullptr, 3));
    // 442 is a known image when passed as a number to the PNG exports, yet its digits as text are
    // no name.
    EXPECT_EQ(nullptr, lib.icon(L"442", 3));
}

TEST(Trellicon, NumberedImagesComeFromTheirExport)
{
    Library lib;
    int list = MulDiv(16, screenDpi(), 96);
    struct Case
    {
        int id;
        bool png;
    } cases[] = {{442, true}, {822, true}, {851, true}, {122, false}, {257, false}, {986, false}, {124, false}};
    for (const Case &c : cases) {
        HICON icon = c.png ? lib.pngIcon(c.id, LR_SHARED, 0, 0)
                           : static_cast<HICON>(lib.byId(c.id, IMAGE_ICON, LR_SHARED, 0, 0));
        EXPECT_EQ(list, factsOf(icon).cx) << c.id;
        DestroyIcon(icon);
        // Zero sizes give the list size, while the explicit 24 by 24 must be kept at any DPI.
        HANDLE bitmap = c.png ? lib.pngImage(c.id, LR_SHARED, 0, 0) : lib.byId(c.id, IMAGE_BITMAP, 0, 24, 24);
        EXPECT_EQ(c.png ? list : 24, bitmapSize(bitmap).cx) << c.id;
        DeleteObject(bitmap);
    }
    // Each export answers only for its own range, and only known numbers.
    EXPECT_EQ(nullptr, lib.byId(442, IMAGE_ICON, 0, 0, 0));
    EXPECT_EQ(nullptr, lib.pngIcon(257, 0, 0, 0));
    // 400 and, below, 951 are unknown numbers; 122 is known but refused as a cursor.
    EXPECT_EQ(nullptr, lib.pngIcon(400, 0, 0, 0));
    EXPECT_EQ(nullptr, lib.byId(951, IMAGE_ICON, 0, 0, 0));
    EXPECT_EQ(nullptr, lib.byId(122, IMAGE_CURSOR, 0, 0, 0));
}

} // namespace
