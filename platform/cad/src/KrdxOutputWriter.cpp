/*
 * Writes a document's output file in the format that the path's extension selects. WriteOutputFile
 * sends native text straight to disk, builds PDF and DXF documents as strings, draws a small
 * bitmap for the image formats, and writes a plain text summary for the remaining exchange
 * formats. WriteBytes stores the finished strings and turns Windows errors into the file error
 * values that callers get back. ExtensionOf returns lower case, and the extension tables and lists
 * rely on that, so new entries must be lower-case too.
 */
#include "KrdxOutputWriter.h"

#include <windows.h>
#include <GdiplusSession.h>

#include <cstdio>
#include <string>

#include "KrdxCom.h"

namespace krdx {

namespace {

// The last dot, slash or backslash decides: if it is a slash, an earlier dot belongs to a folder
// name. "C:\a.b\part" gives an empty extension, "part.STEP" gives "step".
std::wstring ExtensionOf(const std::wstring &path)
{
    size_t dot = path.find_last_of(L".\\/");
    if (dot == std::wstring::npos || path[dot] != L'.')
        return {};
    return LowerCase(path.substr(dot + 1));
}

bool OneOf(const std::wstring &extension, std::initializer_list<const wchar_t *> list)
{
    for (const wchar_t *candidate : list)
        if (extension == candidate)
            return true;
    return false;
}

// Text that names what was written: the source, the configuration or sheet, the options.
std::wstring Summary(const std::wstring &format, const OutputDescription &output, const wchar_t *lineEnd)
{
    // The last line ends with lineEnd like the others. PdfDocument and DxfDocument split the text
    // at the line ends and depend on it: with npos from find, start = end + 1 would wrap to zero
    // and their loops would begin again.
    std::wstring text = L"Kadrix " + format + L" output" + lineEnd;
    text += L"Source: " + output.source + lineEnd;
    text += (output.documentType == kxDocDrawing ? L"Sheet: " : L"Configuration: ") + output.label + lineEnd;
    text += L"Operation: " + output.kind + lineEnd;
    for (const auto &option : output.options)
        text += L"Option: " + option.first + L"=" + option.second + lineEnd;
    return text;
}

long FileError(DWORD code)
{
    switch (code) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return kxFileNotFound;
    case ERROR_ACCESS_DENIED:
        return kxFileAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return kxFileLocked;
    default:
        return kxFileGenericError;
    }
}

long WriteBytes(const std::wstring &path, const std::string &bytes)
{
    // CREATE_ALWAYS empties an existing file, and share mode 0 keeps others from opening it while
    // it is written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileError(GetLastError());
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The error is read before CloseHandle, which may set a new one.
    DWORD code = GetLastError();
    CloseHandle(file);
    return ok && written == bytes.size() ? kxFileOk : FileError(code);
}

// A PDF string literal of plain ASCII (other characters become '?').
std::string PdfString(const std::wstring &text)
{
    std::string result = "(";
    for (wchar_t c : text) {
        // Brackets and backslashes have a meaning inside a PDF literal, so they get a backslash in
        // front: a(1) becomes (a\(1\)).
        if (c == L'(' || c == L')' || c == L'\\')
            result += '\\';
        result += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    return result + ")";
}

// A small valid PDF: one A4 page per entry of pages, each with the summary lines in Helvetica.
std::string PdfDocument(const OutputDescription &output)
{
    // The position in this list fixes the object number: objects[0] is object 1. The page at index
    // i takes number 4 + 2i and its content stream 5 + 2i, so the second page is object 6 with
    // content 7. The push_back calls must keep this order, since the references are written as
    // plain numbers.
    std::vector<std::string> objects;
    const size_t pageCount = output.pages.size();
    // 1 catalog, 2 page tree, 3 font, then per page: page object and content stream.
    std::string kids;
    for (size_t i = 0; i < pageCount; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (size_t i = 0; i < pageCount; ++i) {
        OutputDescription page = output;
        page.label = output.pages[i];
        std::wstring summary = Summary(L"PDF", page, L"\n");
        // The ' operator moves down by the 14 point leading before it shows a string, so the first
        // line lands at y = 780 - 14 = 766.
        std::string content = "BT /F1 11 Tf 56 780 Td 14 TL\n";
        size_t start = 0;
        while (start < summary.size()) {
            size_t end = summary.find(L'\n', start);
            content += PdfString(summary.substr(start, end - start)) + " '\n";
            start = end + 1;
        }
        content += "ET\n56 56 483 680 re S\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, because the cross-reference table needs the byte at
        // which the object begins.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        // A cross-reference entry must be exactly 20 bytes long, hence the space before the line
        // end: 10 digits, space, 5 digits, space, n, space, newline.
        snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// DXF text (also for DWG): the summary as comments, a frame and the label as entities.
std::string DxfDocument(const OutputDescription &output)
{
    std::string dxf;
    std::wstring summary = Summary(L"DXF", output, L"\n");
    size_t start = 0;
    while (start < summary.size()) {
        size_t end = summary.find(L'\n', start);
        // Group code 999 marks a comment, so each summary line is written as a pair of code and
        // text.
        dxf += "999\n" + Utf8(summary.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    dxf += "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    // The first corner is repeated at the end, so that four lines from corner i to i + 1 close the
    // rectangle.
    const double corners[5][2] = {{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        char line[160];
        snprintf(line, sizeof(line), "0\nLINE\n8\n0\n10\n%.1f\n20\n%.1f\n30\n0.0\n11\n%.1f\n21\n%.1f\n31\n0.0\n",
                 corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1]);
        dxf += line;
    }
    dxf += "0\nTEXT\n8\n0\n10\n10.0\n20\n50.0\n30\n0.0\n40\n5.0\n1\n" + Utf8(output.label) + "\n";
    dxf += "0\nENDSEC\n0\nEOF\n";
    return dxf;
}

void DrawPicture(Gdiplus::Bitmap &bitmap, const std::wstring &label)
{
    Gdiplus::Graphics graphics(&bitmap);
    graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
    Gdiplus::Pen frame(Gdiplus::Color(255, 0, 0, 128), 3);
    graphics.DrawRectangle(&frame, 8, 8, bitmap.GetWidth() - 17, bitmap.GetHeight() - 17);
    // The label's length and characters shape the drawing, so that outputs differ visibly.
    Gdiplus::SolidBrush fill(Gdiplus::Color(255, 70, 130, 180));
    int x = 24;
    for (wchar_t c : label) {
        int height = 20 + (c % 64) * 2;
        graphics.FillRectangle(&fill, x, static_cast<int>(bitmap.GetHeight()) - 24 - height, 6, height);
        x += 8;
        // At a width of 320 the loop stops once x passes 290, so at most 34 bars are drawn, from x
        // = 24 to 288.
        if (x > static_cast<int>(bitmap.GetWidth()) - 30)
            break;
    }
}

void AppendBigEndian(std::string &out, unsigned value, int bytes)
{
    // The highest byte goes first: 240 in four bytes becomes 00 00 00 F0.
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A Photoshop file (RGB, 8 bits, uncompressed) of the bitmap's pixels: GDI+ has no encoder for it.
std::string PsdImage(Gdiplus::Bitmap &bitmap)
{
    const UINT width = bitmap.GetWidth(), height = bitmap.GetHeight();
    std::string psd = "8BPS";
    AppendBigEndian(psd, 1, 2);       // version
    psd.append(6, '\0');              // reserved
    AppendBigEndian(psd, 3, 2);       // channels
    AppendBigEndian(psd, height, 4);
    AppendBigEndian(psd, width, 4);
    AppendBigEndian(psd, 8, 2);       // depth
    AppendBigEndian(psd, 3, 2);       // RGB
    AppendBigEndian(psd, 0, 4);       // colour mode data
    AppendBigEndian(psd, 0, 4);       // image resources
    AppendBigEndian(psd, 0, 4);       // layers and masks
    AppendBigEndian(psd, 0, 2);       // raw image data, planar
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return {};
    // The file stores whole colour planes one after the other, while the bitmap keeps the bytes of
    // a pixel together, so the pixels are read once per channel. Alpha is left out to match the
    // three channels in the header.
    for (int channel = 2; channel >= 0; --channel) {  // R, G, B from BGRA
        for (UINT y = 0; y < height; ++y) {
            const BYTE *row = static_cast<const BYTE *>(data.Scan0) + y * data.Stride;
            for (UINT x = 0; x < width; ++x)
                psd += static_cast<char>(row[x * 4 + channel]);
        }
    }
    bitmap.UnlockBits(&data);
    return psd;
}

long WriteImage(const std::wstring &path, const std::wstring &extension, const OutputDescription &output)
{
    // Declared before the bitmap so that it is destroyed after it, as GDI+ objects have to be gone
    // before GDI+ shuts down.
    GdiplusSession session;
    if (!session.Ok())
        return kxFileGenericError;
    Gdiplus::Bitmap bitmap(320, 240, PixelFormat32bppARGB);
    DrawPicture(bitmap, output.source + L"|" + output.label);
    if (extension == L"psd") {
        std::string psd = PsdImage(bitmap);
        return psd.empty() ? kxFileGenericError : WriteBytes(path, psd);
    }
    const wchar_t *mime = extension == L"png" ? L"image/png" : extension == L"jpg" ? L"image/jpeg" : L"image/tiff";
    CLSID encoder;
    if (!GdiplusSession::FindEncoder(mime, &encoder))
        return kxFileGenericError;
    // Probe that the file can be created, so that the error says why it could not.
    long error = WriteBytes(path, std::string());
    if (error != kxFileOk)
        return error;
    return bitmap.Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok ? kxFileOk : kxFileGenericError;
}

const wchar_t *FormatName(const std::wstring &extension)
{
    static const struct {
        const wchar_t *extension, *name;
    } kNames[] = {
        {L"3dxml", L"3D XML"},     {L"sat", L"ACIS"},       {L"ai", L"Adobe Illustrator"}, {L"cgr", L"Brevik Graphics"},
        {L"pvprt", L"Pictova"},    {L"pvasm", L"Pictova"},  {L"pvdrw", L"Pictova"},        {L"hcg", L"HCG"},
        {L"hsf", L"HOOPS HSF"},    {L"igs", L"IGES"},       {L"iges", L"IGES"},            {L"xaml", L"XAML"},
        {L"x_t", L"Parasolid"},    {L"x_b", L"Parasolid Binary"}, {L"step", L"STEP"},      {L"stp", L"STEP"},
        {L"stl", L"STL"},          {L"vda", L"VDAFS"},      {L"wrl", L"VRML"},
    };
    for (const auto &entry : kNames)
        if (extension == entry.extension)
            return entry.name;
    return nullptr;
}

} // namespace

bool IsNativeExtension(const std::wstring &path)
{
    return OneOf(ExtensionOf(path), {L"kdxprt", L"kdxasm", L"kdxdrw", L"prt", L"asm", L"drw"});
}

bool IsDxfOrDwg(const std::wstring &path)
{
    return OneOf(ExtensionOf(path), {L"dxf", L"dwg"});
}

bool IsKnownOutputExtension(const std::wstring &path)
{
    // Has to agree with the branches of WriteOutputFile: a format added there must be added here,
    // or it counts as unknown although it can be written.
    const std::wstring extension = ExtensionOf(path);
    return IsNativeExtension(path) || IsDxfOrDwg(path) || FormatName(extension) != nullptr ||
           OneOf(extension, {L"pdf", L"tif", L"jpg", L"png", L"psd"});
}

bool OptionAppliesTo(const std::wstring &option, const std::wstring &path)
{
    static const struct {
        const wchar_t *extension, *prefix;
    } kPrefixes[] = {
        {L"pdf", L"Pdf"},        {L"igs", L"Iges"},       {L"iges", L"Iges"},      {L"sat", L"Acis"},
        {L"step", L"Step"},      {L"stp", L"Step"},       {L"x_t", L"Parasolid"},  {L"x_b", L"Parasolid"},
        {L"wrl", L"Vrml"},       {L"stl", L"Stl"},        {L"tif", L"Tif"},        {L"psd", L"Tif"},
        {L"pvprt", L"Pvdrw"},    {L"pvasm", L"Pvdrw"},    {L"pvdrw", L"Pvdrw"},    {L"dxf", L"Dxf_"},
        {L"dwg", L"Dxf_"},       {L"dxf", L"EnableMapFile"}, {L"dwg", L"EnableMapFile"},
        {L"dxf", L"MapFilePath"}, {L"dwg", L"MapFilePath"},
    };
    // An extension can have several rows, so a prefix that does not match does not end the search:
    // a dxf path takes options that begin with Dxf_, EnableMapFile or MapFilePath. The prefix
    // comparison is case-sensitive, and an extension without a row, such as jpg, takes no options.
    const std::wstring extension = ExtensionOf(path);
    for (const auto &entry : kPrefixes)
        if (extension == entry.extension && option.compare(0, wcslen(entry.prefix), entry.prefix) == 0)
            return true;
    return false;
}

long WriteOutputFile(const std::wstring &path, const OutputDescription &output)
{
    const std::wstring extension = ExtensionOf(path);
    if (IsNativeExtension(path))
        return WriteBytes(path, output.nativeText);
    if (extension == L"pdf")
        return WriteBytes(path, PdfDocument(output));
    if (IsDxfOrDwg(path))
        return WriteBytes(path, DxfDocument(output));
    if (OneOf(extension, {L"tif", L"jpg", L"png", L"psd"}))
        return WriteImage(path, extension, output);
    // FormatName doubles as the test for the remaining formats; when it returns null, the error is
    // reported without a file being created.
    if (const wchar_t *name = FormatName(extension))
        return WriteBytes(path, Utf8(Summary(name, output, L"\r\n")));
    return kxFileUnsupportedExtension;
}

} // namespace krdx
