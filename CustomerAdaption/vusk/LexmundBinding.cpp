/*
 * Finds the text library, loaded or on disk, and initialises its string files once.
 */
#include "LexmundBinding.h"

#include <LexmundTexts.h>

#include "SettingsLight.h"

bool gbLexmundAvailable()
{
    // Set only after success, so a failed search is repeated on the next call.
    static bool sbInitialised = false;
    if (sbInitialised)
        return true;
    SettingsLight settings;
    CString sFolder = settings.moGetPath(e_installationFolder5);
    if (!GetModuleHandleW(L"Lexmund.dll") &&
        (sFolder.IsEmpty() || GetFileAttributesW(sFolder + L"Lexmund.dll") == INVALID_FILE_ATTRIBUTES))
        return false;
    gvInitStrDll(L"KADRIX", L"KADRIX VORN", settings.moGetLanguage(), settings.moGetPath(e_stringFileFolder), nullptr);
    sbInitialised = true;
    return true;
}
