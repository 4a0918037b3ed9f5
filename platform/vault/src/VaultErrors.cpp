/*
 * Pairs result codes with readable text and hands that text to COM callers as error information. A
 * failing function returns through VaultFail, which leaves a description in a thread-local string.
 * ReportVaultError, run later on the same thread, publishes that string, or the table's text when
 * it is empty. The string stays until a report, a clear or a later VaultFail replaces it.
 */
#include "VaultErrors.h"
#include "ZemErrorCodes.h"
#include <oleauto.h>
#include <cwctype>

namespace {

struct ErrorRow {
    HRESULT code;
    const wchar_t *name;
    const wchar_t *description;
};

const ErrorRow ErrorRows[] = {
    {S_OK, L"S_OK", L"The method was successfully executed."},
    {S_FALSE, L"S_FALSE", L"The method was successfully executed but returned 'false'."},
    {E_NOTIMPL, L"E_NOTIMPL", L"Not implemented."},
    {E_POINTER, L"E_POINTER", L"Invalid pointer."},
    {E_FAIL, L"E_FAIL", L"An unspecified error occurred."},
    {E_UNEXPECTED, L"E_UNEXPECTED", L"An unspecified error occurred."},
    {E_OUTOFMEMORY, L"E_OUTOFMEMORY", L"Not enough memory to complete the operation."},
    {E_INVALIDARG, L"E_INVALIDARG", L"One or more arguments are invalid."},
    {E_NOINTERFACE, L"E_NOINTERFACE", L"No such interface supported."},
#include "ZemErrorTable.inc"
};

thread_local std::wstring tDescription;

} // namespace

HRESULT VaultFail(HRESULT hr, const std::wstring &description)
{
    tDescription = description;
    return hr;
}

std::wstring WindowsErrorText(DWORD error)
{
    wchar_t *text = nullptr;
    std::wstring message;
    // The system allocates the buffer, so the address of the pointer is passed and LocalFree must
    // follow. Inserts such as %1 are left as they stand, since no arguments are supplied for them.
    if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr)) {
        message = text;
        LocalFree(text);
    }
    // System messages usually end in a full stop and a line break, which would break up a sentence
    // built around them.
    while (!message.empty() && (iswspace(message.back()) || message.back() == L'.'))
        message.pop_back();
    std::wstring number = L"Windows error " + std::to_wstring(error);
    return message.empty() ? number : message + L" (" + number + L")";
}

bool DescribeVaultError(HRESULT hr, std::wstring &name, std::wstring &description)
{
    // The first row with the code wins; without a match both output strings keep what they held.
    for (const ErrorRow &row : ErrorRows) {
        if (row.code == hr) {
            name = row.name;
            description = row.description;
            return true;
        }
    }
    return false;
}

void ReportVaultError(HRESULT hr, const GUID &iid)
{
    std::wstring name, description = tDescription;
    tDescription.clear();
    if (description.empty() && !DescribeVaultError(hr, name, description))
        return;
    ICreateErrorInfo *create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return;
    BSTR text = SysAllocString(description.c_str());
    create->SetDescription(text);
    SysFreeString(text);
    create->SetGUID(iid);
    BSTR source = SysAllocString(L"ZemVault");
    create->SetSource(source);
    SysFreeString(source);
    IErrorInfo *info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)))) {
        // SetErrorInfo takes its own reference, so both interface pointers are still released
        // here.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

void ClearVaultError()
{
    tDescription.clear();
    SetErrorInfo(0, nullptr);
}
