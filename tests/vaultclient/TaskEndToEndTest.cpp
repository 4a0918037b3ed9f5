// Tasks end to end through the client's windows, as an administrator sets them up and a user
// launches them, run as the task host runs them against the stand-in CAD application: a print
// task through its four pages and the print dialog, printing to a file printer of the prefix; a
// convert task through its four pages and its launch page.
#include "AddInList.h"
#include "DemoTasks.h"
#include "TaskWindowsFixture.h"
#include "ConversionSettingsResource.h"
#include "OutputFileDetailsResource.h"
#include "PagesResource.h"
#include "SetupPagesResource.h"
#include "print_resource.h"
#include "ui_driver.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <tuple>

namespace {

constexpr wchar_t kOfficePrinter[] = L"Kadrix Office File Printer";
constexpr char kPart[] = "KRDX document 1\ntype part\nconfiguration \"Default\"\n";
constexpr char kDrawing[] = "KRDX document 1\ntype drawing\nsheet \"Front\" A3\nsheet \"Side\" A3\n";

// The CAD application prints into the folder its settings name: this test's own while it lives.
class PrintFolder
{
public:
    explicit PrintFolder(const std::wstring &folder)
    {
        CreateDirectoryW(folder.c_str(), nullptr);
        mKey = L"Software\\Kadrix\\Kadrix " + std::to_wstring(ApplicationYear()) + L"\\General";
        wchar_t old[MAX_PATH];
        DWORD size = sizeof old;
        mHadValue = RegGetValueW(HKEY_CURRENT_USER, mKey.c_str(), kValue, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS;
        if (mHadValue)
            mOld = old;
        EXPECT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, mKey.c_str(), kValue, REG_SZ, folder.c_str(),
                                                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))));
    }
    ~PrintFolder()
    {
        if (mHadValue)
            RegSetKeyValueW(HKEY_CURRENT_USER, mKey.c_str(), kValue, REG_SZ, mOld.c_str(),
                            static_cast<DWORD>((mOld.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, mKey.c_str(), kValue);
    }

private:
    static constexpr const wchar_t *kValue = L"Print Folder";

    // The year of the application beside the program: its major version counts from 1992.
    static int ApplicationYear()
    {
        std::wstring program = ProgramFolder() + L"KRDX.EXE";
        DWORD handle = 0, size = GetFileVersionInfoSizeW(program.c_str(), &handle);
        std::vector<BYTE> data(size ? size : 1);
        VS_FIXEDFILEINFO *info = nullptr;
        UINT length = 0;
        if (!size || !GetFileVersionInfoW(program.c_str(), 0, size, data.data())
            || !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&info), &length))
            return 0;
        return HIWORD(info->dwFileVersionMS) + 1992;
    }

    std::wstring mKey, mOld;
    bool mHadValue = false;
};

// The combo entry of that text, chosen as a person chooses it.
void ChooseEntry(const DialogScript &page, int id, const wchar_t *text)
{
    int entry = static_cast<int>(SendMessageW(page.Item(id), CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(text)));
    ASSERT_NE(CB_ERR, entry) << std::string(text, text + wcslen(text));
    page.SelectCombo(id, entry);
}

// The row of a combo whose item data is that value, chosen as a person chooses it.
void ChooseData(const DialogScript &page, int id, LRESULT data)
{
    int count = static_cast<int>(SendMessageW(page.Item(id), CB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        if (SendMessageW(page.Item(id), CB_GETITEMDATA, row, 0) == data) {
            page.SelectCombo(id, row);
            return;
        }
    ADD_FAILURE() << "no row of " << id << " holds " << data;
}

// The row of an extended combo with that text.
int RowOf(const DialogScript &page, int id, const wchar_t *text)
{
    int count = static_cast<int>(SendMessageW(page.Item(id), CB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        wchar_t rowText[128] = L"";
        COMBOBOXEXITEMW item = {CBEIF_TEXT, row, rowText, 128};
        SendMessageW(page.Item(id), CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (wcscmp(rowText, text) == 0)
            return row;
    }
    ADD_FAILURE() << "no row of " << id << " reads " << std::string(text, text + wcslen(text));
    return -1;
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class TaskEndToEndTest : public TaskWindowsTest
{
protected:
    // Two parts and a drawing that references them, in the application's format.
    void AddHousing()
    {
        CComPtr<IZemFile> housing = AddFile(L"Parts\\housing.kdxprt", kPart);
        CComPtr<IZemFile> cover = AddFile(L"Parts\\cover.kdxprt", kPart);
        AddReferencing(L"Drawings\\housing.kdxdrw", kDrawing, {housing, cover});
    }

    // The task's one menu command: id, text, flags and status-bar text.
    std::tuple<long, std::wstring, long, std::wstring> MenuCommand(IZemTaskSetup *setup)
    {
        SAFEARRAY *commands = nullptr;
        EXPECT_EQ(S_OK, setup->ReadMenuCommands(&commands));
        TaskMenuCommandRecord *records = nullptr;
        if (!commands || FAILED(SafeArrayAccessData(commands, reinterpret_cast<void **>(&records))))
            return {};
        EXPECT_EQ(1u, commands->rgsabound[0].cElements);
        std::tuple<long, std::wstring, long, std::wstring> command{records[0].mlCmdID, records[0].mbsMenuText,
                                                                    records[0].mlFlags, records[0].mbsStatusText};
        SafeArrayUnaccessData(commands);
        SafeArrayDestroy(commands);
        return command;
    }

    // The paths of an instance's selection list, in its order.
    std::vector<std::wstring> Selection(IZemTaskInstance *instance)
    {
        std::wstring list = Value(instance, L"__selection_list").bstrVal;
        std::vector<std::wstring> paths;
        for (size_t open = list.find(L"<path>"); open != std::wstring::npos; open = list.find(L"<path>", open + 1))
            paths.push_back(list.substr(open + 6, list.find(L"</path>", open) - open - 6));
        return paths;
    }
};

} // namespace

TEST_F(TaskEndToEndTest, APrintTaskSetUpAndLaunchedThroughItsWindowsPrintsTheDrawingAndItsPartsToAFilePrinter)
{
    AddHousing();
    CComPtr<IZemTaskSetup> setup = NewTask(L"Print", {{L"__type", CComVariant(2L, VT_I4)}});
    auto client = Client();

    // The administrator fills in the four pages and keeps the print macro offered on the files
    // page's advanced scripting options.
    UiDriver ui;
    ui.OnDialog([](DialogScript &d) { d.Click(IDOK); });
    ASSERT_EQ(S_OK, client->SetUpTask(L"Print", [](TaskPagesWindow &window) {
        DialogScript menu(window.Page(L"Menu Command"));
        menu.Check(IDC_MENU_DISPLAY);
        menu.SetText(IDC_MENU_MENU_TEXT, L"Print with parts");
        window.ShowPage(L"Printer");
        DialogScript printer(window.Page(L"Printer"));
        printer.ChooseRadio(IDC_FIXED_PRINTER);
        ChooseEntry(printer, IDC_PRINTER_NAME, kOfficePrinter);
        window.ShowPage(L"Paper Size, Scale and Orientation");
        DialogScript paper(window.Page(L"Paper Size, Scale and Orientation"));
        paper.Check(IDC_USE_DRAWING_INFO, false);
        ChooseEntry(paper, IDC_PAPER_SIZE, L"A3");
        paper.ChooseRadio(IDC_LANDSCAPE);
        paper.ChooseRadio(IDC_SCALE_TO_FIT);
        window.ShowPage(L"Margins");
        DialogScript margins(window.Page(L"Margins"));
        margins.ChooseRadio(IDC_FIXED_MARGINS);
        for (int id : {IDC_MARGIN_TOP, IDC_MARGIN_BOTTOM, IDC_MARGIN_LEFT, IDC_MARGIN_RIGHT})
            margins.SetText(id, L"10");
        margins.ChooseRadio(IDC_FIXED_HEADER);
        margins.SetText(IDC_HEADER_CENTER, L"Housing");
        window.ShowPage(L"Files");
        DialogScript files(window.Page(L"Files"));
        files.Check(IDC_SHOW_PRINT_DIALOG);
        files.ChooseRadio(IDC_AUTOSELECT_PARTS);
        files.SetText(IDC_LOG_FOLDER, L"Logs");
        files.Click(IDC_ADVANCED_SCRIPTING);
        return std::wstring(L"OK");
    }));
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(CComVariant(TaskTemplate(210).c_str()), Value(setup, L"__script"));
    EXPECT_EQ(CComVariant(0L, VT_I4), Value(setup, L"__printer_prseltype"));
    EXPECT_EQ(CComVariant(kOfficePrinter), Value(setup, L"__printer_prname"));
    EXPECT_EQ(CComVariant(9L, VT_I4), Value(setup, L"__printer_defpapsize"));
    EXPECT_EQ(CComVariant(1L, VT_I4), Value(setup, L"__printer_deforientation"));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(setup, L"__printer_margintype"));
    EXPECT_EQ(CComVariant(10.0f), Value(setup, L"__printer_margintop"));
    EXPECT_EQ(CComVariant(L"Housing"), Value(setup, L"__printer_headercenter"));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(setup, L"__printer_autoselectrefstype"));
    EXPECT_EQ(CComVariant(L"Logs"), Value(setup, L"ErrorLogPath"));

    // The user launches it on the drawing: the print dialog lists it with its parts, checked by
    // the set-up's choice, and prints two copies.
    std::wstring drawingPath = mRoot + L"\\Drawings\\housing.kdxdrw";
    ui.OnDialog([&](DialogScript &d) {
        EXPECT_EQ(L"Print", d.Caption());
        wchar_t owner[64] = L"";
        GetWindowTextW(GetWindow(d.Window(), GW_OWNER), owner, 64);
        EXPECT_STREQ(L"Launch - Print", owner);
        EXPECT_EQ(kOfficePrinter, d.ComboText(IDC_PRINTER_COMBO, d.ComboSelection(IDC_PRINTER_COMBO)));
        EXPECT_EQ(L"A3", d.ComboText(IDC_PAPER_COMBO, d.ComboSelection(IDC_PAPER_COMBO)));
        EXPECT_TRUE(d.IsChecked(IDC_LANDSCAPE));
        EXPECT_EQ(L"Total: 3", d.Text(IDC_TOTAL));
        d.SetText(IDC_COPIES, L"2");
        EXPECT_EQ(L"Total: 6", d.Text(IDC_TOTAL));
        d.Click(IDOK);
    });
    std::wstring id;
    ASSERT_EQ(S_OK, client->LaunchTask(L"Print", {drawingPath}, id));
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(L"Task \"Print\" launched: instance " + id, mLines.back());
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LookUpTaskInstance(CComBSTR(id.c_str()), &instance));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(instance, L"__printer_copycount"));
    EXPECT_EQ((std::vector<std::wstring>{drawingPath, mRoot + L"\\Parts\\housing.kdxprt", mRoot + L"\\Parts\\cover.kdxprt"}),
              Selection(instance));

    // The task host runs it: each file is printed twice into the application's print folder (the
    // pages' texts are drawn in the prefix's fonts, which differ between machines: not compared).
    std::wstring prints = mRoot + L"\\Prints";
    PrintFolder folder(prints);
    ASSERT_EQ(S_OK, client->RunTask(id));
    EXPECT_EQ(L"Instance " + id + L": status 7, result 0x00000000", mLines.back());
    const struct
    {
        const wchar_t *file;
        size_t pages;
    } printed[] = {{L"housing.kdxdrw.prn", 4}, {L"housing.kdxprt.prn", 2}, {L"cover.kdxprt.prn", 2}};
    for (const auto &expected : printed) {
        SCOPED_TRACE(std::string(expected.file, expected.file + wcslen(expected.file)));
        std::string postscript = ReadLocal(prints + L"\\" + expected.file);
        EXPECT_EQ("%!PS", postscript.substr(0, 4));
        // The paper and the orientation of the set-up, as the printer's driver wrote them.
        EXPECT_NE(std::string::npos, postscript.find("\n%cupsJobTicket: media=A3\n"));
        EXPECT_NE(std::string::npos, postscript.find("\n%%Orientation: Landscape\n"));
        EXPECT_NE(std::string::npos, postscript.find("\n%%Pages: " + std::to_string(expected.pages) + "\n"));
        EXPECT_EQ(expected.pages, Count(postscript, "%%Page: "));
    }
}

// A print task launched on a folder: the print dialog lists the folder's drawing checked and its
// parts from another folder unchecked (no references chosen), and the run prints the drawing.
TEST_F(TaskEndToEndTest, APrintTaskLaunchedOnAFolderListsAndPrintsTheFolderFiles)
{
    AddHousing();
    NewTask(L"Print", {{L"__type", CComVariant(2L, VT_I4)},
                       {L"__script", CComVariant(TaskTemplate(210).c_str())},
                       {L"__printer_prseltype", CComVariant(0L, VT_I4)},
                       {L"__printer_prname", CComVariant(kOfficePrinter)},
                       {L"__printer_autoselectrefstype", CComVariant(0L, VT_I4)}});
    auto client = Client();
    UiDriver ui;
    ui.OnDialog([](DialogScript &d) {
        EXPECT_EQ(L"Total: 1", d.Text(IDC_TOTAL));
        d.Click(IDOK);
    });
    std::wstring id;
    ASSERT_EQ(S_OK, client->LaunchTask(L"Print", {mRoot + L"\\Drawings"}, id));
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_TRUE(ui.MessageBoxes().empty());
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LookUpTaskInstance(CComBSTR(id.c_str()), &instance));
    EXPECT_EQ(std::vector<std::wstring>{mRoot + L"\\Drawings\\housing.kdxdrw"}, Selection(instance));

    std::wstring prints = mRoot + L"\\Prints";
    PrintFolder folder(prints);
    ASSERT_EQ(S_OK, client->RunTask(id));
    EXPECT_EQ(L"Instance " + id + L": status 7, result 0x00000000", mLines.back());
    std::string postscript = ReadLocal(prints + L"\\housing.kdxdrw.prn");
    EXPECT_EQ("%!PS", postscript.substr(0, 4));
    EXPECT_EQ(2u, Count(postscript, "%%Page: "));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((prints + L"\\housing.kdxprt.prn").c_str()));
}

TEST_F(TaskEndToEndTest, AConvertTaskSetUpAndLaunchedThroughItsWindowsHoldsWhatThePagesShowedAndRuns)
{
    long number = 0, title = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Number"), 1, 0, &number));
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Title"), 1, 0, &title));
    AddHousing();
    CComPtr<IZemTaskSetup> setup = NewTask(L"Convert", {{L"__type", CComVariant(1L, VT_I4)}});
    auto client = Client();

    // The administrator: PDF without colour (through its options dialog), the referenced versions
    // as built, a title on the outputs' cards, an output pattern with a card variable, the
    // convert macro kept as offered, and a menu command.
    UiDriver ui;
    ui.OnDialog([](DialogScript &d) {
        DialogScript options(FindWindowExW(d.Window(), nullptr, MAKEINTATOM(32770), nullptr));
        EXPECT_TRUE(options.IsChecked(IDC_PDF_IN_COLOR));
        options.Check(IDC_PDF_IN_COLOR, false);
        d.Click(IDOK);
    });
    ui.OnDialog([](DialogScript &d) { d.Click(IDOK); });
    const std::wstring pattern = L"<VaultPath>\\PDF\\<Filename>_%Number%";
    ASSERT_EQ(S_OK, client->SetUpTask(L"Convert", [&](TaskPagesWindow &window) {
        EXPECT_EQ((std::vector<std::wstring>{L"Menu Command", L"Conversion Settings", L"File Card", L"Output File Details"}),
                  window.Captions());
        DialogScript menu(window.Page(L"Menu Command"));
        menu.Check(IDC_MENU_DISPLAY);
        menu.SetText(IDC_MENU_MENU_TEXT, L"Convert to PDF");
        menu.SetText(IDC_MENU_STATUS_TEXT, L"PDF files of the selection");
        window.ShowPage(L"Conversion Settings");
        DialogScript settings(window.Page(L"Conversion Settings"));
        ChooseData(settings, IDC_CONV_FORMAT, 5);
        EXPECT_TRUE(settings.IsEnabled(IDC_CONV_OPTIONS));
        settings.Click(IDC_CONV_OPTIONS);
        settings.ChooseRadio(IDC_CONV_AS_BUILT);
        settings.Check(IDC_CONV_SOURCE_ALLOW, false);
        window.ShowPage(L"File Card");
        DialogScript card(window.Page(L"File Card"));
        card.Click(IDC_CARD_ADD);
        card.SelectCombo(IDC_CARD_DESTINATION, RowOf(card, IDC_CARD_DESTINATION, L"Title"));
        card.SelectCombo(IDC_CARD_SOURCE, RowOf(card, IDC_CARD_SOURCE, L"Free Text"));
        card.SetText(IDC_CARD_FREE_TEXT, L"Released");
        window.ShowPage(L"Output File Details");
        DialogScript output(window.Page(L"Output File Details"));
        output.SetText(IDC_OUT_PRIMARY, pattern);
        output.Check(IDC_OUT_REF_TO_SOURCE);
        output.Check(IDC_OUT_PROMPT);
        output.SetText(IDC_OUT_LOG_FOLDER, L"Logs");
        output.Click(IDC_OUT_ADVANCED_SCRIPTING);
        return std::wstring(L"OK");
    }));
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(CComVariant(5L, VT_I4), Value(setup, L"FileFormat"));
    EXPECT_EQ(CComVariant(false), Value(setup, L"PdfInColor"));
    EXPECT_EQ(CComVariant(1L, VT_I4), Value(setup, L"SourceRefs"));
    EXPECT_EQ(CComVariant(L"Title;8;Released\n"), Value(setup, L"FileCardData"));
    EXPECT_EQ(CComVariant(pattern.c_str()), Value(setup, L"OutputPath"));
    EXPECT_EQ(CComVariant(L"Number"), Value(setup, L"UsedVariables"));
    EXPECT_EQ(CComVariant(true), Value(setup, L"RefToSource"));
    EXPECT_EQ(CComVariant(true), Value(setup, L"PromptOutput"));
    EXPECT_EQ(CComVariant(L"Logs"), Value(setup, L"ErrorLogPath"));
    EXPECT_EQ(CComVariant(TaskTemplate(209).c_str()), Value(setup, L"__script"));
    EXPECT_EQ(std::make_tuple(1L, std::wstring(L"Convert to PDF"), 0x4001L, std::wstring(L"PDF files of the selection")),
              MenuCommand(setup));

    // The user launches it on two parts and a drawing: the launch page offers the output path,
    // which the user changes; its OK stores the page into the instance.
    std::vector<std::wstring> files = {mRoot + L"\\Parts\\housing.kdxprt", mRoot + L"\\Parts\\cover.kdxprt",
                                       mRoot + L"\\Drawings\\housing.kdxdrw"};
    const std::wstring launched = L"<VaultPath>\\Launched\\<Filename>_<Configuration>";
    std::wstring id;
    ASSERT_EQ(S_OK, client->LaunchTask(L"Convert", files, id, [&](TaskPagesWindow &window) {
        EXPECT_EQ(std::vector<std::wstring>{L"Conversion Settings"}, window.Captions());
        DialogScript page(window.Page(L"Conversion Settings"));
        EXPECT_EQ(window.Window(), GetParent(page.Window()));
        EXPECT_EQ(pattern, page.Text(IDC_CONV_PATH));
        ShowWindow(window.Window(), SW_SHOWNOACTIVATE);
        EXPECT_TRUE(page.IsVisible(IDC_CONV_PATH));
        EXPECT_FALSE(page.IsVisible(IDC_CONV_FORMAT));
        EXPECT_FALSE(page.IsVisible(IDC_CONV_AS_BUILT));
        page.SetText(IDC_CONV_PATH, launched);
        return std::wstring(L"OK");
    }));
    EXPECT_TRUE(Said(L"Launch page: Conversion Settings"));
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LookUpTaskInstance(CComBSTR(id.c_str()), &instance));
    EXPECT_EQ(files, Selection(instance));
    EXPECT_EQ(CComVariant(5L, VT_I4), Value(instance, L"FileFormat"));
    EXPECT_EQ(CComVariant(1L, VT_I4), Value(instance, L"SourceRefs"));
    EXPECT_EQ(CComVariant(false), Value(instance, L"PdfInColor"));
    EXPECT_EQ(CComVariant(L"Title;8;Released\n"), Value(instance, L"FileCardData"));
    EXPECT_EQ(CComVariant(launched.c_str()), Value(instance, L"OutputPath"));
    // The variables the paths use are found afresh: the launch's path uses none.
    EXPECT_EQ(CComVariant(L""), Value(instance, L"UsedVariables"));
    // The set-up keeps its own path.
    EXPECT_EQ(CComVariant(pattern.c_str()), Value(setup, L"OutputPath"));

    // The task host converts the three files into the path the user chose, the drawing one file
    // per sheet; the outputs' cards get the title the file card page mapped.
    ASSERT_EQ(S_OK, client->RunTask(id));
    EXPECT_EQ(L"Instance " + id + L": status 7, result 0x00000000", mLines.back());
    for (const wchar_t *output : {L"housing_Default.pdf", L"cover_Default.pdf", L"housing_Front.pdf", L"housing_Side.pdf"}) {
        SCOPED_TRACE(std::string(output, output + wcslen(output)));
        CComPtr<IZemFile> file;
        ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\Launched\\" + output).c_str()), nullptr, &file));
        CComPtr<IDispatch> reader;
        ASSERT_EQ(S_OK, file->OpenCardReader(nullptr, &reader));
        CComVariant text;
        VARIANT_BOOL found = VARIANT_FALSE;
        EXPECT_EQ(S_OK, CComQIPtr<IZemCardReader2>(reader)->ReadCardValueText(CComBSTR(L"Title"), CComBSTR(L"@"), 0, &text, &found));
        EXPECT_EQ(CComVariant(L"Released"), text);
    }

    // A launch whose page is left with Cancel is dropped: its instance keeps the set-up's path.
    std::wstring droppedId;
    EXPECT_EQ(E_ABORT, client->LaunchTask(L"Convert", files, droppedId, [&](TaskPagesWindow &window) {
        DialogScript(window.Page(L"Conversion Settings")).SetText(IDC_CONV_PATH, launched);
        return std::wstring(L"Cancel");
    }));
    CComPtr<IZemTaskInstance> dropped;
    ASSERT_EQ(S_OK, mVault->LookUpTaskInstance(CComBSTR(droppedId.c_str()), &dropped));
    EXPECT_EQ(CComVariant(pattern.c_str()), Value(dropped, L"OutputPath"));
    long status = 0;
    EXPECT_EQ(S_OK, dropped->ReadInstanceStatus(&status));
    EXPECT_EQ(ZemTask_CancelRequested, status);
}
