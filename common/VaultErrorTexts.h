// Message texts for the HRESULTs of failed vault and COM calls.
#pragma once

#include "Lst.h"

#include <comdef.h>

// The text of an HRESULT: the vault's localised text for its own codes (English when the vault's
// string service has none), fixed English texts for network-library and archive revision-control
// codes, the system's message for anything else.
_bstr_t goGetErrorMessage(HRESULT hr);
// That text in a message box with an OK button.
void gvShowErrorMessage(HRESULT hr);

// The vault string service's text of the id in the module's section, or the default text when the
// service is missing, fails or has none.
_bstr_t goGetLocalizedText(unsigned long id, const wchar_t *defaultText, const wchar_t *module,
    const wchar_t *section);

// The texts of the database-server codes 0x80040220 and 0x80040222.
_bstr_t goGetDatabaseErrorMessage(HRESULT hr);

// The text of a network-library code (0x80072EE0 to 0x80072FA0), by its low 16 bits.
_bstr_t goGetWinInetErrorMessage(HRESULT hr);

// Appends the minimum Windows versions the vault supports, one line each.
void gvAddMinimumWindowsVersions(Lst<_bstr_t> &lines);
