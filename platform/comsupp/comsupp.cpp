// The runtime of the compiler's COM support classes. MinGW's comdef.h and comutil.h declare these
// but ship no library for them; the semantics follow the documented behaviour of the originals.
#include <comdef.h>

namespace _com_util {

// Converts through the thread's ANSI code page, as the original does; a null string stays null.
BSTR WINAPI ConvertStringToBSTR(const char *pSrc)
{
    if (!pSrc)
        return nullptr;
    int cch = MultiByteToWideChar(CP_ACP, 0, pSrc, -1, nullptr, 0);
    if (cch <= 0)
        _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
    BSTR bstr = SysAllocStringLen(nullptr, cch - 1);
    if (!bstr)
        _com_issue_error(E_OUTOFMEMORY);
    MultiByteToWideChar(CP_ACP, 0, pSrc, -1, bstr, cch);
    return bstr;
}

// The result belongs to the caller, who frees it with delete[] (as _bstr_t does).
char *WINAPI ConvertBSTRToString(BSTR pSrc)
{
    if (!pSrc)
        return nullptr;
    int cwch = static_cast<int>(SysStringLen(pSrc)) + 1;
    int cb = WideCharToMultiByte(CP_ACP, 0, pSrc, cwch, nullptr, 0, nullptr, nullptr);
    if (cb <= 0)
        _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
    char *psz = new (std::nothrow) char[cb];
    if (!psz)
        _com_issue_error(E_OUTOFMEMORY);
    WideCharToMultiByte(CP_ACP, 0, pSrc, cwch, psz, cb, nullptr, nullptr);
    return psz;
}

} // namespace _com_util

// Raises the error with the object's error information, when the object says it has some for
// this interface (ISupportErrorInfo); otherwise the error carries only its HRESULT.
void WINAPI _com_issue_errorex(HRESULT hr, IUnknown *punk, REFIID riid)
{
    IErrorInfo *perrinfo = nullptr;
    ISupportErrorInfo *psei = nullptr;
    if (punk && SUCCEEDED(punk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void **>(&psei)))) {
        if (psei->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &perrinfo) != S_OK)
            perrinfo = nullptr;
        psei->Release();
    }
    __mingw_com_error_handler(hr, perrinfo);
}

_variant_t vtMissing(DISP_E_PARAMNOTFOUND, VT_ERROR);
