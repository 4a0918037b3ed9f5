// fileprinters.exe: installs the file printers of a task host into the machine: Wine's PostScript
// driver with our PPD files as the drivers' data (their papers: office A4 A3 Letter Legal Tabloid,
// letter-sized office, plotter A0-A4 ARCHD ARCHE), each printer on the port "FILE:". Installed
// printers are left as they are, so running it again changes nothing. The office printer becomes
// the default printer when there is none.
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>

namespace {

struct FilePrinter {
    const wchar_t *printer, *driver, *ppd;
};

const FilePrinter kPrinters[] = {
    {L"Kadrix Office File Printer", L"Kadrix Office File Printer Driver", L"KadrixOffice.ppd"},
    {L"Kadrix Letter File Printer", L"Kadrix Letter File Printer Driver", L"KadrixLetter.ppd"},
    {L"Kadrix File Plotter", L"Kadrix File Plotter Driver", L"KadrixPlotter.ppd"},
};

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Wine's spooler copies a new driver's files into the driver folder itself, but looks for them in
// its version-3 subfolder: the data file is put there beforehand.
bool CopyPpd(const std::wstring &source, const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    DWORD size = sizeof(folder);
    if (!GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(L"Windows x64"), 1, reinterpret_cast<BYTE *>(folder),
                                    size, &size))
        return false;
    return CopyFileW(source.c_str(), (std::wstring(folder) + L"\\3\\" + name).c_str(), FALSE) != FALSE;
}

bool PrinterInstalled(const wchar_t *name)
{
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &printer, nullptr))
        return false;
    ClosePrinter(printer);
    return true;
}

DWORD InstallDriver(const FilePrinter &entry, const std::wstring &ppdPath)
{
    wchar_t environment[] = L"Windows x64", wineps[] = L"wineps.drv", raw[] = L"RAW";
    DRIVER_INFO_3W driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(entry.driver);
    driver.pEnvironment = environment;
    driver.pDriverPath = wineps;
    driver.pConfigFile = wineps;
    driver.pDataFile = const_cast<LPWSTR>(ppdPath.c_str());
    driver.pDefaultDataType = raw;
    if (AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE *>(&driver), APD_COPY_NEW_FILES))
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    return error == ERROR_PRINTER_DRIVER_ALREADY_INSTALLED ? ERROR_SUCCESS : error;
}

DWORD InstallPrinter(const FilePrinter &entry)
{
    wchar_t port[] = L"FILE:", processor[] = L"WinPrint", raw[] = L"RAW";
    PRINTER_INFO_2W info = {};
    info.pPrinterName = const_cast<LPWSTR>(entry.printer);
    info.pPortName = port;
    info.pDriverName = const_cast<LPWSTR>(entry.driver);
    info.pPrintProcessor = processor;
    info.pDatatype = raw;
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE *>(&info));
    if (printer == nullptr)
        return GetLastError();
    ClosePrinter(printer);
    return ERROR_SUCCESS;
}

} // namespace

int wmain()
{
    const std::wstring folder = ProgramFolder();
    int failures = 0;
    for (const FilePrinter &entry : kPrinters) {
        const std::wstring ppd = folder + L"\\" + entry.ppd;
        if (!CopyPpd(ppd, entry.ppd)) {
            fwprintf(stderr, L"%ls: the PPD file cannot be copied (error %lu)\n", entry.printer, GetLastError());
            ++failures;
            continue;
        }
        if (PrinterInstalled(entry.printer))
            continue;
        DWORD error = InstallDriver(entry, ppd);
        if (error == ERROR_SUCCESS)
            error = InstallPrinter(entry);
        if (error != ERROR_SUCCESS) {
            fwprintf(stderr, L"%ls: not installed (error %lu)\n", entry.printer, error);
            ++failures;
        }
    }
    wchar_t current[256];
    DWORD size = ARRAYSIZE(current);
    if (!GetDefaultPrinterW(current, &size))
        SetDefaultPrinterW(kPrinters[0].printer);
    return failures == 0 ? 0 : 1;
}
