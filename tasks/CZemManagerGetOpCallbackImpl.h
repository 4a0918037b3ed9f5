#pragma once
// The callback of the batch get that fetches a task's files: a file checked out on this computer
// keeps its local copy, every other question has a fixed answer, and the per-file failures are
// collected so that the fetch fails after the get has run for every file.
#include <atlbase.h>
#include <atlcom.h>
#include <comdef.h>
#include <ZemVault.h>
#include <vector>

struct GetOpErrorEntry
{
    unsigned long value;
    HRESULT result;
};

class ATL_NO_VTABLE CZemManagerGetOpCallbackImpl : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                                                   public IZemGetOpCallback
{
public:
    BEGIN_COM_MAP(CZemManagerGetOpCallbackImpl)
        COM_INTERFACE_ENTRY(IZemGetOpCallback)
    END_COM_MAP()

    // A new object with a count of 0: the caller adds the first reference.
    static HRESULT mlCreate(ATL::CComObject<CZemManagerGetOpCallbackImpl> **object);

    void mvSetComputerName(const _bstr_t &name) { m_computerName = name; }
    void mvSetVault(IZemVault5 *vault) { m_vault = vault; }
    const std::vector<GetOpErrorEntry> &mvGetErrors() const { return m_errors; }

    // IZemGetOpCallback
    STDMETHOD(GetOpNotifyA)(long fileCount) override;
    STDMETHOD(GetOpQueryFlag)(long fileId, long folderId, BSTR path, VARIANT_BOOL *answer) override;
    STDMETHOD(GetOpNotifyB)(long fileId) override;
    STDMETHOD(GetOpNotifyC)(long fileId) override;
    STDMETHOD(GetOpQueryFile)(long fileId, BSTR localPath, VARIANT_BOOL *answer) override;
    STDMETHOD(GetOpReportError)(long fileId, BSTR path, HRESULT result, BSTR description, VARIANT_BOOL *retry) override;

private:
    std::vector<GetOpErrorEntry> m_errors;
    _bstr_t m_computerName;
    ATL::CComPtr<IZemVault5> m_vault;
};

// This computer's name, read once per process; a failing first read raises _com_error with the
// Win32 error (later calls try again).
_bstr_t goGetComputerName();
