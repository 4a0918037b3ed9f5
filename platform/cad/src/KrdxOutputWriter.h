// The files a document saves: its own format, PDF, images, DXF/DWG and the other exchange formats.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace krdx {

struct OutputDescription {
    std::wstring source;                // the document's path
    long documentType = 0;
    std::wstring kind;                  // what was asked: "Save as", "3D PDF", "STEP AP242", "Flat pattern"
    std::wstring label;                 // configuration, or sheets joined by ", "
    std::vector<std::wstring> pages;    // one page per entry (sheets of a drawing, else the label)
    std::vector<std::pair<std::wstring, std::wstring>> options;  // the export options applied
    std::string nativeText;             // the document's own file text
};

// The export options that apply to a file of the path's extension (by name prefix).
bool OptionAppliesTo(const std::wstring &option, const std::wstring &path);
// True for the application's own document extensions.
bool IsNativeExtension(const std::wstring &path);
bool IsDxfOrDwg(const std::wstring &path);
bool IsKnownOutputExtension(const std::wstring &path);
// Writes the file; returns KrdxFileError bits (0 on success).
long WriteOutputFile(const std::wstring &path, const OutputDescription &output);

} // namespace krdx
