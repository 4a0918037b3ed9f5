// Outside input that the commands parse: template lines and other texts with variables and
// functions, and values put into a cmd line, tried at random.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <shellapi.h>

#include "FuzzSetting.h"
#include "RunFixture.h"
#include "Variable.h"
#include "VarHandler.h"

namespace
{
std::wstring randomText(std::mt19937 &random, const wchar_t *alphabet, size_t maxLength)
{
    size_t size = random() % (maxLength + 1), letters = wcslen(alphabet);
    std::wstring text;
    for (size_t i = 0; i < size; i++)
        text += alphabet[random() % letters];
    return text;
}

// What cmd acts on in a line inside its /S /C quotes: the operators outside quotes not after a
// caret, and the signs that begin a name it could expand, in order; and whether a quote is left
// open.
std::wstring operatorsOf(std::wstring line)
{
    const std::wstring wrap = L"/S /C \"";
    if (line.compare(0, wrap.size(), wrap) == 0)
        line = line.substr(wrap.size(), line.size() - wrap.size() - 1);
    std::wstring seen;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        wchar_t c = line[i];
        if (c == L'"')
            quoted = !quoted;
        else if (!quoted && c == L'^')
            i++;
        else if (!quoted && wcschr(L"&|<>()", c))
            seen += c;
        else if (c == L'%' || c == L'!') {
            // A name that cmd could expand: up to the next sign, without a quote.
            size_t end = line.find(c, i + 1);
            if (end != std::wstring::npos && end > i + 1 && line.find(L'"', i + 1) > end)
                seen += c;
        }
    }
    return seen + (quoted ? L"\"" : L"");
}
} // namespace

TEST(InputFuzz, TemplateLinesExpandWithoutEndAndWithinBounds)
{
    RunFixture f;
    f.mvAddVariable(L"A", 100, L"%B%x");
    f.mvAddVariable(L"B", 100, L"%A%y");
    f.mvAddVariable(L"C", 100, L"LEFT(abc,");
    std::mt19937 random(1214);
    const int count = giFuzzCount(3000);
    for (int i = 0; i < count; i++) {
        std::wstring line = randomText(random, L"%ABC(),; 0123456789LEFTMIDADDSUBFIND-x", 40);
        CString expanded = VarHandler(f.mRun).moExpandVariables(line.c_str(), i % 2 == 0);
        ASSERT_LT(expanded.GetLength(), 1 << 20) << "input " << std::string(line.begin(), line.end());
    }
}

TEST(InputFuzz, NoValueChangesACmdLine)
{
    RunFixture f;
    f.mvAddVariable(L"V", 100, L"");
    std::mt19937 random(42);
    const wchar_t *lines[] = {L"/c echo %V%", L"/c type \"%V%\" > out.txt", L"/c copy \"a %V% b\" %V%"};
    const int count = giFuzzCount(3000);
    auto expand = [&](const std::wstring &value, const wchar_t *line) {
        f.mAction.mVariables.GetHead()->mvSetValue(value.c_str());
        return std::wstring(VarHandler(f.mRun).moExpandCommandLine(line).GetString());
    };
    for (int i = 0; i < count; i++) {
        std::wstring value = randomText(random, L"ab &|<>()^!\"%", 12);
        // With any value cmd sees the operators of the written line, as with a plain value.
        for (const wchar_t *line : lines) {
            std::wstring expanded = expand(value, line);
            ASSERT_EQ(operatorsOf(expand(L"v", line)), operatorsOf(expanded))
                << std::string(value.begin(), value.end()) << " -> " << std::string(expanded.begin(), expanded.end());
        }
    }
}

// A program that splits its own line (CommandLineToArgvW's rules) gets every value as one literal
// argument, or as a literal part of the argument the written quotes make, whatever quotes,
// backslashes and blanks it holds and whatever backslashes the written text puts before it.
TEST(InputFuzz, AProgramGetsEachValueExactly)
{
    RunFixture f;
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const struct
    {
        const wchar_t *line, *before, *after;
    } lines[] = {
        {L"%V%", L"", L""}, {L"\"%V%\"", L"", L""}, {L"x%V%y", L"x", L"y"}, {L"dir\\%V%", L"dir\\", L""},
        {L"\"pre %V% post\"", L"pre ", L" post"}, {L"\"dir\\%V%\"", L"dir\\", L""}, {L"dir\\\\%V%\\\\", L"dir\\\\", L"\\\\"},
    };
    std::mt19937 random(34);
    const int count = giFuzzCount(3000);
    for (int i = 0; i < count; i++) {
        std::wstring value = randomText(random, L"a \\\"\t", 8);
        f.mAction.mVariables.GetHead()->mvSetValue(value.c_str());
        for (const auto &l : lines) {
            CString expanded = VarHandler(f.mRun).moExpandCommandLine(l.line, ArgumentRules::e_Program, false);
            int argc = 0;
            wchar_t **argv = CommandLineToArgvW(L"prog " + expanded, &argc);
            ASSERT_TRUE(argv);
            std::vector<std::wstring> got(argv + 1, argv + argc);
            LocalFree(argv);
            const std::wstring expected = l.before + value + l.after;
            ASSERT_EQ(std::vector<std::wstring>{expected}, got)
                << std::string(value.begin(), value.end()) << " -> " << std::string(expanded.GetString(), expanded.GetString() + expanded.GetLength());
        }
    }
}
