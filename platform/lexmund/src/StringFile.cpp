/*
 * Reads a text file of sections and numbered lines into tables that mpFind searches. The
 * constructor loads the bytes, msDecode turns them into UTF-16, and mvParse fills m_tables; after
 * that nothing here changes them, so pointers from mpFind last as long as the object.
 */
#include <windows.h>
#include <fstream>
#include <sstream>
#include "StringFile.h"

namespace lexmund {

namespace {

std::wstring unescape(const std::wstring &raw)
{
    std::wstring text;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end stays as it is; before a character other than n, r or t it
        // is dropped, so two give one.
        if (raw[i] != L'\\' || i + 1 == raw.size()) {
            text += raw[i];
            continue;
        }
        switch (raw[++i]) {
        case L'n': text += L'\n'; break;
        case L'r': text += L'\r'; break;
        case L't': text += L'\t'; break;
        default: text += raw[i]; break;
        }
    }
    return text;
}

std::wstring trimmed(const std::wstring &s)
{
    size_t first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    return s.substr(first, s.find_last_not_of(L" \t\r") - first + 1);
}

} // namespace

StringFile::StringFile(const std::wstring &path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in)
        return;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    mvParse(msDecode(bytes.str()));
}

std::wstring StringFile::msDecode(const std::string &bytes)
{
    // The copy relies on wchar_t being two bytes, as on Windows; an odd last byte is left out.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t *>(bytes.data() + 2), (bytes.size() - 2) / 2);
    size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), nullptr, 0);
    std::wstring text(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), &text[0], n);
    return text;
}

void StringFile::mvParse(const std::wstring &text)
{
    std::map<int, std::wstring> *table = nullptr;
    std::wistringstream lines(text);
    std::wstring line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        std::wstring head = trimmed(line);
        if (head.empty() || head[0] == L';')
            continue;
        if (head[0] == L'[' && head.back() == L']') {
            // A section name that comes again, in upper or lower case, continues the same table.
            table = &m_tables[head.substr(1, head.size() - 2)];
            continue;
        }
        // Splits the raw line, not the trimmed one, so blanks after the first equals sign belong
        // to the text, as do further equals signs.
        size_t eq = line.find(L'=');
        if (!table || eq == std::wstring::npos)
            continue;
        std::wstring id = trimmed(line.substr(0, eq));
        wchar_t *end = nullptr;
        long n = wcstol(id.c_str(), &end, 10);
        // The whole id must be a number: 12 passes, 12x is skipped. A repeated id overwrites the
        // earlier text.
        if (id.empty() || *end != L'\0')
            continue;
        (*table)[static_cast<int>(n)] = unescape(line.substr(eq + 1));
    }
}

const std::wstring *StringFile::mpFind(const wchar_t *pszTable, int nId) const
{
    auto table = m_tables.find(pszTable ? pszTable : L"");
    if (table == m_tables.end())
        return nullptr;
    auto text = table->second.find(nId);
    return text == table->second.end() ? nullptr : &text->second;
}

} // namespace lexmund
