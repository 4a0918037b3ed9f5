/*
 * Turns the line-based text of a document file into a DocumentModel and a model back into such
 * text. ReadDocumentFile loads the bytes, converts them from UTF-8, splits each line with Words
 * and passes it to ApplyLine, which appends to the model. Views and items name their parents, so a
 * sheet's line must precede its views' lines, and a view's line its items'; DocumentFileText
 * writes them in that order. Reading is all or nothing: an error returns an empty model.
 */
#include "KrdxDocumentFile.h"

#include <windows.h>

#include "KrdxCom.h"

namespace krdx {

namespace {

struct Paper {
    const wchar_t *name;
    long code;
    double width, height;
};

// A name that is not in this table leaves the sheet with the defaults of DrawingSheet: code 12 and
// a size of 0 by 0. A4L and A4 are the same paper turned: 297 x 210 and 210 x 297.
const Paper kPapers[] = {
    {L"A", 0, 279.4, 215.9},  {L"B", 2, 431.8, 279.4},   {L"C", 3, 558.8, 431.8},   {L"D", 4, 863.6, 558.8},
    {L"E", 5, 1117.6, 863.6}, {L"A4L", 6, 297.0, 210.0}, {L"A4", 7, 210.0, 297.0},  {L"A3", 8, 420.0, 297.0},
    {L"A2", 9, 594.0, 420.0}, {L"A1", 10, 841.0, 594.0}, {L"A0", 11, 1189.0, 841.0},
};

// Splits a line into words; a quoted word keeps its blanks (a doubled quote is a quote).
std::vector<std::wstring> Words(const std::wstring &line)
{
    std::vector<std::wstring> words;
    size_t i = 0;
    while (i < line.size()) {
        // Lines are split at the line feed alone, so the carriage return of a CRLF ending arrives
        // here and is dropped as a blank.
        if (iswspace(line[i])) {
            ++i;
            continue;
        }
        std::wstring word;
        if (line[i] == L'"') {
            // Inside quotes, "a ""b"" c" becomes the single word a "b" c. Without a closing quote
            // the word runs to the end of the line.
            for (++i; i < line.size(); ++i) {
                if (line[i] == L'"') {
                    if (i + 1 < line.size() && line[i + 1] == L'"') {
                        word += L'"';
                        ++i;
                        continue;
                    }
                    // Steps past the closing quote. Text that follows it directly starts a new
                    // word, so "a"b gives two words.
                    ++i;
                    break;
                }
                word += line[i];
            }
        } else {
            while (i < line.size() && !iswspace(line[i]))
                word += line[i++];
        }
        // An empty pair of quotes is pushed as an empty word, so it still counts towards the word
        // count that ApplyLine checks.
        words.push_back(word);
    }
    return words;
}

// The counterpart of Words: wraps the text in quotes and doubles the quotes inside, so 5" pipe
// becomes "5"" pipe".
std::wstring Quoted(const std::wstring &text)
{
    std::wstring result = L"\"";
    for (wchar_t c : text) {
        result += c;
        if (c == L'"')
            result += c;
    }
    return result + L"\"";
}

// The comparison is case-sensitive and the first sheet of that name wins. The pointer leads into
// model.sheets and is valid only until that vector grows.
DrawingSheet *FindSheet(DocumentModel &model, const std::wstring &name)
{
    for (auto &sheet : model.sheets)
        if (sheet.name == name)
            return &sheet;
    return nullptr;
}

// Accepts a null sheet, so that the result of FindSheet can be passed straight in and one check
// covers a missing sheet and a missing view.
DrawingView *FindView(DrawingSheet *sheet, const std::wstring &name)
{
    if (sheet == nullptr)
        return nullptr;
    for (auto &view : sheet->views)
        if (view.name == name)
            return &view;
    return nullptr;
}

// Applies one line to the model; false when the line is not understood.
bool ApplyLine(DocumentModel &model, const std::vector<std::wstring> &words)
{
    // Needs at least one word; ReadDocumentFile skips blank lines before it calls. Keywords match
    // in any case, and a wrong word count falls through to the final false.
    const std::wstring keyword = LowerCase(words[0]);
    const size_t n = words.size();
    if (keyword == L"type" && n == 2) {
        const std::wstring kind = LowerCase(words[1]);
        // An unknown kind stores 0 and rejects the line.
        model.type = kind == L"part" ? kxDocPart : kind == L"assembly" ? kxDocAssembly : kind == L"drawing" ? kxDocDrawing : 0;
        return model.type != 0;
    }
    if (keyword == L"configuration" && n == 2)
        model.configurations.push_back(words[1]);
    else if (keyword == L"flatpattern" && n == 2)
        model.flatPatterns.push_back(words[1]);
    else if (keyword == L"view" && n == 2)
        model.modelViews.push_back(words[1]);
    else if (keyword == L"reference" && n == 2)
        model.references.push_back(words[1]);
    else if (keyword == L"component" && n == 2)
        model.components.push_back(words[1]);
    else if (keyword == L"sheet" && n == 3) {
        DrawingSheet sheet;
        sheet.name = words[1];
        sheet.paper = words[2];
        for (const Paper &paper : kPapers) {
            if (LowerCase(paper.name) == LowerCase(words[2])) {
                sheet.paperSize = paper.code;
                sheet.width = paper.width;
                sheet.height = paper.height;
            }
        }
        model.sheets.push_back(sheet);
    } else if (keyword == L"drawingview" && n == 3) {
        // The sheet must have been declared by an earlier line; otherwise the whole file is
        // rejected.
        DrawingSheet *sheet = FindSheet(model, words[1]);
        if (sheet == nullptr)
            return false;
        sheet->views.push_back({words[2], {}});
    } else if (keyword == L"item" && n == 5) {
        DrawingView *view = FindView(FindSheet(model, words[1]), words[2]);
        if (view == nullptr)
            return false;
        view->items.push_back({words[3], words[4]});
    } else
        return false;
    return true;
}

} // namespace

long DocumentTypeOfPath(const std::wstring &path)
{
    // Searching for separators along with the dot keeps a dot in a folder name from counting: for
    // C:\v1.2\shaft the last match is the backslash, so the result is kxDocNone.
    size_t dot = path.find_last_of(L".\\/");
    if (dot == std::wstring::npos || path[dot] != L'.')
        return kxDocNone;
    const std::wstring extension = LowerCase(path.substr(dot + 1));
    if (extension == L"kdxprt" || extension == L"prt")
        return kxDocPart;
    if (extension == L"kdxasm" || extension == L"asm")
        return kxDocAssembly;
    if (extension == L"kdxdrw" || extension == L"drw")
        return kxDocDrawing;
    return kxDocNone;
}

DocumentModel ReadDocumentFile(const std::wstring &path, long *error)
{
    *error = kxFileOk;
    DocumentModel model;
    // Other readers may have the file open at the same time. A program that holds it open for
    // writing causes a sharing violation, reported as kxFileLocked.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? kxFileNotFound
                 : code == ERROR_SHARING_VIOLATION                             ? kxFileLocked
                                                                               : kxFileAccessDenied;
        return model;
    }
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    // Files above 16777216 bytes (1 << 24) are not loaded: the buffer stays empty, ok becomes
    // false and the result is kxFileInvalidFormat.
    std::string bytes(size.QuadPart > (1 << 24) ? 0 : static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    bool ok = size.QuadPart <= (1 << 24) &&
              (bytes.empty() || ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr));
    CloseHandle(file);
    if (!ok || read != bytes.size()) {
        *error = kxFileInvalidFormat;
        return model;
    }
    // The first call only measures the number of UTF-16 units, the second fills the text.
    int wide = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(wide, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], wide);

    bool header = false;
    size_t start = 0;
    // A last line without a line feed sets start to size + 1, which ends the loop. An empty file
    // passes once with an empty line and is rejected later for its missing header.
    while (start <= text.size() && *error == kxFileOk) {
        size_t end = text.find(L'\n', start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        start = end == std::wstring::npos ? text.size() + 1 : end + 1;
        std::vector<std::wstring> words = Words(line);
        if (words.empty() || words[0][0] == L'#')
            continue;
        if (!header) {
            // The header must be the first line that is neither blank nor a comment. Unlike the
            // keywords, it is matched case-sensitively.
            if (words.size() != 3 || words[0] != L"KRDX" || words[1] != L"document") {
                *error = kxFileInvalidFormat;
                break;
            }
            // Version 2 gives kxFileFutureVersion. Text that is no number is read as 0 and gives
            // kxFileInvalidFormat.
            if (_wtoi(words[2].c_str()) > 1)
                *error = kxFileFutureVersion;
            else if (_wtoi(words[2].c_str()) < 1)
                *error = kxFileInvalidFormat;
            header = true;
            continue;
        }
        if (!ApplyLine(model, words))
            *error = kxFileInvalidFormat;
    }
    // The declared type must agree with the extension: a file with "type part" that is named
    // gearbox.kdxasm is rejected.
    if (*error == kxFileOk && (!header || model.type == 0 || model.type != DocumentTypeOfPath(path)))
        *error = kxFileInvalidFormat;
    // Drops whatever the lines before the error had already added.
    if (*error != kxFileOk)
        return DocumentModel();
    if (model.configurations.empty() && model.type != kxDocDrawing)
        model.configurations.push_back(L"Default");
    if (model.modelViews.empty())
        model.modelViews.push_back(L"Default");
    // Going through ApplyLine also fills in the paper data: code 8, 420 x 297.
    if (model.type == kxDocDrawing && model.sheets.empty())
        ApplyLine(model, {L"sheet", L"Sheet1", L"A3"});
    return model;
}

std::string DocumentFileText(const DocumentModel &model)
{
    // Indexed by the type, so the order must follow the numeric values of the kxDoc constants. The
    // mask keeps the index within 0 to 3.
    static const wchar_t *const kTypes[] = {L"", L"part", L"assembly", L"drawing"};
    std::wstring text = L"KRDX document 1\r\ntype " + std::wstring(kTypes[model.type & 3]) + L"\r\n";
    auto lines = [&](const wchar_t *keyword, const std::vector<std::wstring> &values) {
        for (const auto &value : values)
            text += std::wstring(keyword) + L" " + Quoted(value) + L"\r\n";
    };
    lines(L"configuration", model.configurations);
    lines(L"flatpattern", model.flatPatterns);
    lines(L"view", model.modelViews);
    lines(L"reference", model.references);
    lines(L"component", model.components);
    for (const auto &sheet : model.sheets) {
        text += L"sheet " + Quoted(sheet.name) + L" " + sheet.paper + L"\r\n";
        for (const auto &view : sheet.views) {
            text += L"drawingview " + Quoted(sheet.name) + L" " + Quoted(view.name) + L"\r\n";
            for (const auto &item : view.items)
                text += L"item " + Quoted(sheet.name) + L" " + Quoted(view.name) + L" " + Quoted(item.name) + L" " +
                        Quoted(item.text) + L"\r\n";
        }
    }
    return Utf8(text);
}

// Sets the same "Default" configuration and view that ReadDocumentFile adds to a part file that
// lists none.
DocumentModel ImportedModel()
{
    DocumentModel model;
    model.type = kxDocPart;
    model.configurations.push_back(L"Default");
    model.modelViews.push_back(L"Default");
    return model;
}

} // namespace krdx
