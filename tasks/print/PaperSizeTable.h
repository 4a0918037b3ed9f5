#pragma once
// The paper sizes of print tasks by id, shared with the print dialog and the print macro template,
// and the task value that holds the printer of each size.
#include <afxstr.h>

struct PaperSizeEntry
{
    int id;
    const wchar_t *name;
};

// In table order, ids -1 to 12.
extern const PaperSizeEntry PaperSizeTable[14];

// The sizes a user chooses from (A, B, C, D, E, A0 ... A4): "Default", "AVertical", "A4Vertical"
// and "User Defined" are not offered.
bool gbIsListedPaperSize(int id);

// "__printer_papsize_A" ... "__printer_papsize_A4" for ids 0 and 2 to 10, "__printer_papsize_DEF"
// for -1; empty for every other id.
CString gsPaperSizeValueName(int id);

constexpr int DefaultPaperSize = 10; // A4
