// The open request a macro fills before OpenDoc7.
#pragma once

#include <string>

#include "KrdxCom.h"

namespace krdx {

// Carries settings from the macro to the open call and the error code back. The macro uses the COM
// properties, while the application reads Path and Configuration and reports through SetResult.
class KrdxOpenRequest : public SingleDispatch<IKrdxOpenRequest> {
public:
    explicit KrdxOpenRequest(std::wstring path) : m_path(std::move(path)) {}

    // Our own request behind an interface pointer (counted), null for a foreign object.
    static KrdxOpenRequest *From(IKrdxOpenRequest *request);
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;

    STDMETHOD(get_FileName)(BSTR *path) override { return ReturnText(m_path, path); }
    // While no type has been set, a new path also changes what get_DocumentType returns.
    STDMETHOD(put_FileName)(BSTR path) override { m_path = Text(path); return S_OK; }
    STDMETHOD(get_DocumentType)(long *type) override;
    // The value is stored unchecked; a negative one brings back the choice by path.
    STDMETHOD(put_DocumentType)(long type) override { m_type = type; return S_OK; }
    STDMETHOD(get_ReadOnly)(VARIANT_BOOL *value) override { return ReturnBool(m_readOnly, value); }
    // Any nonzero value counts as true, so a caller passing 1 instead of VARIANT_TRUE (-1) is
    // understood too.
    STDMETHOD(put_ReadOnly)(VARIANT_BOOL value) override { m_readOnly = value != VARIANT_FALSE; return S_OK; }
    STDMETHOD(get_Silent)(VARIANT_BOOL *value) override { return ReturnBool(m_silent, value); }
    STDMETHOD(put_Silent)(VARIANT_BOOL value) override { m_silent = value != VARIANT_FALSE; return S_OK; }
    STDMETHOD(get_IgnoreHiddenComponents)(VARIANT_BOOL *value) override { return ReturnBool(m_ignoreHidden, value); }
    STDMETHOD(put_IgnoreHiddenComponents)(VARIANT_BOOL value) override
    {
        m_ignoreHidden = value != VARIANT_FALSE;
        return S_OK;
    }
    STDMETHOD(get_ConfigurationName)(BSTR *name) override { return ReturnText(m_configuration, name); }
    STDMETHOD(put_ConfigurationName)(BSTR name) override { m_configuration = Text(name); return S_OK; }
    STDMETHOD(get_Error)(long *error) override;
    STDMETHOD(get_Warning)(long *warning) override;

    // Returns a reference to the member, so the text changes with the next put_FileName; copy it
    // to keep it.
    const std::wstring &Path() const { return m_path; }
    const std::wstring &Configuration() const { return m_configuration; }
    // The macro reads this code through get_Error after the open; until it is set, the error reads
    // as 0.
    void SetResult(long error) { m_error = error; }

private:
    std::wstring m_path, m_configuration;
    long m_type = -1;  // -1: from the extension
    bool m_readOnly = false, m_silent = false, m_ignoreHidden = false;
    long m_error = 0;
};

} // namespace krdx
