/*
 * Looks texts up in the string library when it is available, otherwise uses the English text.
 */
#include "VuskText.h"

#include <LexmundTexts.h>

#include "LexmundBinding.h"

const wchar_t gszVuskCaption[] = L"Dispatch";

CString goVuskText(UINT nId, const wchar_t *pszEnglish)
{
    if (!gbLexmundAvailable())
        return pszEnglish;
    return TSS_internal(static_cast<int>(nId), L"TS", nullptr, pszEnglish);
}

CString goFromBstr(BSTR bs)
{
    // The stored length is used, so embedded nulls survive.
    return bs ? CString(bs, static_cast<int>(SysStringLen(bs))) : CString();
}
