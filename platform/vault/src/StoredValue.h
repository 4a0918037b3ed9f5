// A VARIANT as the vault stores it: its type and its value as invariant text.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <string>

struct StoredValue
{
    VARTYPE vt = VT_EMPTY;
    std::wstring text;

    // E_INVALIDARG for types the vault does not store (arrays, objects, references).
    static HRESULT FromVariant(const VARIANT &value, StoredValue &out);
    // Fills an empty (or cleared) VARIANT.
    HRESULT ToVariant(VARIANT *out) const;
    bool IsEmptyText() const { return vt == VT_EMPTY || (vt == VT_BSTR && text.empty()); }
    bool operator==(const StoredValue &other) const { return vt == other.vt && text == other.text; }
};
