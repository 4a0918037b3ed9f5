// The one canonical form of the paths the task add-in notes, checks and recovers: only "." and
// ".." steps move, and a name that merely begins with dots stays a name.
#include <CanonicalPath.h>
#include <gtest/gtest.h>
#include <string>

// Each row gives a path and its expected form; equal strings mean that the path must come through
// unchanged. In "C:\a/..\b/./c.pdf" the ".." removes "a", the "." drops out and the slash after
// "b" stays, giving "C:\b/c.pdf". Steps cannot climb above the root, which is "C:\" or, for a
// network path, the server and share together.
TEST(CanonicalPathTest, OnlyDotAndDotDotStepsMove)
{
    const struct
    {
        const wchar_t *path;
        const wchar_t *canonical;
    } cases[] = {
        {L"C:\\a\\sub\\..x.pdf", L"C:\\a\\sub\\..x.pdf"},
        {L"C:\\a\\sub\\...pdf", L"C:\\a\\sub\\...pdf"},
        {L"C:\\a\\sub\\...txt", L"C:\\a\\sub\\...txt"},
        {L"C:\\a\\sub\\.. .pdf", L"C:\\a\\sub\\.. .pdf"},
        {L"C:\\a\\sub\\.x", L"C:\\a\\sub\\.x"},
        {L"C:\\a\\..\\b", L"C:\\b"},
        {L"C:\\a\\.\\b", L"C:\\a\\b"},
        {L"C:\\a\\sub\\..\\..\\b.pdf", L"C:\\b.pdf"},
        {L"C:\\..\\b", L"C:\\b"},
        {L"C:\\a\\b\\..", L"C:\\a"},
        {L"C:\\a\\b\\.", L"C:\\a\\b"},
        {L"C:\\a\\", L"C:\\a\\"},
        {L"C:\\", L"C:\\"},
        {L"C:/a/b", L"C:/a/b"},
        {L"C:\\a/..\\b/./c.pdf", L"C:\\b/c.pdf"},
        {L"C:\\a/../..x.pdf", L"C:\\..x.pdf"},
        {L"C:\\a\\\\b", L"C:\\a\\b"},
        {L"a\\..\\b", L"b"},
        {L"a\\.\\b", L"a\\b"},
        {L"a/b", L"a/b"},
        {L"plan.pdf", L"plan.pdf"},
        {L"C:\\Vault\\Out\\plan.pdf", L"C:\\Vault\\Out\\plan.pdf"},
        {L"\\\\server\\share\\a\\..\\b.pdf", L"\\\\server\\share\\b.pdf"},
        {L"\\\\server\\share\\..\\b.pdf", L"\\\\server\\share\\b.pdf"},
        {L"\\\\server\\share\\a\\..\\..\\..\\b.pdf", L"\\\\server\\share\\b.pdf"},
        {L"\\\\server\\share", L"\\\\server\\share"},
        {L"\\\\server\\share\\", L"\\\\server\\share\\"},
    };
    for (const auto &c : cases) {
        CString canonical;
        EXPECT_TRUE(gbCanonicalPath(c.path, canonical)) << c.path;
        EXPECT_STREQ(c.canonical, canonical.GetString()) << c.path;
    }
}

TEST(CanonicalPathTest, AnEmptyOrTooLongPathHasNone)
{
    CString canonical = L"unchanged";
    EXPECT_FALSE(gbCanonicalPath(L"", canonical));
    // Three characters plus MAX_PATH - 3 make 260, which leaves no room for the closing null; the
    // last check, with 259, just fits.
    EXPECT_FALSE(gbCanonicalPath(CString(L"C:\\") + CString(L'a', MAX_PATH - 3), canonical));
    // Neither failed call may touch the output, so a caller's earlier value survives.
    EXPECT_STREQ(L"unchanged", canonical.GetString());
    EXPECT_TRUE(gbCanonicalPath(CString(L"C:\\") + CString(L'a', MAX_PATH - 4), canonical));
}
