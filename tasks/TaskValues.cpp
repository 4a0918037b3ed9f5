/*
 * Reads and writes named task values on an object that may be a set-up or an instance. One pair of
 * functions finds out which it holds and turns failed calls into exceptions; the other is told by
 * fromInstance and hands the call's HRESULT back.
 */
#include "TaskValues.h"
#include <atlbase.h>
#include <comdef.h>

namespace
{
// The value operations of whichever task object the caller holds.
class TaskValueObject
{
public:
    explicit TaskValueObject(IUnknown *task)
    {
        if (task && SUCCEEDED(task->QueryInterface(&m_setup)))
            return;
        // A null task and one offering neither interface both end as E_POINTER, so a constructed
        // object has one of the two pointers set.
        if (!task || FAILED(task->QueryInterface(&m_instance)))
            _com_issue_error(E_POINTER);
    }

    HRESULT mlRead(BSTR name, VARIANT *value)
    {
        return m_setup ? m_setup->ReadSetupValue(name, value) : m_instance->ReadInstanceValue(name, value);
    }

    HRESULT mlWrite(BSTR name, const VARIANT &value)
    {
        return m_setup ? m_setup->WriteSetupValue(name, value) : m_instance->WriteInstanceValue(name, value);
    }

private:
    ATL::CComPtr<IZemTaskSetup> m_setup;
    ATL::CComPtr<IZemTaskInstance> m_instance;
};

void checkResult(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}
} // namespace

bool gbGetTaskValue(IUnknown *task, const wchar_t *name, VARIANT *value)
{
    TaskValueObject object(task);
    _bstr_t valueName(name);
    // This frees what the variant held, so the caller must pass an initialised one.
    checkResult(VariantClear(value));
    HRESULT hr = object.mlRead(valueName, value);
    checkResult(hr);
    // S_FALSE passes checkResult as a success code; only this comparison tells a missing value
    // from a stored one.
    return hr != S_FALSE;
}

void gvSetTaskValue(IUnknown *task, const wchar_t *name, const VARIANT &value)
{
    TaskValueObject object(task);
    _bstr_t valueName(name);
    checkResult(object.mlWrite(valueName, value));
}

HRESULT glReadTaskValue(IUnknown *task, bool fromInstance, const wchar_t *name, VARIANT *value)
{
    _bstr_t valueName(name);
    // Unlike gbGetTaskValue, this passes the caller's variant on without clearing it.
    if (fromInstance)
        return goQueryTaskObject<IZemTaskInstance>(task)->ReadInstanceValue(valueName, value);
    return goQueryTaskObject<IZemTaskSetup>(task)->ReadSetupValue(valueName, value);
}

HRESULT glWriteTaskValue(IUnknown *task, bool fromInstance, const wchar_t *name, const VARIANT &value)
{
    _bstr_t valueName(name);
    if (fromInstance)
        return goQueryTaskObject<IZemTaskInstance>(task)->WriteInstanceValue(valueName, value);
    return goQueryTaskObject<IZemTaskSetup>(task)->WriteSetupValue(valueName, value);
}
