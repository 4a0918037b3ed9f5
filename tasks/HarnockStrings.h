#pragma once
// Every text the task add-in shows is looked up in its own string file, table "TS".
#include <afxstr.h>
#include <Lexmund.h>

inline CString gsHarnockText(unsigned stringId, const wchar_t *english)
{
    return TSS_internal(stringId, L"TS", L"Harnock", english);
}
