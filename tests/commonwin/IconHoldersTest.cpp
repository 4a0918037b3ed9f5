/*
 * Checks that two holders of icons give back what they own when they are destroyed. Each holder
 * lives in an inner block, and after the block the test looks at what survived: the image list
 * through an extra reference of its own, the icons through their raw handles.
 */
#include "CommonWinFixture.h"

#include <IconsManager.h>
#include <ImageListXP.h>

#include <commoncontrols.h>
#include <gtest/gtest.h>

namespace {

// Not in the import library: taken from comctl32 by name.
HRESULT queryImageList(HIMAGELIST list, IImageList **result)
{
    static const IID iidImageList = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};
    using Query = HRESULT(WINAPI *)(HIMAGELIST, REFIID, void **);
    // GetModuleHandleW finds comctl32 only if it is already loaded, and adds no reference to it. A
    // missing export becomes E_NOTIMPL, which fails the caller's S_OK assertion.
    auto query = reinterpret_cast<Query>(GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "HIMAGELIST_QueryInterface"));
    return query ? query(list, iidImageList, reinterpret_cast<void **>(result)) : E_NOTIMPL;
}

} // namespace

TEST(ImageListXP, EmptiesItselfAndReleasesItsHandle)
{
    IImageList *held = nullptr;
    {
        ImageListXP list;
        ASSERT_TRUE(list.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4));
        for (COLORREF colour : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}) {
            HICON icon = ghSolidIcon(colour);
            list.Add(icon);
            DestroyIcon(icon);
        }
        ASSERT_EQ(3, list.GetImageCount());
        // A reference of the test's own shows what the destructor leaves behind.
        ASSERT_EQ(S_OK, queryImageList(list.GetSafeHandle(), &held));
    }
    // Starting at -1 means a count of 0 must have come from the call.
    int count = -1;
    EXPECT_EQ(S_OK, held->GetImageCount(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0u, held->Release()); // the list let its own reference go
}

TEST(ImageListXP, WithoutHandleIsOnlyDestroyed)
{
    ImageListXP list;
    EXPECT_EQ(nullptr, list.GetSafeHandle());
}

TEST(IconsManager, DestroysEveryIconItHoldsNullIncluded)
{
    HICON collapsed = ghSolidIcon(RGB(255, 0, 0)), expanded = ghSolidIcon(RGB(0, 0, 255));
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(collapsed, &info));
    // GetIconInfo makes copies of both bitmaps, which the caller has to delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    {
        RefPtr<IconsManager> manager(new IconsManager);
        manager->maIcons[304] = collapsed;
        manager->maIcons[308] = expanded;
        manager->maIcons[1] = nullptr;
    }
    // GetIconInfo fails for a destroyed icon; its success before the block shows that the handle
    // was valid until then.
    EXPECT_FALSE(GetIconInfo(collapsed, &info));
    EXPECT_FALSE(GetIconInfo(expanded, &info));
}
