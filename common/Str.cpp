#include "Str.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

std::wstring formatV(const wchar_t *format, va_list args)
{
    va_list count;
    va_copy(count, args);
    int length = _vscwprintf(format, count);
    va_end(count);
    if (length <= 0)
        return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    _vsnwprintf(buffer.data(), buffer.size(), format, args);
    return std::wstring(buffer.data()); // cut at the first NUL
}

std::wstring format(const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = formatV(format, args);
    va_end(args);
    return text;
}

} // namespace

Str::Str(const wchar_t *text) : m_text(text ? text : L"")
{
}

Str &Str::operator=(const wchar_t *text)
{
    m_text = text ? text : L"";
    return *this;
}

void Str::mvFormat(const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    m_text = formatV(format, args);
    va_end(args);
}

Str &Str::operator+=(const Str &other)
{
    m_text += other.m_text;
    return *this;
}

long Str::mlFind(const wchar_t *text) const
{
    size_t at = m_text.find(text ? text : L"");
    return at == std::wstring::npos ? -1 : static_cast<long>(at);
}

int Str::miReplace(const wchar_t *find, const wchar_t *replace)
{
    size_t findLength = find ? wcslen(find) : 0;
    if (findLength == 0)
        return 0;
    const wchar_t *with = replace ? replace : L"";
    size_t withLength = wcslen(with);
    int count = 0;
    for (size_t at = m_text.find(find); at != std::wstring::npos; at = m_text.find(find, at + withLength)) {
        m_text.replace(at, findLength, with, withLength);
        ++count;
    }
    return count;
}

void Str::mvReplaceProtected(const wchar_t *find, const wchar_t *replace, const wchar_t *escape)
{
    if (!escape || !*escape || mlFind(escape) < 0) {
        miReplace(find, replace);
        return;
    }
    // The marker must not occur in the find or replace text either, or the last step would turn
    // part of the inserted value into the escape text.
    Str finding(find), replacing(replace);
    Str marker;
    for (int n = 0;; ++n) {
        marker.mvFormat(L"\n%d\n", n);
        if (mlFind(marker) < 0 && finding.mlFind(marker) < 0 && replacing.mlFind(marker) < 0)
            break;
    }
    miReplace(escape, marker);
    miReplace(find, replace);
    miReplace(marker, escape);
}

void Str::mvSetTemplate(const wchar_t *pszTemplate, const Str &value1, const Str &value2)
{
    m_text = pszTemplate ? pszTemplate : L"";
    mvReplaceProtected(L"%1", value1, L"%%");
    mvReplaceProtected(L"%2", value2, L"%%");
}

void Str::mvSetTemplate(const wchar_t *pszTemplate, const Str &value1, const Str &value2, const Str &value3)
{
    mvSetTemplate(pszTemplate, value1, value2);
    mvReplaceProtected(L"%3", value3, L"%%");
}

StrComp::StrComp(long number, int width, bool zeroPad)
{
    if (width <= 0) {
        mvFormat(L"%d", number);
        return;
    }
    std::wstring numberFormat = format(L"%%%s%dd", zeroPad ? L"0" : L"", width);
    mvFormat(numberFormat.c_str(), number);
}

StrComp::StrComp(const wchar_t *text, int width)
{
    if (width <= 0) {
        Str::operator=(text);
        return;
    }
    std::wstring textFormat = format(L"%%%ds", width);
    mvFormat(textFormat.c_str(), text ? text : L"");
}
