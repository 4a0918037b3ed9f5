/*
 * Answers the vault's questions while files are being fetched. Notifications are accepted without
 * action, and the general query is answered yes. The file query looks the path up in m_vault,
 * which must be set beforehand, and refuses files checked out on the computer named in
 * m_computerName. Errors gather in m_errors without a retry.
 */
#include "CZemManagerGetOpCallbackImpl.h"
#include "ComBoundary.h"

HRESULT CZemManagerGetOpCallbackImpl::mlCreate(ATL::CComObject<CZemManagerGetOpCallbackImpl> **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // CreateInstance returns the object with a reference count of zero, so the caller must take
    // the first reference.
    return ATL::CComObject<CZemManagerGetOpCallbackImpl>::CreateInstance(object);
}

STDMETHODIMP CZemManagerGetOpCallbackImpl::GetOpNotifyA(long)
{
    return S_OK;
}

STDMETHODIMP CZemManagerGetOpCallbackImpl::GetOpQueryFlag(long, long, BSTR, VARIANT_BOOL *answer)
{
    if (!answer)
        return E_POINTER;
    *answer = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CZemManagerGetOpCallbackImpl::GetOpNotifyB(long)
{
    return S_OK;
}

STDMETHODIMP CZemManagerGetOpCallbackImpl::GetOpNotifyC(long)
{
    return S_OK;
}

// A local copy of a file checked out on this computer holds the user's work: it is not overwritten.
STDMETHODIMP CZemManagerGetOpCallbackImpl::GetOpQueryFile(long, BSTR localPath, VARIANT_BOOL *answer)
{
    if (!answer || !m_vault)
        return E_POINTER;
    return glCallGuarded([&] {
        ATL::CComPtr<IZemFolder> folder;
        ATL::CComPtr<IZemFile> file;
        if (m_vault->LookUpFileByPath(localPath, &folder, &file) != S_OK || !file)
            return S_OK;
        // An empty _bstr_t may yield a null pointer, hence the L"" substitutes below. Case is
        // ignored: "PC-07" and "pc-07" match, giving VARIANT_FALSE.
        _bstr_t computer;
        if (FAILED(file->CheckedOutOnComputer(computer.GetAddress())))
            return S_OK;
        *answer = lstrcmpiW(computer.length() ? static_cast<const wchar_t *>(computer) : L"",
                            m_computerName.length() ? static_cast<const wchar_t *>(m_computerName) : L"") == 0
            ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    });
}

STDMETHODIMP CZemManagerGetOpCallbackImpl::GetOpReportError(long fileId, BSTR, HRESULT result, BSTR, VARIANT_BOOL *retry)
{
    if (!retry)
        return E_POINTER;
    return glCallGuarded([&] {
        m_errors.push_back(GetOpErrorEntry{static_cast<unsigned long>(fileId), result});
        *retry = VARIANT_FALSE;
        return S_OK;
    });
}

_bstr_t goGetComputerName()
{
    struct Cache
    {
        _bstr_t name;
        bool ready = false;
    };
    static Cache cache;
    if (cache.ready)
        return cache.name;
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buffer, &size))
        _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
    cache.name = _bstr_t(buffer);
    // Set last, so a failed lookup that throws leaves the cache unready and the next call tries
    // again.
    cache.ready = true;
    return cache.name;
}
