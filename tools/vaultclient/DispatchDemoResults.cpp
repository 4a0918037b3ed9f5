/*
 * Reads back the traces that dispatch actions leave and prints one line for each. It opens the
 * vault first and prints nothing if that fails. Then it lists the exported files, the Approved
 * card value of each given file, the messages of the user Designer and a registry value. Missing
 * traces do not stop the steps after them.
 */
#include "DispatchDemoResults.h"
#include "VaultFolder.h"
#include <atlbase.h>
#include <ZemVault.h>

namespace {

std::wstring CardText(IZemVaultEx *vault, const std::wstring &path, const wchar_t *variable)
{
    ATL::CComPtr<IZemFile> file;
    ATL::CComPtr<IDispatch> object;
    ATL::CComPtr<IZemCardReader2> reader;
    ATL::CComVariant value;
    VARIANT_BOOL found = VARIANT_FALSE;
    // The comparisons with S_OK also turn away other success codes. The value is converted to text
    // last, so a number on the card can be shown too; a failure anywhere in the chain gives
    // "(none)".
    if (vault->LookUpFileByPath(ATL::CComBSTR(path.c_str()), nullptr, &file) != S_OK ||
        FAILED(file->OpenCardReader(nullptr, &object)) || FAILED(object->QueryInterface(&reader)) ||
        reader->ReadCardValueText(ATL::CComBSTR(variable), ATL::CComBSTR(L"@"), 0, &value, &found) != S_OK ||
        FAILED(value.ChangeType(VT_BSTR)))
        return L"(none)";
    // A null BSTR stands for an empty string, so an empty value shows as nothing and differs from
    // "(none)".
    return value.bstrVal ? value.bstrVal : L"";
}

void ShowMessages(IZemVaultEx *vault, const wchar_t *user, const ClientOutput &out)
{
    ATL::CComQIPtr<IZemUserManager> users(vault);
    ATL::CComPtr<IZemUser> found;
    if (!users || FAILED(users->FindUser(ATL::CComVariant(user), &found)) || !found)
        return;
    ATL::CComBSTR from, subject, message;
    // The messages are read by index from 0 until one is not returned with S_OK.
    for (long i = 0; found->ReadMessage(i, &from, &subject, &message) == S_OK; i++) {
        out.Line(std::wstring(L"  message to ") + user + L": \"" + (subject ? subject.m_str : L"") + L"\" - " +
                 (message ? message.m_str : L""));
        // CComBSTR does not free its old string when its address is passed, so each is emptied
        // before the next read.
        from.Empty();
        subject.Empty();
        message.Empty();
    }
}

} // namespace

void ShowDispatchDemoResults(const std::wstring &folder, const std::vector<std::wstring> &files,
                             const ClientOutput &out)
{
    ATL::CComPtr<IZemVaultEx> vault;
    if (FAILED(OpenVaultFolder(folder, vault)))
        return;
    ATL::CComBSTR root;
    vault->QueryRootPath(&root);
    // The export folder lies beside the vault root, not in it: a root of C:\Vault gives
    // C:\Vault-export.
    std::wstring exportFolder = std::wstring(root ? root.m_str : L"") + L"-export";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((exportFolder + L"\\*").c_str(), &data);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &data))
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            out.Line(L"  exported: " + exportFolder + L"\\" + data.cFileName);
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    for (const std::wstring &file : files)
        out.Line(L"  card value Approved of " + file + L": " + CardText(vault, file, L"Approved"));
    ShowMessages(vault, L"Designer", out);
    wchar_t last[MAX_PATH] = L"";
    // RegGetValueW counts in bytes, not characters.
    DWORD size = sizeof last;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\DispatchDemo",
                     L"LastApproved", RRF_RT_REG_SZ, nullptr, last, &size) == ERROR_SUCCESS)
        out.Line(std::wstring(L"  last approved file (registry): ") + last);
}
