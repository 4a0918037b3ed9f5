// The trace file's lines, byte for byte.
#include <ManagerTrace.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// GetTempPathW ends the folder with a backslash, so the name can follow directly.
std::wstring tempPath(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// A file that cannot be opened gives the same empty result as an empty file; the comparison below
// expects text, so either one fails it.
std::vector<unsigned char> bytesOf(const std::wstring &path)
{
    std::vector<unsigned char> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

// The low byte comes first: U+00E9 gives E9 00. A wchar_t has 16 bits on Windows, so each one
// gives exactly two bytes.
std::vector<unsigned char> utf16le(const std::wstring &text)
{
    std::vector<unsigned char> bytes;
    for (wchar_t ch : text)
    {
        bytes.push_back(static_cast<unsigned char>(ch & 0xFF));
        bytes.push_back(static_cast<unsigned char>(ch >> 8));
    }
    return bytes;
}
} // namespace

TEST(ManagerTrace, LinesAreAppendedAsUtf16WithoutByteOrderMark)
{
    // The third field is the day of the week, so this is 7 March, 09:05:03. Single digits must be
    // padded with a zero.
    SYSTEMTIME time = {2024, 3, 4, 7, 9, 5, 3, 0};
    CString line = gsFormatTraceLine(time, L"host.exe", L"Stopping KX");
    EXPECT_STREQ(L"[2024-03-07 09:05:03] host.exe\tStopping KX\t\n", line.GetString());

    std::wstring path = tempPath(L"cad_trace_test.log");
    // A file left by an earlier run would put its lines before the expected ones.
    DeleteFileW(path.c_str());
    gvAppendTraceLine(path.c_str(), line);
    gvAppendTraceLine(path.c_str(), gsFormatTraceLine(time, L"host.exe", L"\u00e9"));
    // Both lines directly after each other: no FF FE at the start or before the second line, and
    // the line feed is not widened to CR LF.
    std::vector<unsigned char> expected = utf16le(L"[2024-03-07 09:05:03] host.exe\tStopping KX\t\n"
                                                  L"[2024-03-07 09:05:03] host.exe\t\u00e9\t\n");
    EXPECT_EQ(expected, bytesOf(path));
    DeleteFileW(path.c_str());
}

TEST(ManagerTrace, AFileThatCannotBeOpenedLosesTheLine)
{
    std::wstring path = tempPath(L"no such folder\\trace.log");
    // The folder does not exist. The call must return without an exception and must create neither
    // the folder nor the file.
    gvAppendTraceLine(path.c_str(), L"lost");
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
    // No trace file is named in the test prefix: tracing is off.
    EXPECT_TRUE(gsManagerTracePath().IsEmpty());
    gvManagerTrace(L"Stopping KX");
}
