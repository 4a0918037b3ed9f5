/*
 * Keeps one list, created on the first call and returned by reference, so callers share changes.
 */
#include "LabelNameList.h"

CStringList &goLabelNameList()
{
    // The 10 is the allocation block size, not a limit.
    static CStringList names(10);
    return names;
}
