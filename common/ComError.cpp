/*
 * Turns HRESULT failures into _com_error exceptions with a description, preferring what the failed
 * call left on the thread.
 */
#include "ComError.h"

_COM_SMARTPTR_TYPEDEF(ICreateErrorInfo, __uuidof(ICreateErrorInfo));

IErrorInfo *goCreateErrorInfo(const wchar_t *description)
{
    ICreateErrorInfoPtr create;
    if (FAILED(CreateErrorInfo(&create)))
        return nullptr;
    create->SetDescription(_bstr_t(description));
    IErrorInfo *info = nullptr;
    if (FAILED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info))))
        return nullptr;
    return info;
}

void gvThrowComError(HRESULT hr, const wchar_t *description)
{
    throw _com_error(hr, goCreateErrorInfo(description), false);
}

void gvThrowAutomationError(HRESULT hr, const wchar_t *description)
{
    IErrorInfo *info = nullptr;
    // GetErrorInfo clears the thread's error object and hands over its reference, so the exception
    // takes it without another AddRef.
    if (GetErrorInfo(0, &info) == S_OK && info)
        throw _com_error(hr, info, false);
    gvThrowComError(hr, description);
}
