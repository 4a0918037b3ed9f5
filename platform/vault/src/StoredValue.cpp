/*
 * Converts a VARIANT to a type tag with text and back. Both directions switch on the same VARTYPE,
 * so a type added to one switch needs its counterpart in the other. Dates travel as their
 * underlying double, and empty and null values carry a type but no text.
 */
#include "StoredValue.h"
#include <cstdio>
#include <cwchar>

namespace {

std::wstring FormatDouble(double value)
{
    wchar_t buffer[64];
    // Seventeen significant digits bring a double back exactly; 0.1 is written as
    // 0.10000000000000001.
    _snwprintf(buffer, 64, L"%.17g", value);
    // _snwprintf writes no terminator when the text fills the buffer.
    buffer[63] = 0;
    return buffer;
}

std::wstring FormatInteger(LONGLONG value)
{
    wchar_t buffer[32];
    _snwprintf(buffer, 32, L"%lld", value);
    buffer[31] = 0;
    return buffer;
}

} // namespace

HRESULT StoredValue::FromVariant(const VARIANT &value, StoredValue &out)
{
    out.vt = V_VT(&value);
    out.text.clear();
    switch (V_VT(&value)) {
    case VT_EMPTY: case VT_NULL: return S_OK;
    case VT_I1: out.text = FormatInteger(V_I1(&value)); return S_OK;
    case VT_UI1: out.text = FormatInteger(V_UI1(&value)); return S_OK;
    case VT_I2: out.text = FormatInteger(V_I2(&value)); return S_OK;
    case VT_UI2: out.text = FormatInteger(V_UI2(&value)); return S_OK;
    case VT_I4: out.text = FormatInteger(V_I4(&value)); return S_OK;
    case VT_UI4: out.text = FormatInteger(V_UI4(&value)); return S_OK;
    case VT_INT: out.text = FormatInteger(V_INT(&value)); return S_OK;
    case VT_UINT: out.text = FormatInteger(V_UINT(&value)); return S_OK;
    case VT_I8: out.text = FormatInteger(V_I8(&value)); return S_OK;
    case VT_ERROR: out.text = FormatInteger(V_ERROR(&value)); return S_OK;
    // Any non-zero value becomes -1, the number behind VARIANT_TRUE, so equal truths compare equal
    // as text.
    case VT_BOOL: out.text = V_BOOL(&value) ? L"-1" : L"0"; return S_OK;
    case VT_R4: out.text = FormatDouble(V_R4(&value)); return S_OK;
    case VT_R8: out.text = FormatDouble(V_R8(&value)); return S_OK;
    case VT_DATE: out.text = FormatDouble(V_DATE(&value)); return S_OK;
    case VT_BSTR:
        // A null BSTR counts as an empty string; copying by length keeps embedded null characters.
        if (V_BSTR(&value))
            out.text.assign(V_BSTR(&value), SysStringLen(V_BSTR(&value)));
        return S_OK;
    default:
        // A refused value must not leave its unsupported type behind in out.
        out.vt = VT_EMPTY;
        return E_INVALIDARG;
    }
}

HRESULT StoredValue::ToVariant(VARIANT *out) const
{
    VariantInit(out);
    const wchar_t *s = text.c_str();
    switch (vt) {
    case VT_EMPTY: case VT_NULL: break;
    case VT_I1: V_I1(out) = static_cast<CHAR>(_wtoi(s)); break;
    case VT_UI1: V_UI1(out) = static_cast<BYTE>(_wtoi(s)); break;
    case VT_I2: V_I2(out) = static_cast<SHORT>(_wtoi(s)); break;
    case VT_UI2: V_UI2(out) = static_cast<USHORT>(_wtoi(s)); break;
    case VT_I4: V_I4(out) = static_cast<LONG>(_wtoi64(s)); break;
    // Read as 64 bits because values up to 4294967295 do not fit the int that _wtoi returns.
    case VT_UI4: V_UI4(out) = static_cast<ULONG>(_wtoi64(s)); break;
    case VT_INT: V_INT(out) = static_cast<INT>(_wtoi64(s)); break;
    case VT_UINT: V_UINT(out) = static_cast<UINT>(_wtoi64(s)); break;
    case VT_I8: V_I8(out) = _wtoi64(s); break;
    case VT_ERROR: V_ERROR(out) = static_cast<SCODE>(_wtoi64(s)); break;
    case VT_BOOL: V_BOOL(out) = _wtoi(s) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R4: V_R4(out) = static_cast<float>(wcstod(s, nullptr)); break;
    case VT_R8: V_R8(out) = wcstod(s, nullptr); break;
    case VT_DATE: V_DATE(out) = wcstod(s, nullptr); break;
    case VT_BSTR:
        // Allocated by length, again for embedded nulls; empty text gives an empty BSTR, not a
        // null one.
        V_BSTR(out) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!V_BSTR(out))
            return E_OUTOFMEMORY;
        break;
    default:
        return E_UNEXPECTED;
    }
    // Set last, so that the failure returns above leave out as VT_EMPTY and a caller's
    // VariantClear frees nothing.
    V_VT(out) = vt;
    return S_OK;
}
