// Export macro of Lexmund, the vault client's library of localised texts and dialog layout.
#pragma once

#ifdef LEXMUND_BUILD
#define LEXMUND_API __declspec(dllexport)
#else
#define LEXMUND_API __declspec(dllimport)
#endif
