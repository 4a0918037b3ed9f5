/*
 * Implements a wide string over std::wstring with printf-style formatting, replacement and
 * numbered templates. All formatting passes through formatV, which measures first and then writes.
 * StrComp builds a format string for its width and passes that through the same path. Null text is
 * taken as empty throughout.
 */
#include "Str.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

std::wstring formatV(const wchar_t *format, va_list args)
{
    // Measuring uses up an argument list, so it works on a copy and leaves args intact for the
    // real write.
    va_list count;
    va_copy(count, args);
    int length = _vscwprintf(format, count);
    va_end(count);
    // Covers an empty result as well as the negative length that reports a formatting error.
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
    // The new text is complete before it is assigned, so an argument may point into this string's
    // own text.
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

// The search resumes behind the inserted text, so replacing "a" by "aa" in "aaa" ends after 3
// replacements with six letters. The arguments must not point into this string, whose buffer can
// move during the loop.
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
    // With escape "%%", find "%1" and replacement "A", the text "%1 %%1" becomes "%1 \n0\n1", then
    // "A \n0\n1", and at last "A %%1".
    miReplace(escape, marker);
    miReplace(find, replace);
    miReplace(marker, escape);
}

// One pass over the template: what a value brings in is never read as a placeholder.
void Str::mvFillTemplate(const wchar_t *pszTemplate, const Str *const values[], int count)
{
    // Copied before the clear, because the template may be this string's own text.
    std::wstring text = pszTemplate ? pszTemplate : L"";
    m_text.clear();
    for (size_t i = 0; i < text.size(); i++) {
        wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
        // "1" gives index 0. At the end of the text the NUL gives a negative index, so a final "%"
        // is copied as it is.
        int index = next - L'1';
        if (text[i] == L'%' && next == L'%') {
            m_text += L"%%";
            i++;
        } else if (text[i] == L'%' && index >= 0 && index < count) {
            m_text += values[index]->m_text;
            i++;
        } else
            m_text += text[i];
    }
}

void Str::mvSetTemplate(const wchar_t *pszTemplate, const Str &value1, const Str &value2)
{
    const Str *values[] = {&value1, &value2};
    mvFillTemplate(pszTemplate, values, 2);
}

void Str::mvSetTemplate(const wchar_t *pszTemplate, const Str &value1, const Str &value2, const Str &value3)
{
    const Str *values[] = {&value1, &value2, &value3};
    mvFillTemplate(pszTemplate, values, 3);
}

StrComp::StrComp(long number, int width, bool zeroPad)
{
    if (width <= 0) {
        mvFormat(L"%d", number);
        return;
    }
    // Width 5 with zero padding gives the format "%05d", which turns 42 into "00042".
    std::wstring numberFormat = format(L"%%%s%dd", zeroPad ? L"0" : L"", width);
    mvFormat(numberFormat.c_str(), number);
}

StrComp::StrComp(const wchar_t *text, int width)
{
    if (width <= 0) {
        // Qualified because StrComp's implicit assignment operators hide those of Str.
        Str::operator=(text);
        return;
    }
    // Width 4 gives "%4s", which turns "ab" into two spaces and "ab". Longer text is not cut.
    std::wstring textFormat = format(L"%%%ds", width);
    mvFormat(textFormat.c_str(), text ? text : L"");
}
