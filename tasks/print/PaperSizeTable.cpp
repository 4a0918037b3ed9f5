/*
 * Maps paper-size ids to names and to the task values that hold their printers, for example id 2
 * to __printer_papsize_B; of the ids that are not offered, only -1 has a value name.
 */
#include "PaperSizeTable.h"

const PaperSizeEntry PaperSizeTable[14] = {
    {-1, L"Default"}, {0, L"A"}, {1, L"AVertical"}, {2, L"B"}, {3, L"C"}, {4, L"D"}, {5, L"E"},
    {6, L"A0"}, {7, L"A1"}, {8, L"A2"}, {9, L"A3"}, {10, L"A4"}, {11, L"A4Vertical"}, {12, L"User Defined"},
};

bool gbIsListedPaperSize(int id)
{
    return id >= 0 && id <= 10 && id != 1;
}

CString gsPaperSizeValueName(int id)
{
    if (id == -1)
        return L"__printer_papsize_DEF";
    if (!gbIsListedPaperSize(id))
        return CString();
    for (const PaperSizeEntry &entry : PaperSizeTable)
        if (entry.id == id)
            return CString(L"__printer_papsize_") + entry.name;
    return CString();
}
