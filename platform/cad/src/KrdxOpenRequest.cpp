/*
 * Lets the application get from an interface pointer back to its own request object and answers
 * the properties that need more than a stored value. From asks for a private interface id that
 * QueryInterface answers with the object itself.
 */
#include "KrdxOpenRequest.h"

#include "KrdxDocumentFile.h"

namespace krdx {

namespace {

// Answered only by our own request objects, with the object itself.
const IID kSelfId = {0x935a0d9c, 0x9b38, 0x4aad, {0x86, 0xa8, 0xe5, 0x09, 0xf0, 0xac, 0x10, 0x7d}};

} // namespace

KrdxOpenRequest *KrdxOpenRequest::From(IKrdxOpenRequest *request)
{
    void *self = nullptr;
    return request != nullptr && SUCCEEDED(request->QueryInterface(kSelfId, &self)) ? static_cast<KrdxOpenRequest *>(self)
                                                                               : nullptr;
}

HRESULT KrdxOpenRequest::QueryInterface(REFIID iid, void **out)
{
    // The pointer is stored as KrdxOpenRequest, the very type From casts back to; storing a base
    // pointer could shift the address.
    if (out != nullptr && iid == kSelfId) {
        *out = this;
        AddRef();
        return S_OK;
    }
    return SingleDispatch<IKrdxOpenRequest>::QueryInterface(iid, out);
}

// A type set by the macro wins; while it is negative, the type is worked out from the current path
// on each call.
HRESULT KrdxOpenRequest::get_DocumentType(long *type)
{
    if (type == nullptr)
        return E_POINTER;
    *type = m_type >= 0 ? m_type : DocumentTypeOfPath(m_path);
    return S_OK;
}

HRESULT KrdxOpenRequest::get_Error(long *error)
{
    if (error == nullptr)
        return E_POINTER;
    *error = m_error;
    return S_OK;
}

HRESULT KrdxOpenRequest::get_Warning(long *warning)
{
    if (warning == nullptr)
        return E_POINTER;
    *warning = 0;
    return S_OK;
}

} // namespace krdx
