// Tasks end to end through the client's windows, as an administrator sets them up and a user
// launches them, run as the task host runs them against the stand-in CAD application: a print
// task through its four pages and the print dialog, printing to a file printer of the prefix.
#include "AddInList.h"
#include "DemoTasks.h"
#include "TaskWindowsFixture.h"
#include "print_resource.h"
#include "ui_driver.h"
#include <gtest/gtest.h>

namespace {

constexpr int kMenuDisplay = 419, kMenuText = 416;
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

size_t Count(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class TaskEndToEndTest : public TaskWindowsTest
{
};

} // namespace

TEST_F(TaskEndToEndTest, APrintTaskSetUpAndLaunchedThroughItsWindowsPrintsTheDrawingAndItsPartsToAFilePrinter)
{
    CComPtr<IZemFile> housing = AddFile(L"Parts\\housing.kdxprt", kPart);
    CComPtr<IZemFile> cover = AddFile(L"Parts\\cover.kdxprt", kPart);
    AddReferencing(L"Drawings\\housing.kdxdrw", kDrawing, {housing, cover});
    CComPtr<IZemTaskSetup> setup;
    ASSERT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(L"Print"), VARIANT_TRUE, &setup));
    ASSERT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(2L, VT_I4)));
    auto client = Client();

    // The administrator fills in the four pages and keeps the print macro offered on the files
    // page's advanced scripting options.
    UiDriver ui;
    ui.OnDialog([](DialogScript &d) { d.Click(IDOK); });
    ASSERT_EQ(S_OK, client->SetUpTask(L"Print", [](TaskPagesWindow &window) {
        DialogScript menu(window.Page(L"Menu Command"));
        menu.Check(kMenuDisplay);
        menu.SetText(kMenuText, L"Print with parts");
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
    std::wstring selection = Value(instance, L"__selection_list").bstrVal;
    for (const wchar_t *file : {L"\\Drawings\\housing.kdxdrw<", L"\\Parts\\housing.kdxprt<", L"\\Parts\\cover.kdxprt<"})
        EXPECT_NE(std::wstring::npos, selection.find(file)) << std::string(selection.begin(), selection.end());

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
