// Whether the maker's text library can be bound from the vault client's folder. The add-in never
// binds it while the DLL attaches (under the loader lock) and, without a client, answers with its
// English texts instead of failing.
#pragma once

// True when Lexmund.dll is loaded already or lies in the client's installation folder; the string
// files are initialised on the first call that finds it.
bool gbLexmundAvailable();
