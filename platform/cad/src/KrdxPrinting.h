// Printing a document to a printer of the machine, the job written to a file.
#pragma once

#include <string>
#include <vector>

#include "KrdxPrintSettings.h"

namespace krdx {

// Whether a printer of that name is installed.
bool PrinterExists(const std::wstring &name);
std::wstring DefaultPrinter();
std::vector<std::wstring> InstalledPrinters();
// The folder print jobs go to without a file name: the setting "Print Folder" of the application
// (HKCU "Software\Kadrix\Kadrix <year>\General"), else %TEMP%\Kadrix Prints.
std::wstring PrintFolder(int year);
// Prints one page per entry of pages (each page's text lines), copies times, into file.
// Returns an error text, empty on success.
std::wstring PrintPages(const PrintSettings &settings, const std::wstring &printer,
                        const std::vector<std::vector<std::wstring>> &pages, long copies, const std::wstring &file);

} // namespace krdx
