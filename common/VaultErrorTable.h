// The table of the vault's error codes behind goGetErrorMessage.
#pragma once

#include <cstddef>
#include <windows.h>

enum class RowKind {
    Localised,        // the string service's text of the id in "ZemInterface"/"ErrorCodes"
    Fixed,            // the English text as it stands
    Database,         // the string service's text of the id in "Database"/"Error Messages"
    SqlServerVersion, // composed: the text, the supported versions
    UnsupportedOs,    // composed: the text, the minimum Windows versions
};

struct VaultErrorRow {
    unsigned long code;
    unsigned id;
    RowKind kind;
    const wchar_t *text; // the English default
};

// The row of the code, or null when the code is not in the table.
const VaultErrorRow *gpFindVaultErrorRow(HRESULT hr);
size_t gnVaultErrorRowCount();
