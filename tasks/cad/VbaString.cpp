#include "VbaString.h"
#include <Registry.h>
#include <mutex>

namespace
{
// The key is the product key with the add-in's name run onto it, without a separator: a key of
// its own, not the add-in's settings key.
constexpr wchar_t kUnicodeSwitchKey[] = L"Software\\Kadrix\\Applications\\Malvetta EnterpriseHarnock";
constexpr int kBreakSearchDistance = 100;

wchar_t charLimit()
{
    return gbNewUnicodeSupport() ? 127 : 255;
}

// The characters that open the builder's later tokens and placeholders: a value that must reach
// the macro unchanged writes them as ChrW calls, so that no later pass finds a token in it.
constexpr wchar_t kMarkers[] = L"<[{";

bool writtenAsCall(wchar_t ch, wchar_t limit, bool markers)
{
    return ch > limit || (markers && wcschr(kMarkers, ch));
}

void appendChrW(CString &out, wchar_t ch)
{
    CString call;
    call.Format(L"ChrW(%d)", static_cast<int>(ch));
    out += call;
}

// Starts a new source line before a ChrW call 100 or more characters after the last break.
CString breakLongLines(CString text)
{
    int from = 0;
    while (from < text.GetLength())
    {
        int found = text.Find(L" & ChrW", from + kBreakSearchDistance);
        if (found < 0)
            break;
        text.Insert(found + 3, L"_\r\n");
        from = found + 6;
    }
    return text;
}

CString joinLineBreaks(const CString &text, const wchar_t *lineFeed)
{
    CString out = text;
    out.Replace(L"\r\n", L"\n");
    out.Replace(L"\r", L"\n");
    out.Replace(L"\n", lineFeed);
    return out;
}

CString doubledQuotes(const CString &text)
{
    CString out = text;
    out.Replace(L"\"", L"\"\"");
    return out;
}

constexpr wchar_t kLineFeedInside[] = L"\"+vbLf+\"";
} // namespace

bool gbNewUnicodeSupport()
{
    static bool enabled = true;
    static std::once_flag read;
    std::call_once(read, [] {
        Registry key;
        DWORD value = 0;
        if (key.mbOpen(HKEY_CURRENT_USER, kUnicodeSwitchKey, KEY_READ, FALSE) &&
            key.mbQueryDWord(L"NewUnicodeSupport", &value))
            enabled = value != 0;
    });
    return enabled;
}

namespace
{
CString toVbaString(const CString &text, bool markers)
{
    const wchar_t limit = charLimit();
    CString out;
    bool literalOpen = false;
    bool anyCall = false;
    for (int i = 0; i < text.GetLength(); ++i)
    {
        wchar_t ch = text[i];
        if (!writtenAsCall(ch, limit, markers))
        {
            if (!literalOpen)
            {
                if (i > 0)
                    out += L" & ";
                out += L'"';
                literalOpen = true;
            }
            out += ch;
            continue;
        }
        if (literalOpen)
            out += L'"';
        literalOpen = false;
        if (i > 0)
            out += L" & ";
        appendChrW(out, ch);
        anyCall = true;
    }
    if (literalOpen)
        out += L'"';
    return anyCall ? breakLongLines(out) : out;
}

CString toVbaStringInQuotes(const CString &text, bool markers)
{
    const wchar_t limit = charLimit();
    CString out;
    bool lastWasCall = false;
    bool anyCall = false;
    for (int i = 0; i < text.GetLength(); ++i)
    {
        wchar_t ch = text[i];
        if (!writtenAsCall(ch, limit, markers))
        {
            if (lastWasCall)
                out += L" & \"";
            out += ch;
            lastWasCall = false;
            continue;
        }
        out += lastWasCall ? L" & " : L"\" & ";
        appendChrW(out, ch);
        lastWasCall = anyCall = true;
    }
    if (lastWasCall)
        out += L" & \"";
    return anyCall ? breakLongLines(out) : out;
}

CString literalInside(const CString &text, bool markers)
{
    return toVbaStringInQuotes(joinLineBreaks(doubledQuotes(text), kLineFeedInside), markers);
}

CString expression(const CString &text, bool markers)
{
    if (text.IsEmpty())
        return L"\"\"";
    return toVbaString(joinLineBreaks(doubledQuotes(text), L"\" & vbLf & \""), markers);
}
} // namespace

CString gsToVbaString(const CString &text)
{
    return toVbaString(text, false);
}

CString gsToVbaStringInQuotes(const CString &text)
{
    return toVbaStringInQuotes(text, false);
}

CString gsVbaLiteralInside(const CString &text)
{
    return literalInside(text, false);
}

CString gsVbaExpression(const CString &text)
{
    return expression(text, false);
}

CString gsVbaDataLiteralInside(const CString &text)
{
    return literalInside(text, true);
}

CString gsVbaDataExpression(const CString &text)
{
    return expression(text, true);
}
