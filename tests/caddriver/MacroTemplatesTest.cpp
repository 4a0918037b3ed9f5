// The macro templates as resources of type "Script" of Harnock.dll.
#include "../cadrun/ScriptTemplate.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <regex>
#include <string>

namespace
{
// An id without a resource shows up as an empty text and is reported here with its number; the
// caller still gets the empty text.
std::string templateText(int id)
{
    std::string text = templateResource(id);
    EXPECT_FALSE(text.empty()) << id;
    return text;
}

// Each "[Name]" token of a template line, and whether it stands inside a string literal.
void expectTokensInsideLiterals(const std::string &text, int id)
{
    size_t lineStart = 0;
    int tokens = 0;
    while (lineStart < text.size())
    {
        // On a last line without a line feed lineEnd is npos, and substr then takes all that is
        // left.
        size_t lineEnd = text.find('\n', lineStart);
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        // Starts anew on each line, since a literal ends with its line at the latest. A doubled
        // quote inside a literal switches the state twice and so leaves it unchanged.
        bool inLiteral = false;
        for (size_t i = 0; i < line.size(); ++i)
        {
            // An apostrophe outside a literal begins a comment, and the rest of the line is
            // skipped. "<" counts as a token only before a letter, so "<>", "<=" and "a < b" pass
            // as operators. At the last character, line[i + 1] is the string's closing null, which
            // is not a letter.
            char ch = line[i];
            if (ch == '"')
                inLiteral = !inLiteral;
            else if (ch == '\'' && !inLiteral)
                break;
            else if ((ch == '[' || ch == '<') && !inLiteral && std::isalpha(static_cast<unsigned char>(line[i + 1])))
                ADD_FAILURE() << id << ": bare token in " << line;
            else if (ch == '[' && inLiteral)
                ++tokens;
        }
        if (lineEnd == std::string::npos)
            break;
        lineStart = lineEnd + 1;
    }
    // Guards against a scan that passes because it found next to nothing: at least 11 tokens must
    // stand inside literals.
    EXPECT_GT(tokens, 10) << id;
}
} // namespace

TEST(MacroTemplates, TheCustomMacroTemplateIsExact)
{
    // Compared as a whole, including the CR LF line ends and the empty lines.
    EXPECT_EQ("Option Explicit\r\n\r\nDim kxApp As Object\r\n\r\n\r\nSub main()\r\n\r\nSet kxApp = Application.Krdx\r\n"
              "\r\nEnd Sub\r\n\r\n",
              templateText(211));
}

TEST(MacroTemplates, ConvertAndPrintTemplatesKeepEveryTokenInsideALiteral)
{
    // Each first line includes its carriage return, so nothing may follow the title on that line.
    struct Case
    {
        int id;
        const char *firstLine;
        std::vector<const char *> tokens;
    } cases[] = {
        {209, "' KADRIX 2025 - Default Convert Task Script\r",
         {"[OutputPath]", "[OutputPath2]", "[FileFormat]", "[ErrorLogPath]", "[FileConfs]", "[OutputConfs]", "[NamedConf]",
          "[FileSheets]", "[OutputSheets]", "[NamedSheet]", "[Part3DPDFThemePath]", "[AsmPrimaryViews]",
          "[SheetMetalExportAs]", "[SheetMetalOptions]", "[PdfInColor]", "[Dxf_Version]", "[MapFilePath]", "<Filepath>",
          "<VaultPath>", "<TaskInstanceGuid>", "<VarReplacerScript>", "<Supported_2017KX>", "<Supported_2018KX>"}},
        {210, "' KADRIX 2025 - Default Print Task Script\r",
         {"[ErrorLogPath]", "[__printer_prseltype]", "[__printer_papsize_A4]", "[__printer_copycount]",
          "[__printer_footerright]", "<Filepath>", "<SelCfgOrSheet>", "<VaultPath>", "<TaskInstanceGuid>"}},
    };
    for (const Case &c : cases)
    {
        std::string text = templateText(c.id);
        EXPECT_EQ(0u, text.find(c.firstLine)) << c.id;
        for (const char *token : c.tokens)
            EXPECT_NE(std::string::npos, text.find(token)) << c.id << " " << token;
        // The dictionary code is statements: its placeholder stands alone on its line.
        std::string withoutDictionary = std::regex_replace(text, std::regex("\n<VarReplacerScript>\r"), "\n\r");
        // Only a dictionary placeholder that fills its whole line was taken out. One that shares a
        // line with other code is still in the text and is reported as a bare token.
        expectTokensInsideLiterals(withoutDictionary, c.id);
    }
}
