// How a document is printed: the printer and its page set-up, as a print macro sets them.
#pragma once

#include <string>

namespace krdx {

struct PrintSettings {
    std::wstring printer;        // empty: the machine's default printer
    long paperSize = 0;          // Windows paper code; 0: the printer's default
    long orientation = 0;        // 1 portrait, 2 landscape; 0: the printer's default
    bool scaleToFit = true;
    long scale = 100;            // percent
    double margins[4] = {-1, -1, -1, -1};  // top, bottom, left, right in metres; negative: printer's
    std::wstring header[3], footer[3];     // left, centre, right
};

} // namespace krdx
