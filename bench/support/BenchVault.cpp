/*
 * Deletes a benchmark vault's folder without any prompt, then its registry key, and ignores the
 * result of both steps.
 */
#include "BenchVault.h"
#include <shellapi.h>

void gvRemoveBenchVault(const std::wstring &root, const std::wstring &name)
{
    SHFILEOPSTRUCTW op = {};
    std::wstring from = root + L'\0';
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
    RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults\\" + name).c_str());
}
