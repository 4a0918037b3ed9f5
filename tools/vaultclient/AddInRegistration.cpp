/*
 * Keeps a copy of each menu command and hook an add-in asks for, in call order, and answers every
 * request with S_OK.
 */
#include "AddInRegistration.h"

namespace {

std::wstring TextOf(BSTR text)
{
    // SysStringLen keeps embedded nulls; a null BSTR becomes empty text.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

} // namespace

STDMETHODIMP CAddInRegistration::RegisterMenuCommand(long lCmdId, BSTR bsMenuText, long lFlags, BSTR bsStatusText,
                                                     BSTR bsTooltip, long, long)
{
    mMenuCommands.push_back({lCmdId, TextOf(bsMenuText), lFlags, TextOf(bsStatusText), TextOf(bsTooltip)});
    return S_OK;
}

STDMETHODIMP CAddInRegistration::RegisterHook(long lCmdKind, long lFlags)
{
    mHooks.push_back({lCmdKind, lFlags});
    return S_OK;
}
