// Localised texts by string id.
//
// Every module ("Harnock", "Vusk", "RefDlg", "VariableMgr", ...) has one string file per language:
//   <string-file folder>\<language>\<module>.txt
// The file is UTF-8 (a byte-order mark is allowed) or UTF-16 LE with its byte-order mark. It holds
// tables, each opened by its name in brackets, and one text per line as id=text:
//   ; a comment
//   [TS]
//   153=OK
//   172=Action:
//   [PrintUIDlg]
//   0=Print
// In a text \n, \r, \t and \\ stand for a line feed, a carriage return, a tab and a backslash.
// Module and table names are compared without regard to case.
//
// The folder and the language come from gvInitStrDll. Until it is called they are the vault
// client's own settings: the language from the user's settings (value "0" of
// HKCU\Software\Kadrix\Applications\Malvetta Enterprise\Vaults\_-Global\Settings), else from the
// machine's "DefaultLanguage", else "GB" ("S" counts as "GB"); the folder from the machine's
// "LanFileDir", else "SharedLocation" + "LanFiles\", else the folder of Lexmund.dll + "LanFiles\".
//
// Returned texts stay valid for the life of the process: files are read once and kept.
#pragma once

#include <windows.h>
#include "LexmundApi.h"

// Sets the product, the language, the string-file folder and the language consulted when the
// language's file lacks an id (null: none, the caller's default follows).
LEXMUND_API void gvInitStrDll(LPCWSTR pszProductWord, LPCWSTR pszProductName, LPCWSTR pszLanguage,
                              LPCWSTR pszStringFolder, LPCWSTR pszFallbackLanguage);

// The text of the id in the table of the string file (the default file when pszFile is null or
// empty); pszDefault (the English text) when the file, the table or the id is missing.
LEXMUND_API LPCWSTR TSS_internal(int nStringId, LPCWSTR pszTable, LPCWSTR pszFile, LPCWSTR pszDefault);

// Makes a string file the default for calls without a file; gvPopDefaultFile restores the one
// before it. Popping more than was pushed leaves no default file.
LEXMUND_API void gvPushDefaultFile(LPCWSTR pszFile);
LEXMUND_API void gvPopDefaultFile();
