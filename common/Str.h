// The maker's string class and its number-and-width variant.
#pragma once

#include <string>

class Str {
public:
    Str() = default;
    Str(const wchar_t *text);
    Str(const Str &other) = default;
    Str &operator=(const Str &other) = default;
    Str &operator=(const wchar_t *text);
    virtual ~Str() = default;

    // Attributes
    operator const wchar_t *() const { return m_text.c_str(); }
    const wchar_t *mpGetText() const { return m_text.c_str(); }
    long mlGetLength() const { return static_cast<long>(m_text.size()); }
    bool mbIsEmpty() const { return m_text.empty(); }
    bool operator==(const Str &other) const { return m_text == other.m_text; }
    bool operator!=(const Str &other) const { return m_text != other.m_text; }

    // Operations
    // Microsoft's printf rules: %s takes a wide text in a wide format. The result ends at its
    // first NUL character.
    void mvFormat(const wchar_t *format, ...);
    Str &operator+=(const Str &other);
    // Index of the first occurrence; 0 for an empty text, -1 when absent.
    long mlFind(const wchar_t *text) const;
    // Replaces every occurrence left to right without rescanning what was put in; an empty find
    // text replaces nothing. Returns the number of replacements.
    int miReplace(const wchar_t *find, const wchar_t *replace);
    // Replaces find by replace while every occurrence of escape stays as it is ("%1" is replaced
    // in "Total: %1" but not inside "%%1").
    void mvReplaceProtected(const wchar_t *find, const wchar_t *replace, const wchar_t *escape);
    // The text becomes the template (empty for null) with "%1", "%2" and "%3" replaced by the
    // values; "%%" and what it hides stay as they are.
    void mvSetTemplate(const wchar_t *pszTemplate, const Str &value1, const Str &value2);
    void mvSetTemplate(const wchar_t *pszTemplate, const Str &value1, const Str &value2, const Str &value3);

private:
    void mvFillTemplate(const wchar_t *pszTemplate, const Str *const values[], int count);

    std::wstring m_text;
};

// A Str made from a number or a text in a field width.
class StrComp : public Str {
public:
    // Width 0 or less: plain "%d"; otherwise right-aligned in the width, zero-padded on request.
    StrComp(long number, int width = 0, bool zeroPad = false);
    // Width above 0: right-aligned in the width; otherwise the text as it is.
    StrComp(const wchar_t *text, int width);
};
