// The process-wide set of string files: language, folder, the default-file stack and the files read.
#pragma once

#include <windows.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "StringFile.h"

namespace lexmund {

class StringCatalog
{
public:
    static StringCatalog &mroGet();

    void mvInit(const wchar_t *pszLanguage, const wchar_t *pszFolder, const wchar_t *pszFallbackLanguage);
    void mvPushDefault(const wchar_t *pszFile);
    void mvPopDefault();

    // The text of the id in the table of the module's file (the default file for null or empty),
    // from the language's file, then the fallback language's; null when neither has it.
    const std::wstring *mpFind(int nId, const wchar_t *pszTable, const wchar_t *pszFile);

    // The current default string file, or empty.
    std::wstring msDefaultFile();

    // The client's language as used for the texts.
    std::wstring msLanguage();

private:
    StringCatalog();
    void mvEnsureSettings();
    const StringFile &mroFile(const std::wstring &language, const std::wstring &module);

    CRITICAL_SECTION m_lock;
    bool m_bSettingsKnown = false;
    std::wstring m_language;
    std::wstring m_folder;
    std::wstring m_fallbackLanguage;
    std::vector<std::wstring> m_defaultFiles;
    std::map<std::wstring, std::unique_ptr<StringFile>, NoCaseLess> m_files;
};

} // namespace lexmund
