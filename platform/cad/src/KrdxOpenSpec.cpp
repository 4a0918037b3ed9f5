/*
 * Hands out the results of an open request over COM and finds the C++ object behind an interface
 * pointer. QueryInterface answers a private id with the object's own address, which From asks for
 * before it casts.
 */
#include "KrdxOpenSpec.h"

#include "KrdxDocumentFile.h"

namespace krdx {

namespace {

// Answered only by our own spec objects, with the object itself.
const IID kSelfId = {0x935a0d9c, 0x9b38, 0x4aad, {0x86, 0xa8, 0xe5, 0x09, 0xf0, 0xac, 0x10, 0x7d}};

} // namespace

// The result carries the reference that QueryInterface added, so the caller has to release it. A
// null spec or an object that does not know the id gives null.
KrdxOpenSpec *KrdxOpenSpec::From(IKrdxOpenSpec *spec)
{
    void *self = nullptr;
    return spec != nullptr && SUCCEEDED(spec->QueryInterface(kSelfId, &self)) ? static_cast<KrdxOpenSpec *>(self)
                                                                               : nullptr;
}

HRESULT KrdxOpenSpec::QueryInterface(REFIID iid, void **out)
{
    if (out != nullptr && iid == kSelfId) {
        *out = this;
        AddRef();
        return S_OK;
    }
    return SingleDispatch<IKrdxOpenSpec>::QueryInterface(iid, out);
}

// A stored type of zero or more wins; a negative one leaves the decision to the path.
HRESULT KrdxOpenSpec::get_DocumentType(long *type)
{
    if (type == nullptr)
        return E_POINTER;
    *type = m_type >= 0 ? m_type : DocumentTypeOfPath(m_path);
    return S_OK;
}

HRESULT KrdxOpenSpec::get_Error(long *error)
{
    if (error == nullptr)
        return E_POINTER;
    *error = m_error;
    return S_OK;
}

HRESULT KrdxOpenSpec::get_Warning(long *warning)
{
    if (warning == nullptr)
        return E_POINTER;
    *warning = 0;
    return S_OK;
}

} // namespace krdx
