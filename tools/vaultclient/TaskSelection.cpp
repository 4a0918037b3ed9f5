/*
 * Turns a selection list into command items and back by plain text search, without an XML parser.
 * Ids, version, path and the optional conf survive the round trip; an item's other fields are not
 * written and come back with their defaults.
 */
#include "TaskSelection.h"

namespace {

std::wstring Escaped(const std::wstring &text)
{
    // Quotes stay as they are, since the text goes between tags and not into attributes.
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::wstring Unescaped(const std::wstring &text)
{
    static const std::pair<const wchar_t *, wchar_t> entities[] = {
        {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}, {L"&amp;", L'&'}};
    std::wstring out;
    // One pass over the input, so replaced text is not read again: "&amp;lt;" becomes "&lt;" and
    // not "<". Unknown entities are copied as they stand.
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto &entity : entities) {
            size_t length = wcslen(entity.first);
            if (text.compare(i, length, entity.first) == 0) {
                out += entity.second;
                i += length;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// The text of the first <name> element inside the entry, empty when absent.
std::wstring ElementText(const std::wstring &entry, const std::wstring &name)
{
    size_t open = entry.find(L"<" + name + L">");
    if (open == std::wstring::npos)
        return std::wstring();
    // Skips the name and its two brackets. A tag with attributes does not match the search above.
    open += name.size() + 2;
    size_t close = entry.find(L"</" + name + L">", open);
    return close == std::wstring::npos ? std::wstring() : Unescaped(entry.substr(open, close - open));
}

} // namespace

std::vector<CommandItem> SelectionItems(const std::wstring &listXml)
{
    std::vector<CommandItem> items;
    // "<sels>" does not match "<sel>", so the outer element is passed over. An entry without its
    // end tag stops the scan and keeps the items read before it.
    for (size_t open = listXml.find(L"<sel>"); open != std::wstring::npos; open = listXml.find(L"<sel>", open + 5)) {
        size_t close = listXml.find(L"</sel>", open);
        if (close == std::wstring::npos)
            break;
        std::wstring entry = listXml.substr(open, close - open);
        CommandItem item;
        // _wtol gives 0 for an absent or non-numeric element.
        item.objectId = _wtol(ElementText(entry, L"doc_id").c_str());
        item.folderId = _wtol(ElementText(entry, L"proj_id").c_str());
        item.path = ElementText(entry, L"path");
        item.version = _wtol(ElementText(entry, L"ver").c_str());
        item.path2 = ElementText(entry, L"conf");
        items.push_back(item);
    }
    return items;
}

std::wstring SelectionListXml(const std::vector<CommandItem> &items)
{
    std::wstring xml = L"<sels>";
    for (const CommandItem &item : items)
        xml += L"<sel><doc_id>" + std::to_wstring(item.objectId) + L"</doc_id><proj_id>" + std::to_wstring(item.folderId)
               + L"</proj_id><path>" + Escaped(item.path) + L"</path><ver>" + std::to_wstring(item.version) + L"</ver>"
               + (item.path2.empty() ? std::wstring() : L"<conf>" + Escaped(item.path2) + L"</conf>") + L"</sel>";
    return xml + L"</sels>";
}
