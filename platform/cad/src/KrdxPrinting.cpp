/*
 * Prints text pages on an installed printer with the job redirected into a file, and looks up
 * printers and the print folder. PrintPages fetches the driver's device mode with the settings
 * applied, opens a device context with it, and has DrawPage lay out each page in device pixels
 * between StartPage and EndPage. A job that cannot start or is refused a page is aborted, and the
 * caller gets an error text. PrinterExists and the fallback of DefaultPrinter work on the list
 * from InstalledPrinters.
 */
#include "KrdxPrinting.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace krdx {

namespace {

class PrinterHandle {
public:
    explicit PrinterHandle(const std::wstring &name)
    {
        if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &m_handle, nullptr))
            m_handle = nullptr;
    }
    ~PrinterHandle()
    {
        if (m_handle != nullptr)
            ClosePrinter(m_handle);
    }
    PrinterHandle(const PrinterHandle &) = delete;
    PrinterHandle &operator=(const PrinterHandle &) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

// The printer's device mode with the page set-up applied (empty when the driver has none).
std::vector<BYTE> DeviceMode(const std::wstring &printer, const PrintSettings &settings)
{
    PrinterHandle handle(printer);
    if (handle.Get() == nullptr)
        return {};
    // The size is asked for first, as a driver may keep private data behind the DEVMODEW and the
    // buffer must hold both.
    LONG size = DocumentPropertiesW(nullptr, handle.Get(), const_cast<LPWSTR>(printer.c_str()), nullptr, nullptr, 0);
    if (size <= 0)
        return {};
    std::vector<BYTE> buffer(size);
    auto mode = reinterpret_cast<DEVMODEW *>(buffer.data());
    if (DocumentPropertiesW(nullptr, handle.Get(), const_cast<LPWSTR>(printer.c_str()), mode, nullptr,
                            DM_OUT_BUFFER) != IDOK)
        return {};
    // A bit in dmFields tells the driver that the field is set, so each change adds its bit. A
    // zero setting leaves the driver's default in place.
    if (settings.paperSize > 0) {
        mode->dmPaperSize = static_cast<short>(settings.paperSize);
        mode->dmFields |= DM_PAPERSIZE;
    }
    if (settings.orientation == DMORIENT_PORTRAIT || settings.orientation == DMORIENT_LANDSCAPE) {
        mode->dmOrientation = static_cast<short>(settings.orientation);
        mode->dmFields |= DM_ORIENTATION;
    }
    if (!settings.scaleToFit && settings.scale > 0) {
        mode->dmScale = static_cast<short>(settings.scale);
        mode->dmFields |= DM_SCALE;
    }
    return buffer;
}

void DrawPage(HDC dc, const PrintSettings &settings, const std::vector<std::wstring> &lines)
{
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // Margins in metres; the printer's own (none beyond the printable area) when negative.
    auto inset = [](double metres, int dpi) { return metres > 0 ? static_cast<int>(metres / 0.0254 * dpi) : 0; };
    // The margins are stored as top, bottom, left, right, hence the indices 2, 0, 3, 1 for a RECT.
    // At 600 dpi a margin of 0.0254 m is one inch, or 600 pixels.
    RECT frame = {inset(settings.margins[2], dpiX), inset(settings.margins[0], dpiY),
                  width - inset(settings.margins[3], dpiX), height - inset(settings.margins[1], dpiY)};
    Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    // A quarter of an inch. y is raised before each text line is written, so the first one sits
    // two line heights below the top of the frame and leaves room for the header.
    const int lineHeight = dpiY / 4;
    int y = frame.top + lineHeight;
    auto write = [&](const std::wstring &text, UINT align, int atY) {
        if (text.empty())
            return;
        SetTextAlign(dc, align);
        int x = align == TA_LEFT ? frame.left + dpiX / 4 : align == TA_CENTER ? (frame.left + frame.right) / 2
                                                                               : frame.right - dpiX / 4;
        TextOutW(dc, x, atY, text.c_str(), static_cast<int>(text.size()));
    };
    const UINT aligns[] = {TA_LEFT, TA_CENTER, TA_RIGHT};
    for (int i = 0; i < 3; ++i)
        write(settings.header[i], aligns[i], frame.top + lineHeight / 4);
    for (const auto &line : lines) {
        y += lineHeight;
        write(line, TA_LEFT, y);
    }
    for (int i = 0; i < 3; ++i)
        write(settings.footer[i], aligns[i], frame.bottom - lineHeight);
}

} // namespace

std::vector<std::wstring> InstalledPrinters()
{
    DWORD needed = 0, count = 0;
    // This call just reports the bytes needed. If the list grows before the second call, that call
    // fails and the result is empty.
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::vector<std::wstring> names;
    if (needed == 0 || !EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(),
                                      needed, &needed, &count))
        return names;
    auto printers = reinterpret_cast<PRINTER_INFO_4W *>(buffer.data());
    // The names point into buffer, so they are copied into strings before it goes.
    for (DWORD i = 0; i < count; ++i)
        names.push_back(printers[i].pPrinterName);
    return names;
}

bool PrinterExists(const std::wstring &name)
{
    for (const auto &printer : InstalledPrinters())
        if (_wcsicmp(printer.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

std::wstring DefaultPrinter()
{
    wchar_t name[256];
    DWORD size = ARRAYSIZE(name);
    if (GetDefaultPrinterW(name, &size))
        return name;
    // Without a default printer the first installed one is taken; with no printers the name is
    // empty.
    std::vector<std::wstring> printers = InstalledPrinters();
    return printers.empty() ? std::wstring() : printers.front();
}

std::wstring PrintFolder(int year)
{
    const std::wstring key = L"Software\\Kadrix\\Kadrix " + std::to_wstring(year) + L"\\General";
    wchar_t folder[MAX_PATH];
    // RegGetValueW counts in bytes, not characters. A value that does not fit makes the call fail,
    // which leads to the temp folder.
    DWORD size = sizeof(folder);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Print Folder", RRF_RT_REG_SZ, nullptr, folder, &size) ==
            ERROR_SUCCESS &&
        folder[0] != 0)
        return folder;
    wchar_t temp[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, temp);
    std::wstring path(temp, length);
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path + L"\\Kadrix Prints";
}

std::wstring PrintPages(const PrintSettings &settings, const std::wstring &printer,
                        const std::vector<std::vector<std::wstring>> &pages, long copies, const std::wstring &file)
{
    std::vector<BYTE> mode = DeviceMode(printer, settings);
    HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr,
                       mode.empty() ? nullptr : reinterpret_cast<const DEVMODEW *>(mode.data()));
    if (dc == nullptr)
        return L"The printer '" + printer + L"' cannot print.";
    DOCINFOW document = {sizeof(document)};
    document.lpszDocName = L"Kadrix print";
    // An output name sends the job to this file instead of the printer's port.
    document.lpszOutput = file.c_str();
    std::wstring error;
    if (StartDocW(dc, &document) <= 0)
        error = L"The print job could not be started on '" + printer + L"'.";
    // Whole sets are repeated: two copies of pages A and B print as A, B, A, B. An error ends both
    // loops, the inner one by break and the outer one by its condition.
    for (long copy = 0; error.empty() && copy < copies; ++copy) {
        for (const auto &lines : pages) {
            if (StartPage(dc) <= 0) {
                error = L"The printer '" + printer + L"' refused a page.";
                break;
            }
            DrawPage(dc, settings, lines);
            EndPage(dc);
        }
    }
    if (error.empty())
        EndDoc(dc);
    else
        AbortDoc(dc);
    DeleteDC(dc);
    return error;
}

} // namespace krdx
