// The registrar: applies registry scripts (.rgs) to the registry, with replacements.
//
// Script grammar, as ATL's registrar reads it:
//   script  := { root '{' entries '}' }            root: HKCR, HKCU, HKLM, HKU, HKCC (or long names)
//   entries := { [ForceRemove | Delete] [NoRemove] entry }
//   entry   := 'val' name '=' value | keyname ['=' value] ['{' entries '}']
//   value   := s 'text' | d 'number' | b 'hex bytes'
// Tokens are separated by white space; quoted tokens use '' for a quote and are never keywords.
// %NAME% is replaced before parsing (names compare without case), %% gives %.
// The whole script is read before anything is written: a malformed one changes nothing.
// Registration: ForceRemove deletes the key's tree before writing it again, Delete deletes it and
// writes nothing. A failure while writing (a bad value) undoes the root block that failed.
// Unregistration: every key not marked NoRemove is deleted with all its subkeys; values named by
// 'val' are deleted unless marked NoRemove; keys that are already missing are no error.
// A malformed script or an unknown replacement gives DISP_E_EXCEPTION.
#pragma once

#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace ATL {

class CRegObject {
public:
    HRESULT AddReplacement(LPCOLESTR lpszKey, LPCOLESTR lpszItem);
    HRESULT ClearReplacements();

    // Script from a resource of the given type in the named module file.
    HRESULT ResourceRegister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType);
    HRESULT ResourceUnregister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType);
    HRESULT StringRegister(LPCOLESTR data);
    HRESULT StringUnregister(LPCOLESTR data);

private:
    HRESULT RegisterFromResource(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType, BOOL bRegister);
    HRESULT Apply(LPCOLESTR data, BOOL bRegister);
    HRESULT Expand(LPCOLESTR data, std::wstring &out) const;

    std::vector<std::pair<std::wstring, std::wstring>> m_replacements;
};

} // namespace ATL
