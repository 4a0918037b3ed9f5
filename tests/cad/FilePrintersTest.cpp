// The file printers that the prefix's set-up installs: listed, with their papers, and printable
// into a file.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "KrdxProcess.h"

namespace {

// Asks the driver twice, first for the number of papers and then for their names. An unknown
// printer or a failed query gives an empty list.
std::vector<std::wstring> PaperNames(const wchar_t *printer)
{
    int count = DeviceCapabilitiesW(printer, L"FILE:", DC_PAPERNAMES, nullptr, nullptr);
    std::vector<std::wstring> names;
    if (count <= 0)
        return names;
    // Each name takes a fixed slot of 64 characters: 5 papers need 320, and the third starts at
    // 128.
    std::vector<wchar_t> buffer(count * 64);
    DeviceCapabilitiesW(printer, L"FILE:", DC_PAPERNAMES, buffer.data(), nullptr);
    // A name that fills its slot has no terminator, so the length is capped at 64.
    for (int i = 0; i < count; ++i)
        names.emplace_back(&buffer[i * 64], wcsnlen(&buffer[i * 64], 64));
    return names;
}

TEST(FilePrinters, AreInstalledWithTheirPapers)
{
    // Each listed paper must be present; extra papers and a different order pass.
    const struct {
        const wchar_t *printer;
        std::vector<std::wstring> papers;
    } cases[] = {
        {L"Kadrix Office File Printer", {L"A4", L"A3", L"Letter", L"Legal", L"Tabloid"}},
        {L"Kadrix Letter File Printer", {L"Letter", L"Legal", L"Tabloid", L"A4", L"A3"}},
        {L"Kadrix File Plotter", {L"A0", L"A1", L"A2", L"A3", L"A4", L"ARCHD", L"ARCHE"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.printer, c.printer + wcslen(c.printer)));
        std::vector<std::wstring> names = PaperNames(c.printer);
        for (const auto &paper : c.papers)
            EXPECT_NE(names.end(), std::find(names.begin(), names.end(), paper));
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(c.printer), &printer, nullptr));
        DWORD needed = 0;
        // This call is expected to fail and only reports the size needed, which includes the
        // strings behind PRINTER_INFO_2W.
        GetPrinterW(printer, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
        EXPECT_STREQ(L"FILE:", reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->pPortName);
        ClosePrinter(printer);
    }
}

TEST(FilePrinters, PrintIntoAFile)
{
    TempFolder folder;
    const std::wstring output = folder.File(L"page.ps");
    HDC dc = CreateDCW(nullptr, L"Kadrix File Plotter", nullptr, nullptr);
    ASSERT_NE(nullptr, dc);
    DOCINFOW document = {sizeof(document)};
    document.lpszDocName = L"test";
    // Names the output file up front; a printer on the FILE: port would otherwise ask the user for
    // one.
    document.lpszOutput = output.c_str();
    ASSERT_GT(StartDocW(dc, &document), 0);
    ASSERT_GT(StartPage(dc), 0);
    Rectangle(dc, 100, 100, 400, 300);
    EndPage(dc);
    // The file is read only after the document has ended and the device context is gone.
    EndDoc(dc);
    DeleteDC(dc);
    // PostScript output starts with these four characters.
    EXPECT_EQ("%!PS", ReadFileBytes(output).substr(0, 4));
}

} // namespace
