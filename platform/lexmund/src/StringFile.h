// One string file read into memory: tables of texts by id.
#pragma once

#include <map>
#include <string>

namespace lexmund {

struct NoCaseLess
{
    bool operator()(const std::wstring &a, const std::wstring &b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

class StringFile
{
public:
    // Reads the file; a missing or unreadable file gives an empty one.
    explicit StringFile(const std::wstring &path);

    // The text of the id in the table, or null.
    const std::wstring *mpFind(const wchar_t *pszTable, int nId) const;

    // Reads the text of a file in UTF-8 or, with its byte-order mark, UTF-16 LE.
    static std::wstring msDecode(const std::string &bytes);

private:
    void mvParse(const std::wstring &text);

    std::map<std::wstring, std::map<int, std::wstring>, NoCaseLess> m_tables;
};

} // namespace lexmund
