/*
 * Turns an HRESULT into message text. goGetErrorMessage looks the code up in the row table first,
 * then tries two numeric ranges, and finally asks the system. A table row's kind decides whether
 * its text is looked up through the string service, extended with further lines or returned as it
 * stands. Lookups end in goGetLocalizedText, which falls back to the caller's English default, so
 * a failing service still yields a message.
 */
#include "VaultErrorTexts.h"

#include "VaultErrorTable.h"

#include <ZemVault.h>
#include <afxwin.h>

#include <cwchar>

_COM_SMARTPTR_TYPEDEF(IZemStringService, __uuidof(IZemStringService));

namespace {

const wchar_t errorModule[] = L"ZemInterface";
const wchar_t errorSection[] = L"ErrorCodes";
const wchar_t databaseModule[] = L"Database";
const wchar_t databaseSection[] = L"Error Messages";

// Database-server texts: string id 207 and 209 of the "Database" module.
_bstr_t databaseText(const VaultErrorRow &row)
{
    return goGetLocalizedText(row.id, row.text, databaseModule, databaseSection);
}

_bstr_t sqlServerVersionText(const VaultErrorRow &row)
{
    // Both this sentence and the heading below are looked up, each with its own default; the
    // version lines stay English.
    _bstr_t text = goGetLocalizedText(row.id, row.text, errorModule, errorSection);
    text += L"\n\n";
    text += goGetLocalizedText(196, L"Supported versions:", errorModule, errorSection);
    text += L"\n  SQL Server 2019 or later.\n  For SQL Server 2019 Cumulative Update 22 or later.";
    return text;
}

_bstr_t unsupportedOsText(const VaultErrorRow &row)
{
    _bstr_t text = goGetLocalizedText(row.id, row.text, errorModule, errorSection);
    Lst<_bstr_t> versions;
    gvAddMinimumWindowsVersions(versions);
    for (auto *node = versions.mpGetHead(); node; node = node->pNext) {
        text += L"\n";
        text += node->value;
    }
    return text;
}

_bstr_t rowText(const VaultErrorRow &row)
{
    switch (row.kind) {
    case RowKind::Localised:
        return goGetLocalizedText(row.id, row.text, errorModule, errorSection);
    case RowKind::Database:
        return databaseText(row);
    case RowKind::SqlServerVersion:
        return sqlServerVersionText(row);
    case RowKind::UnsupportedOs:
        return unsupportedOsText(row);
    case RowKind::Fixed:
        break;
    }
    return row.text;
}

// The cast makes the comparison unsigned: failure codes are negative as HRESULT, while the limits
// are large positive numbers. Both limits belong to the range.
bool inRange(HRESULT hr, unsigned long first, unsigned long last)
{
    auto code = static_cast<unsigned long>(hr);
    return code >= first && code <= last;
}

_bstr_t formatted(const wchar_t *format, int number, unsigned long code)
{
    // One element more than the count given to _snwprintf, which writes no terminator when the
    // text fills the count; the zeroed last element then ends it.
    wchar_t buffer[1025] = {};
    _snwprintf(buffer, 1024, format, number, code);
    return buffer;
}

} // namespace

_bstr_t goGetErrorMessage(HRESULT hr)
{
    // The table comes first, so a code listed there keeps its own text even if it also lies in a
    // range below.
    if (const VaultErrorRow *row = gpFindVaultErrorRow(hr))
        return rowText(*row);
    if (inRange(hr, 0x80072EE0, 0x80072FA0))
        return goGetWinInetErrorMessage(hr);
    // The number shown is the offset from the range's start: 0x80040440 gives 14.
    if (inRange(hr, 0x80040432, 0x800404C4))
        return formatted(L"Archive server revision control error %d (0x0%X)",
            static_cast<int>(static_cast<unsigned long>(hr) - 0x80040432), static_cast<unsigned long>(hr));
    return _com_error(hr).ErrorMessage();
}

_bstr_t goGetLocalizedText(unsigned long id, const wchar_t *defaultText, const wchar_t *module,
    const wchar_t *section)
{
    // A new service for every lookup, as the client's own code does: nothing is cached.
    IZemStringServicePtr service;
    if (FAILED(service.CreateInstance(CLSID_VaultStringService, nullptr, CLSCTX_INPROC_SERVER)))
        return defaultText;
    if (service->InitStringService(_bstr_t(L"KADRIX VORN"), _bstr_t(module)) != S_OK)
        return defaultText;
    // The result of GetString is not examined; a pointer still null afterwards selects the
    // default.
    BSTR text = nullptr;
    service->GetString(static_cast<long>(id), _bstr_t(section), &text);
    if (!text)
        return defaultText;
    // False hands the BSTR over without a copy, so the _bstr_t frees it.
    return _bstr_t(text, false);
}

_bstr_t goGetDatabaseErrorMessage(HRESULT hr)
{
    const VaultErrorRow *row = gpFindVaultErrorRow(hr);
    if (!row || row->kind != RowKind::Database)
        return _com_error(hr).ErrorMessage();
    return databaseText(*row);
}

_bstr_t goGetWinInetErrorMessage(HRESULT hr)
{
    // For example, 0x80072EE7 has the low word 0x2EE7, which is 12007.
    unsigned code = HRESULT_CODE(hr);
    switch (code) {
    case 12007: return L"The server name could not be resolved.";
    case 12029: return L"The attempt to connect to the server failed.";
    case 12030: return L"The connection with the server has been terminated.";
    case 12031: return L"The connection with the server has been reset.";
    case 12163: return L"The Internet connection has been lost";
    }
    return formatted(L"A WinINet error occured (code=%d).", static_cast<int>(code), 0);
}

void gvAddMinimumWindowsVersions(Lst<_bstr_t> &lines)
{
    lines.mvAddTail(L"Windows XP Service Pack 2");
    lines.mvAddTail(L"Windows Server 2003 Service Pack 1");
}

void gvShowErrorMessage(HRESULT hr)
{
    // The temporary _bstr_t lives until the full expression ends, so the pointer stays valid while
    // the box is open.
    AfxMessageBox(static_cast<const wchar_t *>(goGetErrorMessage(hr)), MB_OK);
}
