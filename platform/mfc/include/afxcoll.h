// MFC's non-template collections that the system uses.
#pragma once

#include "afxtempl.h"

// A list of strings; elements are found and set by text.
class CStringList : public CList<CString, const wchar_t *>
{
    DECLARE_DYNAMIC(CStringList)
public:
    explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
