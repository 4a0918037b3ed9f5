/*
 * Moves print values between a task and C++ types. Writes go through glWriteTaskValue, either
 * singly within a dialog's data exchange or as a list. For reading there are two styles: the
 * gbTask, glTask, gfTask and gsTask converters throw through Converted when a value does not fit,
 * while giGetTaskInt and gsGetTaskText swallow the failure and answer a default or empty text.
 */
#include "PrintValues.h"
#include "TaskValues.h"
#include "VaultErrorTexts.h"
#include <afxwin.h>
#include <comdef.h>

void gvExchangeTaskValue(CDataExchange *pDX, IZemTaskInstance *instance, const wchar_t *name, const VARIANT &value)
{
    HRESULT hr;
    try {
        hr = glWriteTaskValue(instance, true, name, value);
    } catch (const _com_error &error) {
        // Turns a thrown error into its HRESULT, so both kinds of failure share the message below.
        hr = error.Error();
    }
    if (SUCCEEDED(hr))
        return;
    gvShowErrorMessage(hr);
    // Fail leaves by an exception, so the message has to be shown first and the caller's remaining
    // writes are skipped.
    pDX->Fail();
}

HRESULT glWriteTaskValues(IUnknown *task, bool fromInstance, std::initializer_list<TaskValueWrite> values)
{
    // An empty list answers S_OK.
    HRESULT hr = S_OK;
    for (const TaskValueWrite &value : values) {
        hr = glWriteTaskValue(task, fromInstance, value.name, value.value);
        if (FAILED(hr))
            return hr;
    }
    return hr;
}

namespace {

ATL::CComVariant Converted(const VARIANT &value, VARTYPE type)
{
    ATL::CComVariant result;
    HRESULT hr = VariantChangeType(&result, const_cast<VARIANT *>(&value), 0, type);
    if (FAILED(hr))
        _com_issue_error(hr);
    return result;
}

bool IsInteger(VARTYPE type)
{
    switch (type) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    }
    return false;
}

} // namespace

bool gbTaskBool(const VARIANT &value)
{
    ATL::CComVariant converted = Converted(value, VT_BOOL);
    return V_BOOL(&converted) != VARIANT_FALSE;
}

bool gbTaskBoolLow16(const VARIANT &value)
{
    // The number 65536 (0x10000) has only zeros in its low 16 bits and counts as false here,
    // whereas gbTaskBool would call it true.
    if (V_VT(&value) == VT_BOOL || IsInteger(V_VT(&value)))
        return (V_UI4(&value) & 0xFFFF) != 0;
    return gbTaskBool(value);
}

long glTaskLong(const VARIANT &value)
{
    if (V_VT(&value) == VT_I4)
        return V_I4(&value);
    ATL::CComVariant converted = Converted(value, VT_I4);
    return V_I4(&converted);
}

float gfTaskFloat(const VARIANT &value)
{
    if (V_VT(&value) == VT_R4)
        return V_R4(&value);
    ATL::CComVariant converted = Converted(value, VT_R4);
    return V_R4(&converted);
}

CString gsTaskText(const VARIANT &value)
{
    // Tested before converting, so that a value never set reads as empty text.
    if (V_VT(&value) == VT_EMPTY)
        return CString();
    if (V_VT(&value) == VT_BSTR)
        return V_BSTR(&value);
    ATL::CComVariant converted = Converted(value, VT_BSTR);
    return V_BSTR(&converted);
}

namespace {

// The value read of the instance; false when it fails or the instance is missing.
bool ReadInstanceValue(const wchar_t *name, IZemTaskInstance *instance, ATL::CComVariant &value)
{
    ATL::CComBSTR valueName(name);
    // A null valueName means that the string could not be allocated; that counts as a failed read.
    return instance && valueName && SUCCEEDED(instance->ReadInstanceValue(valueName, &value));
}

} // namespace

int giGetTaskInt(const wchar_t *name, IZemTaskInstance *instance, int defaultValue)
{
    ATL::CComVariant value;
    if (!ReadInstanceValue(name, instance, value) || V_VT(&value) == VT_EMPTY)
        return defaultValue;
    if (V_VT(&value) == VT_I4)
        return V_I4(&value);
    return SUCCEEDED(value.ChangeType(VT_I4)) ? V_I4(&value) : defaultValue;
}

Str gsGetTaskText(const wchar_t *name, IZemTaskInstance *instance)
{
    ATL::CComVariant value;
    if (!ReadInstanceValue(name, instance, value) || V_VT(&value) == VT_EMPTY || FAILED(value.ChangeType(VT_BSTR)))
        return Str();
    // A BSTR may be null and still mean empty text, hence the substitute.
    return Str(V_BSTR(&value) ? V_BSTR(&value) : L"");
}
