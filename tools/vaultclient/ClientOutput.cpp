/*
 * Sends lines of text to a sink and turns an HRESULT into words a person can read. Line hands its
 * text to whichever sink the constructor stored; the default one converts to UTF-8 and flushes
 * after each line. Result tries three sources in turn and stops at the first that gives text: the
 * thread's error information, the vault, then the system's message table.
 */
#include "ClientOutput.h"
#include <cstdio>
#include <cwchar>
#include <oleauto.h>
#include <atlbase.h>
#include "ZemVault.h"

namespace {

void WriteUtf8Line(const std::wstring &text)
{
    std::wstring line = text + L"\n";
    // The first call only measures. The length is passed explicitly, so no terminating zero is
    // counted or written.
    int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}

// The description the failing call left as the thread's error information.
std::wstring ErrorInfoText()
{
    IErrorInfo *info = nullptr;
    // GetErrorInfo hands the object over and clears it from the thread, so a second call for the
    // same failure finds nothing.
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return std::wstring();
    BSTR description = nullptr;
    std::wstring text;
    if (SUCCEEDED(info->GetDescription(&description)) && description)
        text = description;
    SysFreeString(description);
    info->Release();
    return text;
}

// The vault's own name and description of a code, when it knows the code.
std::wstring VaultErrorText(HRESULT hr)
{
    ATL::CComPtr<IZemVaultEx> vault;
    ATL::CComBSTR name, description;
    if (FAILED(vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER))
        || vault->DescribeErrorCode(hr, &name, &description) != S_OK || !name)
        return std::wstring();
    std::wstring text(name);
    if (description && description.Length())
        text += L": " + std::wstring(description);
    return text;
}

} // namespace

ClientOutput::ClientOutput() : mSink(WriteUtf8Line) {}

ClientOutput::ClientOutput(Sink sink) : mSink(std::move(sink)) {}

std::wstring Hex(HRESULT hr)
{
    wchar_t text[16];
    _snwprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    // _snwprintf leaves out the terminator when the text fills the buffer.
    text[15] = 0;
    return text;
}

std::wstring ClientOutput::Result(HRESULT hr)
{
    if (hr == S_OK)
        return L"S_OK";
    if (hr == S_FALSE)
        return L"S_FALSE";
    std::wstring text = Hex(hr);
    // Read before the vault is asked, because the COM calls in VaultErrorText can replace the
    // thread's error information.
    std::wstring description = ErrorInfoText();
    if (description.empty())
        description = VaultErrorText(hr);
    if (description.empty()) {
        wchar_t *system = nullptr;
        if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t *>(&system), 0, nullptr) && system) {
            description = system;
            LocalFree(system);
            // System messages end in a line break, which would split the closing bracket onto a
            // line of its own.
            while (!description.empty() && (description.back() == L'\n' || description.back() == L'\r'))
                description.pop_back();
        }
    }
    return description.empty() ? text : text + L" (" + description + L")";
}
