/*
 * Rewrites VBA source as simpler script text by changing tokens in place, and matches text against
 * Like patterns. LowerVba tokenizes the source, resolves conditional compilation, binds Declare
 * statements, lowers the statements, renames identifiers and joins the tokens again. The token
 * list keeps its size after tokenizing, because statements hold indices and other lists hold
 * pointers into it; new text goes into a token's text, prefix or suffix. Line ends are kept, so
 * line numbers match the source. An Unlowerable ends the work with an error and its position.
 */
#include "VbaLowering.h"

#include <cwctype>
#include <functional>
#include <map>
#include <vector>

#include "KrdxCom.h"

namespace krdx {

// The lowered text calls these names, so whoever runs it has to supply functions under them. The
// same goes for the names written further down, such as KrdxDebugPrint and KrdxChrW.
const wchar_t *const kLikeBuiltin = L"KrdxLike";
const wchar_t *const kFileOpenBuiltin = L"KrdxFileOpen";
const wchar_t *const kFilePrintBuiltin = L"KrdxFilePrint";
const wchar_t *const kFileCloseBuiltin = L"KrdxFileClose";

namespace {

// Directive is a whole line that starts with '#', Hash a '#' elsewhere, as in file numbers and
// number suffixes. A blanked token keeps its kind, so code that tests just the kind still sees it.
enum class Kind { Space, Newline, Continuation, Comment, String, Number, Identifier, Directive, Hash, Punct };

struct Token {
    Kind kind;
    std::wstring text;
    long line, column;
    std::wstring prefix, suffix;  // text added around the token by a lowering
};

// Raised for a construct that cannot be lowered.
struct Unlowerable {
    // Points into the token list of LowerVba, which outlives the try block. A pointer into a local
    // list would dangle by the time the handler reads line and column.
    const Token *at;
    std::wstring what;
};

bool IsIdentifierStart(wchar_t c)
{
    return iswalpha(c) || c == L'_' || c > 127;
}

bool IsIdentifierPart(wchar_t c)
{
    return iswalnum(c) || c == L'_' || c > 127;
}

// Cuts the text into tokens without dropping a character: joining their texts gives the source
// again. It keeps a reference to the text, so the string has to outlive it, and Run hands the list
// over by move, so an instance serves once.
class Tokenizer {
public:
    explicit Tokenizer(const std::wstring &text) : m_text(text) {}

    std::vector<Token> Run()
    {
        while (m_pos < m_text.size())
            Next();
        return std::move(m_tokens);
    }

private:
    void Add(Kind kind, size_t start)
    {
        // Next moves m_pos past the token before it calls Add, which takes the text between start
        // and m_pos. The token gets the line and column at which it starts; the counters move on
        // afterwards.
        m_tokens.push_back({kind, m_text.substr(start, m_pos - start), m_line, m_column, {}, {}});
        if (kind == Kind::Newline) {
            ++m_line;
            m_column = 1;
            m_lineStart = true;
        } else {
            m_column += static_cast<long>(m_pos - start);
            // Spaces leave m_lineStart set, so an indented #If still counts as a directive.
            if (kind != Kind::Space)
                m_lineStart = false;
        }
    }
    wchar_t At(size_t pos) const { return pos < m_text.size() ? m_text[pos] : 0; }
    size_t LineEnd(size_t from) const
    {
        size_t end = from;
        while (end < m_text.size() && m_text[end] != L'\r' && m_text[end] != L'\n')
            ++end;
        return end;
    }

    void Next()
    {
        const size_t start = m_pos;
        const wchar_t c = m_text[m_pos];
        if (c == L'\r' || c == L'\n') {
            // CR LF becomes one token, or the line would be counted twice.
            m_pos += c == L'\r' && At(m_pos + 1) == L'\n' ? 2 : 1;
            return Add(Kind::Newline, start);
        }
        if (c == L' ' || c == L'\t') {
            while (At(m_pos) == L' ' || At(m_pos) == L'\t')
                ++m_pos;
            return Add(Kind::Space, start);
        }
        if (c == L'#' && m_lineStart) {
            m_pos = LineEnd(m_pos);
            return Add(Kind::Directive, start);
        }
        if (c == L'\'') {
            m_pos = LineEnd(m_pos);
            return Add(Kind::Comment, start);
        }
        if (c == L'"') {
            // A doubled quote stands for a quote inside the string, so "a""b" is one token. An
            // unclosed string stops at the line end.
            for (++m_pos; m_pos < m_text.size() && m_text[m_pos] != L'\r' && m_text[m_pos] != L'\n'; ++m_pos) {
                if (m_text[m_pos] == L'"') {
                    if (At(m_pos + 1) != L'"') {
                        ++m_pos;
                        break;
                    }
                    ++m_pos;
                }
            }
            return Add(Kind::String, start);
        }
        // Has to come before the identifier case, which accepts an underscore as well. Just the
        // '_' goes into the token; blanks after it form a token of their own.
        if (c == L'_' && !IsIdentifierPart(At(m_pos + 1))) {
            size_t after = m_pos + 1;
            while (At(after) == L' ' || At(after) == L'\t')
                ++after;
            if (At(after) == L'\r' || At(after) == L'\n' || after >= m_text.size()) {
                ++m_pos;
                return Add(Kind::Continuation, start);
            }
        }
        // Covers 12, .5 and &H1F; an '&' without H or O and a digit behind it is left for the
        // operators. A type suffix as in 10& is not part of the token, and LowerExpressions
        // removes it.
        if (iswdigit(c) || (c == L'.' && iswdigit(At(m_pos + 1))) ||
            (c == L'&' && (towupper(At(m_pos + 1)) == L'H' || towupper(At(m_pos + 1)) == L'O') &&
             iswxdigit(At(m_pos + 2)))) {
            if (c == L'&')
                m_pos += 2;
            while (iswxdigit(At(m_pos)) || At(m_pos) == L'.' ||
                   ((towupper(At(m_pos)) == L'E') && (iswdigit(At(m_pos + 1)) || At(m_pos + 1) == L'-')))
                m_pos += towupper(At(m_pos)) == L'E' && At(m_pos + 1) == L'-' ? 2 : 1;
            return Add(Kind::Number, start);
        }
        if (IsIdentifierStart(c)) {
            while (IsIdentifierPart(At(m_pos)))
                ++m_pos;
            // The '$' of a name such as Left$ joins the token, so that LowerExpressions can drop
            // it.
            if (At(m_pos) == L'$')
                ++m_pos;
            if (LowerCase(m_text.substr(start, m_pos - start)) == L"rem" &&
                (At(m_pos) == L' ' || At(m_pos) == L'\t' || At(m_pos) == 0 || At(m_pos) == L'\r' || At(m_pos) == L'\n')) {
                m_pos = LineEnd(m_pos);
                return Add(Kind::Comment, start);
            }
            return Add(Kind::Identifier, start);
        }
        if (c == L'#') {
            ++m_pos;
            return Add(Kind::Hash, start);
        }
        // The pair := must be one token, as Statements ends a statement at a single ':' and would
        // cut a named argument in two.
        static const wchar_t *const kPairs[] = {L":=", L"<>", L"<=", L">="};
        for (const wchar_t *pair : kPairs) {
            if (m_text.compare(m_pos, 2, pair) == 0) {
                m_pos += 2;
                return Add(Kind::Punct, start);
            }
        }
        ++m_pos;
        Add(Kind::Punct, start);
    }

    const std::wstring &m_text;
    size_t m_pos = 0;
    long m_line = 1, m_column = 1;
    bool m_lineStart = true;
    std::vector<Token> m_tokens;
};

// The word must be passed in lower case. A blanked token no longer matches, as its text is empty.
bool Is(const Token &token, const wchar_t *lowerWord)
{
    return token.kind == Kind::Identifier && LowerCase(token.text) == lowerWord;
}

bool IsPunct(const Token &token, const wchar_t *text)
{
    return token.kind == Kind::Punct && token.text == text;
}

// Goes by kind alone, so a blanked token still counts here and keeps its place in the lists built
// from it.
bool Significant(const Token &token)
{
    return token.kind != Kind::Space && token.kind != Kind::Continuation && token.kind != Kind::Comment &&
           token.kind != Kind::Newline;
}

void Blank(Token &token)
{
    if (token.kind != Kind::Newline)
        token.text.clear();
}

// Evaluates a conditional-compilation expression; VBA7, Win64 and Win32 are true, Mac false.
class DirectiveCondition {
public:
    DirectiveCondition(std::vector<Token> tokens, const std::map<std::wstring, long> &constants)
        : m_constants(constants)
    {
        for (auto &token : tokens)
            if (Significant(token))
                m_tokens.push_back(std::move(token));
    }
    // Tokens left over after the expression count as a failure: VBA7 Win64 without an operator
    // between them sets *ok to false, and the returned value must then be ignored.
    bool Evaluate(bool *ok)
    {
        long value = Or();
        *ok = m_ok && m_pos == m_tokens.size();
        return value != 0;
    }

private:
    const Token *Peek() const { return m_pos < m_tokens.size() ? &m_tokens[m_pos] : nullptr; }
    // True is -1 and false is 0, as in Basic, so the bitwise operators also serve as the logical
    // ones: VBA7 And Not Mac is -1 & ~0 = -1. The methods call each other from the weakest
    // operator to the strongest: Or and Xor, then And, then comparison, then single operands.
    long Or()
    {
        long value = And();
        while (Peek() != nullptr && (Is(*Peek(), L"or") || Is(*Peek(), L"xor"))) {
            bool exclusive = Is(*Peek(), L"xor");
            ++m_pos;
            long right = And();
            value = exclusive ? (value ^ right) : (value | right);
        }
        return value;
    }
    long And()
    {
        long value = Comparison();
        while (Peek() != nullptr && Is(*Peek(), L"and")) {
            ++m_pos;
            value &= Comparison();
        }
        return value;
    }
    long Comparison()
    {
        long value = Unary();
        if (Peek() != nullptr && (IsPunct(*Peek(), L"=") || IsPunct(*Peek(), L"<>"))) {
            bool equal = IsPunct(*Peek(), L"=");
            ++m_pos;
            long right = Unary();
            // Both comparisons share this line: for 1 <> 2, equal is false and value == right is
            // false too, and false == false gives -1.
            value = (value == right) == equal ? -1 : 0;
        }
        return value;
    }
    long Unary()
    {
        const Token *token = Peek();
        if (token == nullptr) {
            m_ok = false;
            return 0;
        }
        ++m_pos;
        if (Is(*token, L"not"))
            return ~Unary();
        if (IsPunct(*token, L"(")) {
            long value = Or();
            if (Peek() == nullptr || !IsPunct(*Peek(), L")"))
                m_ok = false;
            else
                ++m_pos;
            return value;
        }
        if (token->kind == Kind::Number)
            return _wtol(token->text.c_str());
        if (token->kind == Kind::Identifier) {
            const std::wstring name = LowerCase(token->text);
            if (name == L"true" || name == L"vba7" || name == L"win64" || name == L"win32")
                return -1;
            auto found = m_constants.find(name);
            // A name without a #Const counts as 0, which is how Mac comes to be false.
            return found != m_constants.end() ? found->second : 0;
        }
        m_ok = false;
        return 0;
    }

    std::vector<Token> m_tokens;
    const std::map<std::wstring, long> &m_constants;
    size_t m_pos = 0;
    bool m_ok = true;
};

// The significant tokens of a directive line after its '#'.
std::vector<Token> DirectiveTokens(const Token &directive)
{
    std::wstring body = directive.text.substr(1);
    std::vector<Token> tokens = Tokenizer(body).Run();
    for (auto &token : tokens) {
        token.line = directive.line;
        // The body lacks the '#', so its column 1 is directive.column + 1 in the source line: with
        // the '#' at column 5, the If lands at 1 + 5 = 6.
        token.column += directive.column;
    }
    return tokens;
}

std::vector<Token *> SignificantOf(std::vector<Token> &tokens)
{
    std::vector<Token *> result;
    for (auto &token : tokens)
        if (Significant(token))
            result.push_back(&token);
    return result;
}

// Resolves #If/#ElseIf/#Else/#End If and #Const: the directive lines and the lines of branches not
// taken keep only their line ends.
void ResolveDirectives(std::vector<Token> &tokens)
{
    // parentActive tells whether the code around the #If is kept, taken whether a branch was
    // chosen already, active whether the current branch is kept. For #If Mac, #ElseIf VBA7, #Else,
    // the pair taken and active goes from false, false to true, true and then true, false, so just
    // the middle branch stays.
    struct Branch {
        bool parentActive, taken, active;
    };
    std::vector<Branch> stack;
    std::map<std::wstring, long> constants;
    auto active = [&] { return stack.empty() || stack.back().active; };
    for (auto &token : tokens) {
        if (token.kind != Kind::Directive) {
            if (!active())
                Blank(token);
            continue;
        }
        std::vector<Token> words = DirectiveTokens(token);
        std::vector<Token *> sig = SignificantOf(words);
        if (sig.empty())
            throw Unlowerable{&token, L"An empty directive"};
        const std::wstring keyword = LowerCase(sig[0]->text);
        // from skips the keyword, and for #Const the name and the '=' as well. A closing Then is
        // not part of the expression.
        auto condition = [&](size_t from) {
            std::vector<Token> expression;
            size_t end = sig.size();
            if (end > from && Is(*sig[end - 1], L"then"))
                --end;
            for (size_t i = from; i < end; ++i)
                expression.push_back(*sig[i]);
            bool ok = false;
            bool value = DirectiveCondition(expression, constants).Evaluate(&ok);
            if (!ok)
                throw Unlowerable{&token, L"A condition that cannot be evaluated"};
            return value;
        };
        if (keyword == L"if") {
            bool parent = active();
            // The condition is evaluated only where the surrounding code is kept, so one that
            // cannot be evaluated raises nothing in skipped code.
            bool value = parent && condition(1);
            stack.push_back({parent, value, value});
        } else if (keyword == L"elseif" && !stack.empty()) {
            Branch &branch = stack.back();
            bool value = branch.parentActive && !branch.taken && condition(1);
            branch.active = value;
            branch.taken = branch.taken || value;
        } else if (keyword == L"else" && !stack.empty()) {
            Branch &branch = stack.back();
            branch.active = branch.parentActive && !branch.taken;
            branch.taken = true;
        } else if (keyword == L"end" && sig.size() == 2 && Is(*sig[1], L"if") && !stack.empty()) {
            stack.pop_back();
        } else if (keyword == L"const" && sig.size() >= 4 && IsPunct(*sig[2], L"=")) {
            if (active())
                constants[LowerCase(sig[1]->text)] = condition(3) ? -1 : 0;
        } else {
            throw Unlowerable{&token, L"The directive #" + sig[0]->text};
        }
        Blank(token);
    }
    if (!stack.empty())
        throw Unlowerable{&tokens.back(), L"#If without #End If"};
}

// A statement: its tokens from first to last (inclusive), and whether it starts a physical line.
struct Statement {
    size_t first, last;
    bool startsLine;
};

std::vector<Statement> Statements(const std::vector<Token> &tokens)
{
    std::vector<Statement> statements;
    size_t first = 0;
    bool startsLine = true;
    bool continued = false;  // a line continuation since the last line end
    for (size_t i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size() && tokens[i].kind == Kind::Continuation)
            continued = true;
        // A line end after a continuation does not end the statement, so a statement can span
        // several physical lines.
        if (i < tokens.size() && tokens[i].kind == Kind::Newline && continued) {
            continued = false;
            continue;
        }
        bool end = i == tokens.size() || tokens[i].kind == Kind::Newline || IsPunct(tokens[i], L":");
        if (!end)
            continue;
        if (i > first)
            statements.push_back({first, i - 1, startsLine});
        // Records for the following statement whether a line end or a ':' came before it: in a =
        // 1: b = 2 the second one gets false. LowerStatement needs this to recognise labels.
        startsLine = i == tokens.size() || tokens[i].kind == Kind::Newline;
        first = i + 1;
    }
    return statements;
}

class Lowering {
public:
    explicit Lowering(std::vector<Token> &tokens) : m_tokens(tokens) {}

    void Run()
    {
        // The statements are found once, as no pass inserts or removes tokens. Declares come
        // first, so LowerStatement sees them blanked; the renaming comes last, when m_renames is
        // complete, and reaches calls anywhere in the module.
        const std::vector<Statement> statements = Statements(m_tokens);
        for (const auto &statement : statements)
            BindDeclare(statement);
        for (const auto &statement : statements)
            LowerStatement(statement);
        RenameIdentifiers();
    }

private:
    std::vector<Token *> Sig(const Statement &statement)
    {
        std::vector<Token *> sig;
        for (size_t i = statement.first; i <= statement.last; ++i)
            if (Significant(m_tokens[i]))
                sig.push_back(&m_tokens[i]);
        return sig;
    }
    void BlankStatement(const Statement &statement)
    {
        for (size_t i = statement.first; i <= statement.last; ++i)
            Blank(m_tokens[i]);
    }
    // The index of the first token after the visibility words (Public, Private, Friend, Global).
    static size_t AfterVisibility(const std::vector<Token *> &sig)
    {
        size_t i = 0;
        while (i < sig.size() && (Is(*sig[i], L"public") || Is(*sig[i], L"private") || Is(*sig[i], L"friend") ||
                                  Is(*sig[i], L"global")))
            ++i;
        return i;
    }

    // Private Declare PtrSafe Function MakeDir Lib "shell32" Alias "SHCreateDirectoryExW" stores
    // makedir with SHCreateDirectoryExW in m_renames and blanks the statement. Without an Alias
    // the declared name itself is the target. A target outside the two known names raises
    // Unlowerable, whether or not the function is ever called.
    void BindDeclare(const Statement &statement)
    {
        std::vector<Token *> sig = Sig(statement);
        size_t i = AfterVisibility(sig);
        if (i >= sig.size() || !Is(*sig[i], L"declare"))
            return;
        const Token *declare = sig[i++];
        if (i < sig.size() && Is(*sig[i], L"ptrsafe"))
            ++i;
        if (i + 1 >= sig.size() || !(Is(*sig[i], L"function") || Is(*sig[i], L"sub")))
            throw Unlowerable{declare, L"A Declare statement without Function or Sub"};
        const std::wstring name = sig[i + 1]->text;
        std::wstring target = name;
        for (size_t j = i + 2; j + 1 < sig.size(); ++j)
            if (Is(*sig[j], L"alias") && sig[j + 1]->kind == Kind::String)
                target = sig[j + 1]->text.substr(1, sig[j + 1]->text.size() - 2);
        static const wchar_t *const kBuiltins[] = {L"SHCreateDirectoryExW", L"PathIsRelativeW"};
        for (const wchar_t *builtin : kBuiltins) {
            if (_wcsicmp(target.c_str(), builtin) == 0) {
                m_renames[LowerCase(name)] = builtin;
                BlankStatement(statement);
                return;
            }
        }
        throw Unlowerable{declare, L"The declared function " + target + L" is not available"};
    }

    void LowerStatement(const Statement &statement)
    {
        std::vector<Token *> sig = Sig(statement);
        if (sig.empty())
            return;
        const size_t head = AfterVisibility(sig);
        const std::wstring first = head < sig.size() ? LowerCase(sig[head]->text) : std::wstring();
        // A lone name at the start of a line with a ':' behind it is a label; after a ':' on the
        // same line it passes as a call.
        if (sig[0]->kind == Kind::Identifier && sig.size() == 1 && statement.startsLine &&
            statement.last + 1 < m_tokens.size() && IsPunct(m_tokens[statement.last + 1], L":"))
            throw Unlowerable{sig[0], L"The label " + sig[0]->text};
        if (first == L"attribute")
            return BlankStatement(statement);
        if (first == L"option" && !(sig.size() == 2 && Is(*sig[1], L"explicit")))
            throw Unlowerable{sig[0], L"This Option statement"};
        // The identifier behind the word tells a block from a variable that happens to be called
        // Type, as in Type = 3.
        if ((first == L"type" || first == L"enum") && sig.size() > head + 1 && sig[head + 1]->kind == Kind::Identifier)
            throw Unlowerable{sig[head], L"A " + sig[head]->text + L" block"};
        if (first == L"static" || first == L"goto" || first == L"gosub" || first == L"resume")
            throw Unlowerable{sig[head], L"The " + sig[head]->text + L" statement"};
        // On Error GoTo 0 and On Error Resume Next pass unchanged; a jump to a label does not.
        if (first == L"on" && sig.size() >= 3 && Is(*sig[1], L"error") && Is(*sig[2], L"goto") &&
            !(sig.size() == 4 && sig[3]->text == L"0"))
            throw Unlowerable{sig[2], L"On Error GoTo a label"};
        if (first == L"on" && sig.size() >= 2 && !Is(*sig[1], L"error"))
            throw Unlowerable{sig[0], L"A computed GoTo"};
        if (first == L"open")
            return LowerOpen(sig);
        if (first == L"print" && sig.size() >= 2 && sig[1]->kind == Kind::Hash)
            return LowerPrint(sig);
        if (first == L"close" && (sig.size() == 1 || sig[1]->kind == Kind::Hash || sig[1]->kind == Kind::Number))
            return LowerClose(sig);
        if ((first == L"line" || first == L"input" || first == L"write" || first == L"get" || first == L"put" ||
             first == L"seek") &&
            sig.size() >= 2 && (sig[1]->kind == Kind::Hash || Is(*sig[1], L"input")))
            throw Unlowerable{sig[0], L"This file statement"};
        if (first == L"next")
            LowerNext(sig);
        if (first == L"dim" || first == L"redim" || first == L"const" || first == L"sub" || first == L"function" ||
            first == L"property" || (head > 0 && head < sig.size() && sig[head]->kind == Kind::Identifier))
            LowerDeclaration(sig, head, first);
        if (sig.size() >= 3 && Is(*sig[0], L"debug") && IsPunct(*sig[1], L".") && Is(*sig[2], L"print")) {
            sig[0]->text = L"KrdxDebugPrint";
            Blank(*sig[1]);
            Blank(*sig[2]);
        }
        LowerExpressions(sig);
    }

    // Open <path> For Append|Output As [#]<n>  ->  KrdxFileOpen <n>, <path>, "Append"
    void LowerOpen(const std::vector<Token *> &sig)
    {
        // For Open p For Append As #1, forAt is 2 and asAt is 4. A forAt below 2 means that no
        // path stands between Open and For.
        size_t forAt = 0, asAt = 0;
        for (size_t i = 1; i < sig.size(); ++i) {
            if (forAt == 0 && Is(*sig[i], L"for"))
                forAt = i;
            else if (forAt != 0 && Is(*sig[i], L"as"))
                asAt = i;
        }
        if (forAt < 2 || forAt + 1 >= sig.size() || asAt == 0)
            throw Unlowerable{sig[0], L"This Open statement"};
        const std::wstring mode = LowerCase(sig[forAt + 1]->text);
        if (mode != L"append" && mode != L"output")
            throw Unlowerable{sig[forAt + 1], L"Opening a file For " + sig[forAt + 1]->text};
        // The number has to be copied before its tokens are blanked below, since it moves in front
        // of the path. That leaves just the path for LowerExpressions.
        std::wstring number;
        for (size_t i = asAt + 1; i < sig.size() && !Is(*sig[i], L"len"); ++i)
            if (sig[i]->kind != Kind::Hash)
                number += sig[i]->text;
        if (number.empty())
            throw Unlowerable{sig[asAt], L"An Open statement without a file number"};
        sig[0]->text = std::wstring(kFileOpenBuiltin) + L" " + number + L",";
        sig[forAt]->text = mode == L"append" ? L", \"Append\"" : L", \"Output\"";
        for (size_t i = forAt + 1; i < sig.size(); ++i)
            Blank(*sig[i]);
        LowerExpressions(std::vector<Token *>(sig.begin() + 1, sig.begin() + forAt));
    }

    // Print #<n>, a; b  ->  KrdxFilePrint <n>, a & b
    void LowerPrint(const std::vector<Token *> &sig)
    {
        sig[0]->text = kFilePrintBuiltin;
        Blank(*sig[1]);
        size_t comma = 2;
        while (comma < sig.size() && !IsPunct(*sig[comma], L","))
            ++comma;
        // Without a comma, or with nothing after it, an empty text is printed: Print #1 becomes
        // KrdxFilePrint 1, "" in both cases.
        if (comma == sig.size() || comma + 1 == sig.size()) {
            sig.back()->suffix += comma == sig.size() ? L", \"\"" : L" \"\"";
            return;
        }
        for (size_t i = comma + 1; i < sig.size(); ++i) {
            if (IsPunct(*sig[i], L";"))
                sig[i]->text = i + 1 == sig.size() ? L"" : L"&";
        }
        LowerExpressions(sig);
    }

    // Close [#n[, #m]]  ->  KrdxFileClose n : KrdxFileClose m (0 closes every file)
    void LowerClose(const std::vector<Token *> &sig)
    {
        sig[0]->text = kFileCloseBuiltin;
        if (sig.size() == 1)
            sig[0]->suffix = L" 0";
        for (size_t i = 1; i < sig.size(); ++i) {
            if (sig[i]->kind == Kind::Hash)
                Blank(*sig[i]);
            else if (IsPunct(*sig[i], L","))
                sig[i]->text = std::wstring(L": ") + kFileCloseBuiltin;
        }
    }

    // Next i, j  ->  Next : Next
    void LowerNext(const std::vector<Token *> &sig)
    {
        // Each comma closes one more loop, so Next i, j, k yields three Next statements; the
        // counters are dropped.
        for (size_t i = 1; i < sig.size(); ++i) {
            if (IsPunct(*sig[i], L","))
                sig[i]->text = L": Next";
            else
                Blank(*sig[i]);
        }
    }

    // Drops "As [New] Type[.Name][ * n][()]", and the "()" of "Dim b()"; Optional cannot be lowered.
    void LowerDeclaration(const std::vector<Token *> &sig, size_t head, const std::wstring &first)
    {
        const bool redim = first == L"redim";
        for (size_t i = head; i < sig.size(); ++i) {
            if (Is(*sig[i], L"optional") || Is(*sig[i], L"paramarray"))
                throw Unlowerable{sig[i], L"The " + sig[i]->text + L" parameter"};
            // In a Sub, Function or Property the empty brackets belong to the parameter list or to
            // an array parameter, so they stay.
            if (!redim && IsPunct(*sig[i], L"(") && i + 1 < sig.size() && IsPunct(*sig[i + 1], L")") && i > 0 &&
                sig[i - 1]->kind == Kind::Identifier && first != L"sub" && first != L"function" &&
                first != L"property") {
                Blank(*sig[i]);
                Blank(*sig[i + 1]);
                continue;
            }
            if (!Is(*sig[i], L"as"))
                continue;
            // j moves to the first token behind the clause. For As New Scripting.Dictionary it
            // steps over As, New, Scripting and the pair of dot and Dictionary, and ends at i + 5.
            // A length such as * 10 and a trailing "()" are two tokens each.
            size_t j = i + 1;
            if (j < sig.size() && Is(*sig[j], L"new"))
                ++j;
            if (j >= sig.size() || sig[j]->kind != Kind::Identifier)
                throw Unlowerable{sig[i], L"An As clause without a type"};
            ++j;
            while (j + 1 < sig.size() && IsPunct(*sig[j], L".") && sig[j + 1]->kind == Kind::Identifier)
                j += 2;
            if (j + 1 < sig.size() && IsPunct(*sig[j], L"*") && sig[j + 1]->kind == Kind::Number)
                j += 2;
            if (j + 1 < sig.size() && IsPunct(*sig[j], L"(") && IsPunct(*sig[j + 1], L")"))
                j += 2;
            // Walks the token list itself, not sig, to take the blanks between the words along.
            // Continuations stay, or a declaration that spans several lines would break apart.
            for (Token *token = sig[i]; token <= sig[j - 1]; ++token)
                if (token->kind != Kind::Newline && token->kind != Kind::Continuation && token->kind != Kind::Comment)
                    Blank(*token);
            i = j - 1;
        }
    }

    // Names the engine lacks or keeps for itself, "$" functions, number suffixes and Like.
    void LowerExpressions(const std::vector<Token *> &sig)
    {
        static const std::map<std::wstring, std::wstring> kRenamed = {
            {L"chrw", L"KrdxChrW"}, {L"chrw$", L"KrdxChrW"}, {L"ascw", L"KrdxAscW"},
            {L"join", L"KrdxJoin"}, {L"iif", L"KrdxIIf"},
        };
        for (size_t i = 0; i < sig.size(); ++i) {
            Token &token = *sig[i];
            // After a dot the name belongs to an object, so obj.Join keeps its name.
            const bool member = i > 0 && IsPunct(*sig[i - 1], L".");
            // Adjacent addresses mean that no space token lies between: 10& loses its suffix,
            // while in 10 & x the '&' is the concatenation and stays.
            if (token.kind == Kind::Punct && (token.text == L"&" || token.text == L"#" || token.text == L"!" ||
                                              token.text == L"%" || token.text == L"@") &&
                i > 0 && sig[i - 1]->kind == Kind::Number && sig[i - 1] + 1 == &token) {
                Blank(token);  // a type suffix written right after a number
                continue;
            }
            if (token.kind == Kind::Hash && i > 0 && sig[i - 1]->kind == Kind::Number && sig[i - 1] + 1 == &token) {
                Blank(token);
                continue;
            }
            if (token.kind != Kind::Identifier || member)
                continue;
            const std::wstring name = LowerCase(token.text);
            auto renamed = kRenamed.find(name);
            if (renamed != kRenamed.end())
                token.text = renamed->second;
            else if (name.size() > 1 && name.back() == L'$')
                token.text.pop_back();
            else if (name == L"like")
                LowerLike(sig, i);
        }
    }

    // Ends an operand of Like on either side. '&' and '+' are not in the lists because they bind
    // tighter: in a & "x" Like b the whole of a & "x" is the left operand.
    static bool LeftBoundary(const Token &token)
    {
        static const wchar_t *const kWords[] = {L"if", L"elseif", L"then", L"and", L"or", L"xor", L"not", L"case",
                                                L"while", L"until", L"eqv", L"imp", L"to", L"step", L"else"};
        for (const wchar_t *word : kWords)
            if (Is(token, word))
                return true;
        static const wchar_t *const kOperators[] = {L",", L"=", L"<>", L"<", L">", L"<=", L">=", L":="};
        for (const wchar_t *op : kOperators)
            if (IsPunct(token, op))
                return true;
        return false;
    }

    // a Like b  ->  KrdxLike(a, b)
    void LowerLike(const std::vector<Token *> &sig, size_t at)
    {
        // In If s Like "A*" Then, at is 2; left stops at 1 behind If, right at 4 on Then, and the
        // result is If KrdxLike(s , "A*") Then. Brackets are counted so that a comma inside f(x,
        // y) does not end the operand, while an opening bracket at depth 0 does.
        size_t left = at;
        for (int depth = 0; left > 0; --left) {
            const Token &token = *sig[left - 1];
            if (IsPunct(token, L")"))
                ++depth;
            else if (IsPunct(token, L"(")) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && LeftBoundary(token))
                break;
        }
        size_t right = at + 1;
        for (int depth = 0; right < sig.size(); ++right) {
            const Token &token = *sig[right];
            if (IsPunct(token, L"("))
                ++depth;
            else if (IsPunct(token, L")")) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && LeftBoundary(token) && !Is(token, L"not"))
                break;
        }
        if (left == at || right == at + 1)
            throw Unlowerable{sig[at], L"Like without two operands"};
        sig[left]->prefix = std::wstring(kLikeBuiltin) + L"(" + sig[left]->prefix;
        sig[at]->text = L",";
        sig[right - 1]->suffix += L")";
    }

    void RenameIdentifiers()
    {
        for (size_t i = 0; i < m_tokens.size(); ++i) {
            Token &token = m_tokens[i];
            if (token.kind != Kind::Identifier || token.text.empty())
                continue;
            auto found = m_renames.find(LowerCase(token.text));
            if (found != m_renames.end())
                token.text = found->second;
        }
    }

    std::vector<Token> &m_tokens;
    std::map<std::wstring, std::wstring> m_renames;
};

} // namespace

LoweredMacro LowerVba(const std::wstring &source)
{
    LoweredMacro result;
    std::vector<Token> tokens = Tokenizer(source).Run();
    try {
        ResolveDirectives(tokens);
        Lowering(tokens).Run();
    } catch (const Unlowerable &failure) {
        // Lowering stops at the first failure, and the tokens changed so far are discarded, so no
        // partly lowered text is returned.
        result.error = failure.what + L" cannot be run.";
        result.line = failure.at->line;
        result.column = failure.at->column;
        return result;
    }
    for (const auto &token : tokens) {
        // A blanked line keeps its line end; a continuation whose statement was blanked goes too.
        result.text += token.prefix + token.text + token.suffix;
    }
    return result;
}

bool VbaLike(const std::wstring &text, const std::wstring &pattern)
{
    // Matches the rest of the text from t against the rest of the pattern from p; both must be
    // used up at the end. Characters are compared by value, so case counts.
    std::function<bool(size_t, size_t)> match = [&](size_t t, size_t p) -> bool {
        while (p < pattern.size()) {
            const wchar_t c = pattern[p];
            if (c == L'*') {
                while (p < pattern.size() && pattern[p] == L'*')
                    ++p;
                if (p == pattern.size())
                    return true;
                // Tries the rest of the pattern at each position up to the end of the text, since
                // '*' may also stand for nothing: "part12" fits "p*2" when k reaches 5.
                for (size_t k = t; k <= text.size(); ++k)
                    if (match(k, p))
                        return true;
                return false;
            }
            if (t >= text.size())
                return false;
            if (c == L'?') {
                ++t, ++p;
            } else if (c == L'#') {
                if (!iswdigit(text[t]))
                    return false;
                ++t, ++p;
            } else if (c == L'[') {
                size_t close = pattern.find(L']', p + 1);
                if (close == std::wstring::npos)
                    return false;
                bool negate = p + 1 < close && pattern[p + 1] == L'!';
                bool found = false;
                for (size_t k = p + 1 + (negate ? 1 : 0); k < close; ++k) {
                    // A range needs a character on both sides of the '-' inside the brackets; at
                    // the start or end of the list the '-' stands for itself. In [a-c], k jumps
                    // from a to c, so the three characters are used up together.
                    if (k + 2 < close && pattern[k + 1] == L'-') {
                        found = found || (text[t] >= pattern[k] && text[t] <= pattern[k + 2]);
                        k += 2;
                    } else
                        found = found || text[t] == pattern[k];
                }
                // Equal values mean failure: not found in a plain list, or found in one that
                // starts with '!'.
                if (found == negate)
                    return false;
                ++t;
                p = close + 1;
            } else {
                if (text[t] != c)
                    return false;
                ++t, ++p;
            }
        }
        return t == text.size();
    };
    return match(0, 0);
}

} // namespace krdx
