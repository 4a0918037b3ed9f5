/*
 * Checks how workflow icons are fetched from Trellicon.dll, using a probe library that writes down
 * its last call. A test stores a folder as the Location value in the sandboxed product key, calls
 * a loader function, and compares what the probe recorded. The fixture empties the sandbox before
 * and after each test, but a library loaded by one test stays in the process. That makes the order
 * of the tests matter.
 */
#include "ProductKeySandbox.h"

#include <SettingsLight.h>
#include <WorkflowIcons.h>

#include <afxcmn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The folder of the probe library (built as Trellicon.dll), as a Windows path.
const std::wstring probeFolder = TRELLICON_PROBE_FOLDER;

// GetModuleHandleW only finds a module that is already loaded and never loads one, so asking
// cannot disturb the tests that expect no library.
std::wstring lastCall()
{
    HMODULE probe = GetModuleHandleW((probeFolder + L"\\Trellicon.dll").c_str());
    if (!probe)
        return L"<not loaded>";
    auto call = reinterpret_cast<const wchar_t *(*)()>(GetProcAddress(probe, "ProbeLastCall"));
    return call();
}

void setLocation(const std::wstring &location)
{
    ProductKeySandbox::mvSetString(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"", L"Location", location);
}

// The entries stay bound for the life of the process: the tests without a library run first.
class WorkflowIcons : public testing::Test {
protected:
    void SetUp() override { ProductKeySandbox::mvClear(); }
    void TearDown() override { ProductKeySandbox::mvClear(); }
};

TEST_F(WorkflowIcons, PathIsTheLocationAndTheLibraryName)
{
    const struct {
        const wchar_t *location; // null: no value
        const wchar_t *path;
    } cases[] = {
        {nullptr, L"Trellicon.dll"},
        {L"C:\\Client", L"C:\\Client\\Trellicon.dll"},
        {L"C:\\Client\\", L"C:\\Client\\Trellicon.dll"},
        {L"", L"Trellicon.dll"},
    };
    for (const auto &c : cases) {
        ProductKeySandbox::mvClear();
        if (c.location)
            setLocation(c.location);
        EXPECT_STREQ(c.path, goGetWorkflowIconLibraryPath());
    }
    // The location has 3 + 260 characters, more than MAX_PATH allows, and the result falls back to
    // the bare library name.
    setLocation(L"C:\\" + std::wstring(MAX_PATH, L'x'));
    EXPECT_STREQ(L"Trellicon.dll", goGetWorkflowIconLibraryPath());
}

// A library of that name in the current folder is never picked up by the search order.
TEST_F(WorkflowIcons, WithoutAnAbsolutePathNothingIsLoaded)
{
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW((probeFolder + L"\\..").c_str()));
    // None of these is an absolute path; the last one lacks a drive. For the empty location the
    // current folder is the probe's own, where a search by bare name could find the library.
    for (const wchar_t *location : {L"", L"probe", L"\\probe"}) {
        ProductKeySandbox::mvClear();
        if (*location)
            setLocation(location);
        else
            ASSERT_TRUE(SetCurrentDirectoryW(probeFolder.c_str()));
        CImageList images;
        ASSERT_TRUE(images.Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 4));
        EXPECT_EQ(nullptr, ghLoadWorkflowPngImage(L"PNG_FILE", 3));
        EXPECT_EQ(nullptr, ghLoadWorkflowPngIcon(L"PNG_FILE", 3));
        // -1 stands for no image, and the list must stay empty.
        EXPECT_EQ(-1, giAddWorkflowPngIcon(&images, L"PNG_FILE", 3));
        EXPECT_EQ(nullptr, ghLoadWorkflowIconById(400, 1, LR_SHARED, 0, 0));
        EXPECT_EQ(nullptr, ghLoadWorkflowIconById(951, 1, LR_SHARED, 0, 0));
        EXPECT_EQ(0, images.GetImageCount());
        EXPECT_EQ(L"<not loaded>", lastCall());
    }
    // The current folder belongs to the whole process, so it is put back for later tests.
    SetCurrentDirectoryW(previous);
}

TEST_F(WorkflowIcons, MissingLibraryGivesEmptyResults)
{
    // This path is absolute but leads to no library, so the load itself fails.
    setLocation(L"C:\\NoClientHere");
    EXPECT_EQ(nullptr, ghLoadWorkflowPngIcon(L"PNG_FILE", 3));
    EXPECT_EQ(nullptr, ghLoadWorkflowIconById(951, 1, LR_SHARED, 0, 0));
}

TEST_F(WorkflowIcons, IconsByNumberGoToTheirEntries)
{
    setLocation(probeFolder);
    // Numbers 400 to 950, both included, go to the PNG entries: type 1 to the one for icons, other
    // types to the one for images. Those receive 0 0 in place of the 4 5 passed in. Numbers
    // outside, such as 399 and 951, go to the general entry with type and arguments unchanged.
    const struct {
        int id, type;
        const wchar_t *call;
    } cases[] = {
        {400, 1, L"ghLoadWfPNGImageIconImpl 400 0x8000 0 0"},
        {950, 1, L"ghLoadWfPNGImageIconImpl 950 0x8000 0 0"},
        {400, 0, L"ghLoadWfPNGImageImpl 400 0x8000 0 0"},
        {950, 2, L"ghLoadWfPNGImageImpl 950 0x8000 0 0"},
        {951, 1, L"ghLoadWfIconImpl 951 1 0x8000 4 5"},
        {399, 0, L"ghLoadWfIconImpl 399 0 0x8000 4 5"},
    };
    for (const auto &c : cases) {
        HANDLE image = ghLoadWorkflowIconById(c.id, c.type, LR_SHARED, 4, 5);
        EXPECT_NE(nullptr, image);
        EXPECT_EQ(c.call, lastCall());
    }
}

TEST_F(WorkflowIcons, PngImagesAndIconsByName)
{
    setLocation(probeFolder);
    HBITMAP bitmap = ghLoadWorkflowPngImage(L"PNG_FOLDER_VAULT", 3);
    EXPECT_NE(nullptr, bitmap);
    EXPECT_EQ(L"ghLoadWFPNGImageAsPerDPI PNG_FOLDER_VAULT 3", lastCall());
    // The probe creates a new bitmap or icon per call, so the test has to free what it receives.
    DeleteObject(bitmap);
    HICON icon = ghLoadWorkflowPngIcon(L"PNG_CHECK_MARK", 4);
    EXPECT_NE(nullptr, icon);
    EXPECT_EQ(L"ghLoadWFPngImageIconAsPerDPI PNG_CHECK_MARK 4", lastCall());
    DestroyIcon(icon);

    CImageList images;
    ASSERT_TRUE(images.Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 4));
    // The result is the index of the new image, counting from 0.
    EXPECT_EQ(0, giAddWorkflowPngIcon(&images, L"PNG_FILE", 3));
    EXPECT_EQ(1, giAddWorkflowPngIcon(&images, L"PNG_TREE_EXPANDED", 3));
    EXPECT_EQ(2, images.GetImageCount());
}

TEST_F(WorkflowIcons, BoundEntriesAreKeptOnceFound)
{
    setLocation(probeFolder);
    HICON icon = ghLoadWorkflowPngIcon(L"PNG_FILE", 3);
    ASSERT_NE(nullptr, icon);
    DestroyIcon(icon);
    // Without a location the library could no longer be found, so the next load succeeds only
    // through the entry bound before.
    ProductKeySandbox::mvClear();
    icon = ghLoadWorkflowPngIcon(L"PNG_REF_LATEST", 2);
    EXPECT_NE(nullptr, icon);
    EXPECT_EQ(L"ghLoadWFPngImageIconAsPerDPI PNG_REF_LATEST 2", lastCall());
    DestroyIcon(icon);
}

} // namespace
