/*
 * Tells whether a name is one of a fixed set of card variables, by a linear search that ignores
 * case.
 */
#include "InternalCardVariables.h"

bool gbIsInternalCardVariable(const CString &sName)
{
    static const wchar_t *const names[] = {L"_KX_Last_Saved_With_", L"_KX_Detailing_Mode_", L"_KX_Last_Open_Time_",
                                           L"_KX_LDR_Mode_"};
    for (const wchar_t *pszName : names)
        if (sName.CompareNoCase(pszName) == 0)
            return true;
    return false;
}
