// Documents of the stand-in application driven from another process: opening, the events that a
// save fires before and after writing, the files of every output format, the objects the driver
// walks, printing to a file printer.
#include <gtest/gtest.h>

#include "KrdxProcess.h"

namespace {

// The tests lean on its contents: "Default" is the configuration active after opening, "Long" is
// switched to, and the two flat patterns give two output files.
const char kPart[] =
    "KRDX document 1\r\n"
    "type part\r\n"
    "configuration \"Default\"\r\n"
    "configuration \"Long\"\r\n"
    "flatpattern \"Flat1\"\r\n"
    "flatpattern \"Flat2\"\r\n";

// The two view lines give two model views for the print test, and "Sheet1" holds the item D1 whose
// text is read as 12.5 and then changed.
const char kDrawing[] =
    "KRDX document 1\r\n"
    "type drawing\r\n"
    "view \"Front window\"\r\n"
    "view \"Top window\"\r\n"
    "sheet \"Sheet1\" A3\r\n"
    "sheet \"Sheet2\" A4\r\n"
    "drawingview \"Sheet1\" \"Front\"\r\n"
    "item \"Sheet1\" \"Front\" \"D1\" \"12.5\"\r\n"
    "item \"Sheet1\" \"Front\" \"D2\" \"D2\"\r\n";

// Takes over the BSTR and frees it, so the argument must not be used or freed afterwards.
std::wstring Text(BSTR text)
{
    std::wstring result = text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return result;
}

// Cuts each character down to one byte, which is right only for ASCII text such as these file
// names and paths.
std::string Narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

// Runs the application in its own process and records the events it sends back. Smart pointers
// local to a test are released before TearDown ends that process.
class KrdxDocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        process.reset(new KrdxProcess(L"/B"));
        ASSERT_EQ(S_OK, process->Attach(&app));
        // Listening starts before any document is opened, so that the events of the opening itself
        // are recorded.
        ASSERT_EQ(S_OK, appEvents.Advise(app, DIID_DKrdxEvents));
    }
    void TearDown() override
    {
        // Both sinks are disconnected while the objects they listen to still exist; the document
        // goes next and the application last.
        documentEvents.Unadvise();
        appEvents.Unadvise();
        if (doc != nullptr)
            doc->Release();
        EndApplication(app, process);
    }
    // Opens a document and advises the recording sink on its event interface.
    void Open(const std::wstring &path, REFIID events)
    {
        IKrdxOpenRequest *request = nullptr;
        ASSERT_EQ(S_OK, app->GetOpenDocRequest(_bstr_t(path.c_str()), &request));
        ASSERT_EQ(S_OK, app->OpenDoc7(request, &doc));
        // Starts at -1, so the check for 0 also proves that the request reported a result.
        long error = -1;
        request->get_Error(&error);
        request->Release();
        ASSERT_EQ(0, error);
        ASSERT_NE(nullptr, doc);
        // The document can be advised only once it exists, so the events of its opening show up in
        // appEvents alone.
        ASSERT_EQ(S_OK, documentEvents.Advise(doc, events));
    }
    // Returns whether the document reports success, and hands out its error code on request. The
    // call itself must return S_OK even when the save fails.
    bool Save(const std::wstring &path, long *error = nullptr)
    {
        VARIANT errors, warnings;
        V_VT(&errors) = VT_I4;
        V_I4(&errors) = -1;
        V_VT(&warnings) = VT_I4;
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(S_OK, doc->SaveAs(_bstr_t(path.c_str()), 0, &errors, &warnings, &ok));
        if (error != nullptr)
            *error = V_I4(&errors);
        return ok == VARIANT_TRUE;
    }

    TempFolder folder;
    std::unique_ptr<KrdxProcess> process;
    IKrdx *app = nullptr;
    IKrdxDocument *doc = nullptr;
    RecordingSink appEvents, documentEvents;
};

TEST_F(KrdxDocumentTest, OpeningFiresTheApplicationEventsAndListsTheDocument)
{
    const std::wstring part = folder.Write(L"bracket.kdxprt", kPart);
    Open(part, DIID_DPartDocEvents);
    // The recorded form is the event's dispatch id, a colon and its arguments; opening must fire
    // 22, 12 and 7 in this order.
    EXPECT_EQ((std::vector<std::wstring>{L"22:" + part, L"12:" + part, L"7:" + part}), appEvents.events);
    IKrdxDocument *first = nullptr, *next = nullptr;
    ASSERT_EQ(S_OK, app->AppFirstDocument(&first));
    long type = 0;
    EXPECT_EQ(S_OK, first->DocType(&type));
    EXPECT_EQ(kxDocPart, type);
    // No second document is open, so the walk ends with a null pointer and S_OK.
    EXPECT_EQ(S_OK, first->DocNext(&next));
    EXPECT_EQ(nullptr, next);
    first->Release();

    // The document is closed by its bare file name, while the event it fires carries the full
    // path.
    ASSERT_EQ(S_OK, app->QuitDoc(_bstr_t(L"bracket.kdxprt")));
    EXPECT_EQ(std::vector<std::wstring>{L"2:" + part}, documentEvents.events);
    ASSERT_EQ(S_OK, app->AppFirstDocument(&first));
    EXPECT_EQ(nullptr, first);
}

// Opening a bad file is not a failed call: OpenDoc7 returns S_OK with a null document, and the
// reason is in the request.
TEST_F(KrdxDocumentTest, FilesThatCannotBeOpenedReportWhy)
{
    const struct {
        const wchar_t *name;
        const char *content;
        long error;
    } cases[] = {
        {L"missing.kdxprt", nullptr, kxFileNotFound},
        {L"future.kdxprt", "KRDX document 2\r\ntype part\r\n", kxFileFutureVersion},
        {L"broken.kdxprt", "KRDX document 1\r\ntype part\r\nsheet\r\n", kxFileInvalidFormat},
        {L"other.kdxprt", "not a document\r\n", kxFileInvalidFormat},
        {L"mismatch.kdxasm", kPart, kxFileInvalidFormat},
        {L"notes.txt", "text", kxFileUnsupportedExtension},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        // A case without content names a file that is never written. The mismatch case is a valid
        // part under the extension of another document type.
        std::wstring path = c.content != nullptr ? folder.Write(c.name, c.content) : folder.File(c.name);
        IKrdxOpenRequest *request = nullptr;
        ASSERT_EQ(S_OK, app->GetOpenDocRequest(_bstr_t(path.c_str()), &request));
        // Starts as a non-null dummy, so the check shows that the call clears it.
        IKrdxDocument *opened = reinterpret_cast<IKrdxDocument *>(1);
        EXPECT_EQ(S_OK, app->OpenDoc7(request, &opened));
        EXPECT_EQ(nullptr, opened);
        long error = 0;
        request->get_Error(&error);
        EXPECT_EQ(c.error, error);
        request->Release();
    }
    // None of the failed openings may announce a document.
    EXPECT_TRUE(appEvents.events.empty());
}

TEST_F(KrdxDocumentTest, EverySaveFiresItsEventsBeforeAndAfterWriting)
{
    Open(folder.Write(L"bracket.kdxprt", kPart), DIID_DPartDocEvents);
    // The upper-case extension of out.DXF must be treated like a lower-case one.
    const struct {
        const wchar_t *name;
        std::vector<int> before;  // dispatch ids fired before writing
    } cases[] = {
        {L"copy.kdxprt", {7}},
        {L"out.pdf", {76}},
        {L"out.DXF", {76, 26}},
        {L"out.dwg", {76, 26}},
        {L"out.step", {76}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        // Drops the events of the previous pass, so that each list starts with this save.
        documentEvents.events.clear();
        const std::wstring path = folder.File(c.name);
        ASSERT_TRUE(Save(path));
        std::vector<std::wstring> expected;
        for (int id : c.before)
            expected.push_back(std::to_wstring(id) + L":" + path);
        // Event 8 follows the writing and adds an error code, 0 here. For out.dwg the full list is
        // 76, 26 and 8, each with the path.
        expected.push_back(L"8:" + path + L",0");
        EXPECT_EQ(expected, documentEvents.events);
    }
}

TEST_F(KrdxDocumentTest, OutputsAreRealFilesThatNameTheirSourceAndOptions)
{
    const std::wstring part = folder.Write(L"bracket.kdxprt", kPart);
    Open(part, DIID_DPartDocEvents);
    VARIANT_BOOL shown = VARIANT_FALSE;
    // Makes "Long" the active configuration, which several of the outputs below must name.
    ASSERT_EQ(S_OK, doc->ShowConfiguration(_bstr_t(L"Long"), &shown));
    ASSERT_EQ(VARIANT_TRUE, shown);
    ASSERT_EQ(S_OK, app->SetExportOption(_bstr_t(L"PdfInColor"), _variant_t(true)));
    ASSERT_EQ(S_OK, app->SetExportOption(_bstr_t(L"StlQuality"), _variant_t(2L)));
    // An empty contains passes for any file, as find("") returns 0; those formats are checked by
    // their first bytes alone. The PSD signature is built with an explicit length of 6 because it
    // holds a null byte, where a plain literal would end.
    const struct {
        const wchar_t *name;
        std::string start;     // the file's first bytes
        std::string contains;  // text it holds
    } cases[] = {
        {L"out.pdf", "%PDF-1.4", "(Option: PdfInColor=True) '"},
        {L"out.png", "\x89PNG", ""},
        {L"out.jpg", "\xFF\xD8\xFF", ""},
        {L"out.tif", "II*", ""},
        {L"out.psd", std::string("8BPS\0\1", 6), ""},
        {L"out.dxf", "999\n", "0\nSECTION\n2\nENTITIES\n"},
        {L"out.dwg", "999\n", "\n1\nLong\n"},
        {L"out.stl", "Kadrix STL output\r\n", "Option: StlQuality=2\r\n"},
        {L"out.x_t", "Kadrix Parasolid output\r\n", "Configuration: Long\r\n"},
        {L"out.igs", "Kadrix IGES output\r\n", "Source: " + Narrow(part) + "\r\n"},
        {L"out.pvprt", "Kadrix Pictova output", ""},
        {L"out.kdxprt", "KRDX document 1\r\ntype part\r\n", "configuration \"Long\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::wstring path = folder.File(c.name);
        ASSERT_TRUE(Save(path));
        const std::string bytes = ReadFileBytes(path);
        EXPECT_EQ(c.start, bytes.substr(0, c.start.size()));
        EXPECT_NE(std::string::npos, bytes.find(c.contains));
    }
    // The last 6 bytes are the end-of-file mark, so the PDF was written to its end.
    EXPECT_EQ("%%EOF\n", ReadFileBytes(folder.File(L"out.pdf")).substr(ReadFileBytes(folder.File(L"out.pdf")).size() - 6));
    // The STL options do not reach the PDF.
    EXPECT_EQ(std::string::npos, ReadFileBytes(folder.File(L"out.pdf")).find("StlQuality"));

    long error = 0;
    EXPECT_FALSE(Save(folder.File(L"out.xyz"), &error));
    EXPECT_EQ(kxFileUnsupportedExtension, error);
    // A missing target folder is reported with the same code as a missing file.
    EXPECT_FALSE(Save(folder.File(L"no such folder\\out.pdf"), &error));
    EXPECT_EQ(kxFileNotFound, error);
}

TEST_F(KrdxDocumentTest, FlatPatternsAreWrittenBesideTheAnnouncedPath)
{
    Open(folder.Write(L"bracket.kdxprt", kPart), DIID_DPartDocEvents);
    const std::wstring announced = folder.File(L"bracket.dxf");
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(S_OK, doc->ExportFlatPatterns(_bstr_t(announced.c_str()), 0, &ok));
    EXPECT_EQ(VARIANT_TRUE, ok);
    const std::wstring flat1 = folder.File(L"Flat1 - bracket.dxf"), flat2 = folder.File(L"Flat2 - bracket.dxf");
    // Event 26 fires once with the announced path; event 8 then fires for each file really
    // written, named after its flat pattern.
    EXPECT_EQ((std::vector<std::wstring>{L"26:" + announced, L"8:" + flat1 + L",0", L"8:" + flat2 + L",0"}),
              documentEvents.events);
    // The announced path itself must not exist afterwards.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(announced.c_str()));
    EXPECT_EQ("999\n", ReadFileBytes(flat2).substr(0, 4));

    // The driver's walk to the item names: feature manager, flat-pattern folder, features.
    IKrdxModelDocPtr model(doc);
    ASSERT_TRUE(model);
    IKrdxFeatureManagerPtr features;
    ASSERT_EQ(S_OK, model->ModelFeatureManager(&features));
    IKrdxFlatPatternFolderPtr patterns;
    ASSERT_EQ(S_OK, features->FlatPatternFolder(&patterns));
    _variant_t list;
    ASSERT_EQ(S_OK, patterns->FolderFeatures(&list));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, V_VT(&list));
    std::vector<std::wstring> names;
    VARIANT *elements = nullptr;
    // The elements are read in place, so the array stays locked until the matching
    // SafeArrayUnaccessData; list can only be freed after that.
    SafeArrayAccessData(V_ARRAY(&list), reinterpret_cast<void **>(&elements));
    for (ULONG i = 0; i < V_ARRAY(&list)->rgsabound[0].cElements; ++i) {
        // Asks the element for the feature interface and holds a reference of its own, while the
        // array keeps the element's.
        IKrdxFeaturePtr feature(V_DISPATCH(&elements[i]));
        BSTR name = nullptr;
        feature->FeatureName(&name);
        names.push_back(Text(name));
    }
    SafeArrayUnaccessData(V_ARRAY(&list));
    EXPECT_EQ((std::vector<std::wstring>{L"Flat1", L"Flat2"}), names);

    // And to the configuration's name: configuration manager, active configuration.
    IKrdxConfigurationManagerPtr configurations;
    ASSERT_EQ(S_OK, model->ModelConfigurationManager(&configurations));
    IKrdxConfigurationPtr active;
    ASSERT_EQ(S_OK, configurations->ActiveConfiguration(&active));
    BSTR name = nullptr;
    active->ConfigurationName(&name);
    EXPECT_EQ(L"Default", Text(name));
}

TEST_F(KrdxDocumentTest, ADrawingShowsItsSheetViewsAndItems)
{
    const std::wstring drawing = folder.Write(L"gearbox.kdxdrw", kDrawing);
    Open(drawing, DIID_DDrawingDocEvents);
    IKrdxDrawingPtr sheets(doc);
    ASSERT_TRUE(sheets);
    IDispatch *sheetObject = nullptr;
    ASSERT_EQ(S_OK, sheets->DrawingSheet(&sheetObject));
    IKrdxSheetPtr sheet(sheetObject);
    // sheet has taken its own reference, so the one returned by DrawingSheet is given back here.
    sheetObject->Release();
    BSTR name = nullptr;
    sheet->SheetName(&name);
    EXPECT_EQ(L"Sheet1", Text(name));

    // The result is nested: an array of lists, each of them an array of views. Index 0 at both
    // levels leads to the first view of the first sheet.
    _variant_t lists;
    ASSERT_EQ(S_OK, sheets->DrawingViewLists(&lists));
    long first = 0;
    VARIANT firstList;
    VariantInit(&firstList);
    // SafeArrayGetElement hands out a copy with its own reference or array, which is why these
    // VARIANTs are cleared by hand further down.
    ASSERT_EQ(S_OK, SafeArrayGetElement(V_ARRAY(&lists), &first, &firstList));
    VARIANT viewObject;
    VariantInit(&viewObject);
    ASSERT_EQ(S_OK, SafeArrayGetElement(V_ARRAY(&firstList), &first, &viewObject));
    IKrdxDrawingViewPtr view(V_DISPATCH(&viewObject));
    _variant_t items;
    ASSERT_EQ(S_OK, view->ViewItems(&items));
    VARIANT itemObject;
    VariantInit(&itemObject);
    ASSERT_EQ(S_OK, SafeArrayGetElement(V_ARRAY(&items), &first, &itemObject));
    IKrdxViewItemPtr item(V_DISPATCH(&itemObject));
    BSTR itemName = nullptr, itemText = nullptr;
    item->ItemName(&itemName);
    item->ItemText(&itemText);
    EXPECT_EQ(L"D1", Text(itemName));
    EXPECT_EQ(L"12.5", Text(itemText));
    // Replaces the text 12.5 with D1, which the saved copy must then contain.
    ASSERT_EQ(S_OK, item->ItemSetText(_bstr_t(L"D1")));
    VariantClear(&itemObject);
    VariantClear(&viewObject);
    VariantClear(&firstList);

    // The changed text is part of what the drawing saves; a drawing's DXF fires 7 and 23.
    const std::wstring copy = folder.File(L"copy.kdxdrw"), dxf = folder.File(L"gearbox.dxf");
    ASSERT_TRUE(Save(copy));
    EXPECT_NE(std::string::npos, ReadFileBytes(copy).find("item \"Sheet1\" \"Front\" \"D1\" \"D1\""));
    // Saving the copy fired events too; they would otherwise stand before those of the DXF.
    documentEvents.events.clear();
    ASSERT_TRUE(Save(dxf));
    EXPECT_EQ((std::vector<std::wstring>{L"7:" + dxf, L"23:" + dxf, L"8:" + dxf + L",0"}), documentEvents.events);
}

TEST_F(KrdxDocumentTest, PrintingADrawingFiresTheViewEventsAndWritesThePrintFile)
{
    Open(folder.Write(L"gearbox.kdxdrw", kDrawing), DIID_DDrawingDocEvents);
    IKrdxModelDocPtr model(doc);
    IKrdxModelViewPtr view;
    ASSERT_EQ(S_OK, model->ModelFirstView(&view));
    RecordingSink viewEvents[2];
    // Walks the views and puts a sink on each. ViewNext writes to a separate pointer because & on
    // the smart pointer releases what it holds, here the view being called.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(view);
        ASSERT_EQ(S_OK, viewEvents[i].Advise(view, DIID_DModelViewEvents));
        IKrdxModelViewPtr next;
        ASSERT_EQ(S_OK, view->ViewNext(&next));
        view = next;
    }
    // The drawing has two views, so nothing may follow the second.
    EXPECT_FALSE(view);

    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(S_OK, doc->SetPrinter(_bstr_t(L"Kadrix File Plotter"), &ok));
    ASSERT_EQ(VARIANT_TRUE, ok);
    ASSERT_EQ(S_OK, doc->PageSetup(8, 2, VARIANT_TRUE, 100));
    const std::wstring printFile = folder.File(L"gearbox.ps");
    ASSERT_EQ(S_OK, doc->PrintOut2(_variant_t(), 1, _bstr_t(L""), _bstr_t(printFile.c_str()), &ok));
    EXPECT_EQ(VARIANT_TRUE, ok);
    // Printing must notify each view once, and the event names the print file.
    for (auto &events : viewEvents) {
        EXPECT_EQ(std::vector<std::wstring>{L"10:" + printFile}, events.events);
        events.Unadvise();
    }
    const std::string postscript = ReadFileBytes(printFile);
    EXPECT_EQ("%!PS", postscript.substr(0, 4));
    // The page count matches the two sheets of kDrawing.
    EXPECT_NE(std::string::npos, postscript.find("%%Pages: 2"));

    // An unknown printer is refused through ok, while the call still returns S_OK.
    ASSERT_EQ(S_OK, doc->SetPrinter(_bstr_t(L"No such printer"), &ok));
    EXPECT_EQ(VARIANT_FALSE, ok);
}

} // namespace
