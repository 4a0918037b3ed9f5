// Paths from outside as the vault reads them: "." and ".." are steps that never climb above the
// path's root, a name that begins with dots is a name, and a path is below a folder by whole steps.
#include <gtest/gtest.h>
#include "VaultPath.h"

TEST(VaultPath, DotStepsAreTakenAndNeverClimbAboveTheRoot)
{
    const struct
    {
        const wchar_t *path, *canonical;
    } rows[] = {
        {L"C:\\a\\..\\b", L"C:\\b"},
        {L"C:\\..\\a", L"C:\\a"},
        {L"C:\\a\\..\\..", L"C:\\"},
        {L"C:a\\..\\..\\b", L"C:b"},
        {L"\\a\\..", L"\\"},
        {L"\\a\\..\\..\\b", L"\\b"},
        {L"a\\..\\..", L""},
        {L"a\\..\\..\\b", L"b"},
        {L"\\\\server\\share\\a\\..\\..\\b", L"\\\\server\\share\\b"},
        {L"C:/a/./b/", L"C:\\a\\b"},
        {L"C:\\a\\\\b", L"C:\\a\\b"},
        {L"C:\\..x\\...\\.. .\\.a", L"C:\\..x\\...\\.. .\\.a"},
        {L"C:\\a\\..x\\..\\b", L"C:\\a\\b"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(std::wstring(row.canonical), CanonicalPath(row.path)) << row.path;
}

TEST(VaultPath, APathIsBelowAFolderByWholeSteps)
{
    const struct
    {
        const wchar_t *folder, *path;
        bool below;
        std::vector<std::wstring> steps;
    } rows[] = {
        {L"C:\\v", L"C:\\v2\\Sub", false, {}},
        {L"C:\\v", L"C:\\v\\..\\v2", false, {}},
        {L"C:\\v", L"C:\\w", false, {}},
        {L"C:\\v", L"D:\\v\\a", false, {}},
        {L"C:\\v", L"C:\\v", true, {}},
        {L"C:\\v", L"c:/V/", true, {}},
        {L"C:\\v\\", L"C:\\v\\a", true, {L"a"}},
        {L"C:\\v", L"C:\\x\\..\\v\\a\\.\\..x", true, {L"a", L"..x"}},
        {L"C:\\", L"C:\\a\\b", true, {L"a", L"b"}},
    };
    for (const auto &row : rows) {
        std::vector<std::wstring> steps{L"left"};
        EXPECT_EQ(row.below, StepsBelow(row.folder, row.path, steps)) << row.folder << L" " << row.path;
        if (row.below) {
            EXPECT_EQ(row.steps, steps) << row.path;
        }
    }
}
