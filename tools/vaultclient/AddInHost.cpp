/*
 * Creates add-in objects in process and lets each describe itself. LoadAddIn hands DescribeAddIn a
 * registration object, which collects the menu commands and hooks, and copies these and the texts
 * into a LoadedAddIn. Its addIn pointer is set only when every step succeeded, and the two queries
 * rely on that.
 */
#include "AddInHost.h"
#include <algorithm>

namespace {

// The record's texts belong to the client once DescribeAddIn has filled them.
std::wstring TakeText(BSTR &text)
{
    // SysStringLen counts the stored length, so embedded nulls survive; a null text becomes an
    // empty string.
    std::wstring copy = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    text = nullptr;
    return copy;
}

} // namespace

bool LoadedAddIn::WantsHook(long kind) const
{
    // Hooks are copied even when DescribeAddIn failed, so addIn is tested first.
    return addIn && std::any_of(hooks.begin(), hooks.end(), [&](const RegisteredHook &h) { return h.kind == kind; });
}

bool LoadedAddIn::HasMenuCommand(long id) const
{
    return addIn && std::any_of(menuCommands.begin(), menuCommands.end(),
                                [&](const RegisteredMenuCommand &c) { return c.id == id; });
}

std::wstring TextOfGuid(REFGUID guid)
{
    // A GUID's text takes 38 characters and the terminating null.
    wchar_t text[40];
    return StringFromGUID2(guid, text, 40) ? std::wstring(text) : std::wstring();
}

LoadedAddIn LoadAddIn(IDispatch *vault, REFCLSID classId)
{
    LoadedAddIn loaded;
    loaded.classId = classId;
    ATL::CComPtr<IZemAddIn5> addIn;
    loaded.loadResult = addIn.CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(loaded.loadResult))
        return loaded;
    ATL::CComObject<CAddInRegistration> *registration = nullptr;
    loaded.loadResult = ATL::CComObject<CAddInRegistration>::CreateInstance(&registration);
    if (FAILED(loaded.loadResult))
        return loaded;
    // CreateInstance returns the object without a reference; this one keeps it alive until its
    // lists are copied.
    ATL::CComPtr<IZemAddInRegistration> holder(registration);
    AddInInfoRecord info{};
    loaded.loadResult = addIn->DescribeAddIn(&info, vault, holder);
    loaded.name = TakeText(info.mbsAddInName);
    loaded.company = TakeText(info.mbsCompany);
    loaded.description = TakeText(info.mbsDescription);
    loaded.version = info.mlAddInVersion;
    loaded.requiredMajor = info.mlRequiredVersionMajor;
    loaded.requiredMinor = info.mlRequiredVersionMinor;
    loaded.menuCommands = registration->mMenuCommands;
    loaded.hooks = registration->mHooks;
    if (SUCCEEDED(loaded.loadResult))
        loaded.addIn = addIn;
    return loaded;
}

std::vector<LoadedAddIn> LoadAddIns(IDispatch *vault, const std::vector<CLSID> &classIds)
{
    std::vector<LoadedAddIn> addIns;
    // Failed add-ins stay in the result, in the order of the ids.
    for (const CLSID &classId : classIds)
        addIns.push_back(LoadAddIn(vault, classId));
    return addIns;
}
