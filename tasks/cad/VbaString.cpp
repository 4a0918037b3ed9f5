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

CString gsToVbaString(const CString &text)
{
    const wchar_t limit = charLimit();
    CString out;
    bool literalOpen = false;
    bool anyCall = false;
    for (int i = 0; i < text.GetLength(); ++i)
    {
        wchar_t ch = text[i];
        if (ch <= limit)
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

CString gsToVbaStringInQuotes(const CString &text)
{
    const wchar_t limit = charLimit();
    CString out;
    bool lastWasCall = false;
    bool anyCall = false;
    for (int i = 0; i < text.GetLength(); ++i)
    {
        wchar_t ch = text[i];
        if (ch <= limit)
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

CString gsVbaLineFeedsInside(const CString &text)
{
    return joinLineBreaks(text, kLineFeedInside);
}

CString gsVbaLiteralInside(const CString &text)
{
    return gsToVbaStringInQuotes(joinLineBreaks(doubledQuotes(text), kLineFeedInside));
}

CString gsVbaExpression(const CString &text)
{
    if (text.IsEmpty())
        return L"\"\"";
    return gsToVbaString(joinLineBreaks(doubledQuotes(text), L"\" & vbLf & \""));
}
