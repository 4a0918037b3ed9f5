// Export macro of Rigmarel, the vault client's library of controls and screen scaling.
#pragma once

#ifdef RIGMAREL_BUILD
#define RIGMAREL_API __declspec(dllexport)
#else
#define RIGMAREL_API __declspec(dllimport)
#endif
