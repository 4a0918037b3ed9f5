/*
 * Finds a text by id, table and file name in the string files of one language, with an optional
 * fallback language. gvInitStrDll sets language and folder, the push and pop functions name the
 * file used when a call gives none, and TSS_internal does the lookup through the one process-wide
 * StringCatalog. Files are read on first use and kept. The public methods on that object take the
 * lock; mvEnsureSettings and mroFile expect it to be held.
 */
#include "StringCatalog.h"
#include "ClientSettings.h"
#include "LexmundTexts.h"

namespace lexmund {

namespace {

class Lock
{
public:
    explicit Lock(CRITICAL_SECTION &cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~Lock() { LeaveCriticalSection(&m_cs); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    CRITICAL_SECTION &m_cs;
};

std::wstring textOrEmpty(const wchar_t *psz)
{
    return psz ? std::wstring(psz) : std::wstring();
}

} // namespace

StringCatalog::StringCatalog()
{
    InitializeCriticalSection(&m_lock);
}

StringCatalog &StringCatalog::mroGet()
{
    // Never destroyed: texts handed out stay valid until the process ends.
    static StringCatalog *catalog = new StringCatalog;
    return *catalog;
}

void StringCatalog::mvInit(const wchar_t *pszLanguage, const wchar_t *pszFolder, const wchar_t *pszFallbackLanguage)
{
    Lock lock(m_lock);
    // Reading the client's settings first lets a null or empty argument keep them, and stops a
    // later call from overwriting what is set here.
    mvEnsureSettings();
    if (pszLanguage && *pszLanguage)
        m_language = _wcsicmp(pszLanguage, L"S") == 0 ? L"GB" : pszLanguage;
    if (pszFolder && *pszFolder)
        m_folder = gsWithBackslash(pszFolder);
    m_fallbackLanguage = textOrEmpty(pszFallbackLanguage);
}

void StringCatalog::mvEnsureSettings()
{
    if (m_bSettingsKnown)
        return;
    m_language = gsClientLanguage();
    m_folder = gsClientStringFolder();
    m_bSettingsKnown = true;
}

void StringCatalog::mvPushDefault(const wchar_t *pszFile)
{
    Lock lock(m_lock);
    // A null still pushes an entry, so each push matches one pop.
    m_defaultFiles.push_back(textOrEmpty(pszFile));
}

void StringCatalog::mvPopDefault()
{
    Lock lock(m_lock);
    if (!m_defaultFiles.empty())
        m_defaultFiles.pop_back();
}

std::wstring StringCatalog::msDefaultFile()
{
    Lock lock(m_lock);
    return m_defaultFiles.empty() ? std::wstring() : m_defaultFiles.back();
}

std::wstring StringCatalog::msLanguage()
{
    Lock lock(m_lock);
    mvEnsureSettings();
    return m_language;
}

const StringFile &StringCatalog::mroFile(const std::wstring &language, const std::wstring &module)
{
    std::wstring path = m_folder + language + L"\\" + module + L".txt";
    // A missing file is kept as an empty StringFile, so it is not looked for on disk again.
    // Entries are not removed, which keeps the returned text pointers valid.
    std::unique_ptr<StringFile> &file = m_files[path];
    if (!file)
        file.reset(new StringFile(path));
    return *file;
}

const std::wstring *StringCatalog::mpFind(int nId, const wchar_t *pszTable, const wchar_t *pszFile)
{
    Lock lock(m_lock);
    mvEnsureSettings();
    std::wstring module = textOrEmpty(pszFile);
    if (module.empty() && !m_defaultFiles.empty())
        module = m_defaultFiles.back();
    if (module.empty())
        return nullptr;
    if (const std::wstring *text = mroFile(m_language, module).mpFind(pszTable, nId))
        return text;
    if (m_fallbackLanguage.empty())
        return nullptr;
    return mroFile(m_fallbackLanguage, module).mpFind(pszTable, nId);
}

} // namespace lexmund

void gvInitStrDll(LPCWSTR, LPCWSTR, LPCWSTR pszLanguage, LPCWSTR pszStringFolder, LPCWSTR pszFallbackLanguage)
{
    lexmund::StringCatalog::mroGet().mvInit(pszLanguage, pszStringFolder, pszFallbackLanguage);
}

// Gives pszDefault, or an empty string, when no text is found, so the result is not null.
LPCWSTR TSS_internal(int nStringId, LPCWSTR pszTable, LPCWSTR pszFile, LPCWSTR pszDefault)
{
    const std::wstring *text = lexmund::StringCatalog::mroGet().mpFind(nStringId, pszTable, pszFile);
    if (text)
        return text->c_str();
    return pszDefault ? pszDefault : L"";
}

void gvPushDefaultFile(LPCWSTR pszFile)
{
    lexmund::StringCatalog::mroGet().mvPushDefault(pszFile);
}

void gvPopDefaultFile()
{
    lexmund::StringCatalog::mroGet().mvPopDefault();
}
