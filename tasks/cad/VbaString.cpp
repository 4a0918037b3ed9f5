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

// True when one of the hidden texts starts at this position of the text.
bool hiddenTextAt(const CString &text, int position, const VbaHiddenTexts &hidden)
{
    for (const wchar_t *part : hidden)
        if (wcsncmp(text.GetString() + position, part, wcslen(part)) == 0)
            return true;
    return false;
}

void appendChrW(CString &out, wchar_t ch)
{
    CString call;
    call.Format(L"ChrW(%d)", static_cast<int>(ch));
    out += call;
}

// The escaper's output and the places of the joins it wrote before its ChrW calls: a long line
// is broken only there, never inside a literal that holds the same text.
struct Escaped
{
    CString text;
    std::vector<int> joinsBeforeCalls;

    void mvJoinCall(wchar_t ch)
    {
        joinsBeforeCalls.push_back(text.GetLength());
        text += L" & ";
        appendChrW(text, ch);
    }

    // Starts a new source line before a ChrW call 100 or more characters after the last break.
    CString msBrokenIntoLines() const
    {
        CString out = text;
        int lineStart = 0;
        int inserted = 0;
        for (int join : joinsBeforeCalls)
        {
            int call = join + 3;
            if (join < lineStart + kBreakSearchDistance)
                continue;
            out.Insert(call + inserted, L"_\r\n");
            inserted += 3;
            lineStart = call;
        }
        return out;
    }
};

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
CString toVbaString(const CString &text, const VbaHiddenTexts &hidden)
{
    const wchar_t limit = charLimit();
    Escaped out;
    bool literalOpen = false;
    for (int i = 0; i < text.GetLength(); ++i)
    {
        wchar_t ch = text[i];
        if (ch <= limit && !hiddenTextAt(text, i, hidden))
        {
            if (!literalOpen)
            {
                if (i > 0)
                    out.text += L" & ";
                out.text += L'"';
                literalOpen = true;
            }
            out.text += ch;
            continue;
        }
        if (literalOpen)
            out.text += L'"';
        literalOpen = false;
        if (i > 0)
            out.mvJoinCall(ch);
        else
            appendChrW(out.text, ch);
    }
    if (literalOpen)
        out.text += L'"';
    return out.msBrokenIntoLines();
}

CString toVbaStringInQuotes(const CString &text, const VbaHiddenTexts &hidden)
{
    const wchar_t limit = charLimit();
    Escaped out;
    bool lastWasCall = false;
    for (int i = 0; i < text.GetLength(); ++i)
    {
        wchar_t ch = text[i];
        if (ch <= limit && !hiddenTextAt(text, i, hidden))
        {
            if (lastWasCall)
                out.text += L" & \"";
            out.text += ch;
            lastWasCall = false;
            continue;
        }
        if (!lastWasCall)
            out.text += L'"';
        out.mvJoinCall(ch);
        lastWasCall = true;
    }
    if (lastWasCall)
        out.text += L" & \"";
    return out.msBrokenIntoLines();
}
} // namespace

CString gsToVbaString(const CString &text)
{
    return toVbaString(text, {});
}

CString gsToVbaStringInQuotes(const CString &text)
{
    return toVbaStringInQuotes(text, {});
}

CString gsVbaLiteralInside(const CString &text, const VbaHiddenTexts &hidden)
{
    return toVbaStringInQuotes(joinLineBreaks(doubledQuotes(text), kLineFeedInside), hidden);
}

CString gsVbaExpression(const CString &text, const VbaHiddenTexts &hidden)
{
    if (text.IsEmpty())
        return L"\"\"";
    return toVbaString(joinLineBreaks(doubledQuotes(text), L"\" & vbLf & \""), hidden);
}
