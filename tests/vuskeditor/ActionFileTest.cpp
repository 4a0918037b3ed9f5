// Action files and the clipboard: the exact bytes written, what loading and pasting add, and
// what a damaged, foreign or newer file or clipboard text does (nothing, or only what was whole).
#include <fstream>
#include <iterator>

#include "AdminFixture.h"
#include "editor.h"

class ActionFileTest : public AdminTest
{
protected:
    // A file beside the vault; an earlier process of the same id may have left it.
    std::wstring FilePath(const wchar_t *name) const { return mRoot + L"\\..\\" + mName + L"-" + name; }

    static Bytes ReadFile(const std::wstring &path)
    {
        std::ifstream in(path.c_str(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::wstring &path, const Bytes &bytes)
    {
        std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Saves the rows (clicked with the mouse) into the file.
    void Save(std::initializer_list<int> rows, const std::wstring &path)
    {
        DeleteFileW(path.c_str());
        Run([&](DialogScript &d) {
            d.ClickListRows(IDC_ACTIONS, rows);
            ui.OnFileDialog(path);
            d.Click(IDC_ACTION_SAVE);
            d.Click(IDCANCEL);
        });
    }
    void Load(const std::wstring &path, int result = IDOK)
    {
        Run([&](DialogScript &d) {
            ui.OnFileDialog(path);
            d.Click(IDC_ACTION_LOAD);
            d.Click(result);
        });
    }

    static std::wstring ClipboardText()
    {
        std::wstring text;
        UINT format = RegisterClipboardFormatW(L"QuenraVuskActionFormat");
        if (!OpenClipboard(nullptr))
            return L"(no clipboard)";
        if (HANDLE block = GetClipboardData(format)) {
            auto *chars = static_cast<const wchar_t *>(GlobalLock(block));
            text.assign(chars, GlobalSize(block) / sizeof(wchar_t));
            GlobalUnlock(block);
        }
        CloseClipboard();
        return text;
    }
    // Puts exactly these characters (no terminating null unless given) on the clipboard.
    static void SetClipboardText(const std::wstring &text)
    {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() * sizeof(wchar_t) + 2);
        auto *chars = static_cast<wchar_t *>(GlobalLock(block));
        memcpy(chars, text.data(), text.size() * sizeof(wchar_t));
        chars[text.size()] = L'\0';
        GlobalUnlock(block);
        // The block is as long as the text: a reader may not look past it for a null.
        block = GlobalReAlloc(block, text.size() * sizeof(wchar_t), GMEM_MOVEABLE);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        SetClipboardData(RegisterClipboardFormatW(L"QuenraVuskActionFormat"), block);
        CloseClipboard();
    }
};

namespace
{
const Bytes gHeader = Str(L"Quenra Vusk Action");
} // namespace

TEST_F(ActionFileTest, SaveWritesHeaderVersionCountAndTheSelectedRecordsInRowOrder)
{
    Bytes a = Record(L"A", 102, L"first", Count({CmdRec(2, L"L")})), b = Record(L"B", 103), c = Record(L"C", 104);
    Add(a);
    Add(b);
    Add(c);
    Save({2, 0}, FilePath(L"two.acn"));
    EXPECT_EQ(gHeader + I32(3302) + I32(2) + a + c, ReadFile(FilePath(L"two.acn")));

    // Remove leaves Save enabled with no row selected: the file holds no action.
    DeleteFileW(FilePath(L"empty.acn").c_str());
    Run([&](DialogScript &d) {
        d.ClickListRows(IDC_ACTIONS, {1});
        d.Click(IDC_REMOVE);
        ui.OnFileDialog(FilePath(L"empty.acn"));
        d.Click(IDC_ACTION_SAVE);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(gHeader + I32(3302) + I32(0), ReadFile(FilePath(L"empty.acn")));
}

TEST_F(ActionFileTest, LoadAppendsEveryRecordWithNewIdsAndTheChangedMark)
{
    WriteFile(FilePath(L"in.acn"), gHeader + I32(3302) + I32(2) + Record(L"X", 7) + Record(L"Y", 8));
    Add(Record(L"A", 102));
    // Two loads in one dialog: the copies get ids of their own and keep their names.
    Run([&](DialogScript &d) {
        for (int i = 0; i < 2; i++) {
            ui.OnFileDialog(FilePath(L"in.acn"));
            d.Click(IDC_ACTION_LOAD);
        }
        d.Click(IDOK);
    });
    EXPECT_EQ(L"A:102;X:111*;Y:112*;X:113*;Y:114*;", Listed());

    // An older writer's records are read in their own version.
    ActionRec old;
    old.name = L"Old";
    old.addPath = L"not in version 2";
    WriteFile(FilePath(L"old.acn"), gHeader + I32(2) + I32(1) + old.Encode(2));
    Load(FilePath(L"old.acn"));
    EXPECT_EQ(L"Old:111*;", Listed().substr(Listed().rfind(L"Y:114*;") + 7));
    WriteFile(FilePath(L"none.acn"), gHeader + I32(3302) + I32(0));
    Load(FilePath(L"none.acn"));
    EXPECT_EQ(6, static_cast<int>(actions.GetCount()));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// A foreign header, one of a newer writer or a file too short for its header changes nothing.
TEST_F(ActionFileTest, ForeignOrNewerFilesAreRefused)
{
    const Bytes files[] = {
        Str(L"Quenra Vusk Actions") + I32(3302) + I32(1) + Record(L"X", 7),
        Str(L"quenra vusk action") + I32(3302) + I32(1) + Record(L"X", 7),
        gHeader + I32(3303) + I32(1) + Record(L"X", 7),
        Bytes{0xFF, 0xFE},
    };
    for (const Bytes &file : files) {
        WriteFile(FilePath(L"bad.acn"), file);
        size_t seen = ui.MessageBoxes().size();
        Run([&](DialogScript &d) {
            ui.OnFileDialog(FilePath(L"bad.acn"));
            ui.OnMessageBox(IDOK);
            d.Click(IDC_ACTION_LOAD);
            d.Click(IDOK);
        });
        ASSERT_EQ(seen + 1, ui.MessageBoxes().size());
        EXPECT_EQ(L"This file is not a valid Quenra Action file", ui.MessageBoxes().back().text);
        EXPECT_EQ(L"Error loading data", ui.MessageBoxes().back().caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), ui.MessageBoxes().back().icon);
    }
    EXPECT_EQ(L"", Listed());
}

// A record that ends early or holds an unknown command: the actions before it stay, it does not.
TEST_F(ActionFileTest, ADamagedRecordKeepsOnlyTheWholeActionsBeforeIt)
{
    Bytes whole = Record(L"X", 7);
    Bytes cut = Record(L"Y", 8, L"", Count({CmdRec(2, L"L")}));
    cut.resize(cut.size() - 3);
    const Bytes files[] = {
        gHeader + I32(3302) + I32(2) + whole + cut,
        gHeader + I32(3302) + I32(2) + whole + Record(L"Y", 8, L"", Count({CmdRec(99, L"")})),
    };
    for (const Bytes &file : files) {
        WriteFile(FilePath(L"cut.acn"), file);
        size_t seen = ui.MessageBoxes().size();
        Run([&](DialogScript &d) {
            ui.OnFileDialog(FilePath(L"cut.acn"));
            ui.OnMessageBox(IDOK);
            d.Click(IDC_ACTION_LOAD);
            EXPECT_EQ(L"X;", Rows(d));
            d.Click(IDCANCEL);
        });
        EXPECT_EQ(seen + 1, ui.MessageBoxes().size());
        EXPECT_EQ(L"Error loading data", ui.MessageBoxes().back().caption);
        EXPECT_EQ(L"X:111*;", Listed());
        gvDeleteActions(actions);
    }
}

TEST_F(ActionFileTest, CopyPutsTheHexTextOfCountAndRecordsOnTheClipboard)
{
    Bytes a = Record(L"A", 102, L"d", Count({CmdRec(3, L"m", Str(L"m"))}));
    Add(a);
    Add(Record(L"B", 103));
    Run([](DialogScript &d) {
        d.ClickListRows(IDC_ACTIONS, {0});
        d.Click(IDC_ACTION_COPY);
        EXPECT_TRUE(d.IsEnabled(IDC_ACTION_PASTE));
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(Hex(I32(1) + a) + std::wstring(1, L'\0'), ClipboardText());
    Run([](DialogScript &d) {
        d.ClickListRows(IDC_ACTIONS, {});
        d.Click(IDC_ACTION_COPY);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(std::wstring(L"00000000") + L'\0', ClipboardText());
}

// A pasted action whose name is listed (in any case) is named as a copy, once per paste.
TEST_F(ActionFileTest, PasteAppendsCopiesWithNewIds)
{
    Add(Record(L"Report", 102));
    SetClipboardText(Hex(I32(2) + Record(L"REPORT", 5) + Record(L"Other", 6)));
    EXPECT_EQ(IDOK, Run([](DialogScript &d) {
        EXPECT_TRUE(d.IsEnabled(IDC_ACTION_PASTE));
        d.Click(IDC_ACTION_PASTE);
        d.Click(IDC_ACTION_PASTE);
        d.Click(IDOK);
    }));
    EXPECT_EQ(L"Report:102;Copy of REPORT:111*;Other:112*;Copy of REPORT:113*;Copy of Other:114*;", Listed());
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// Damaged clipboard text keeps every whole action before the damage and says how many were
// pasted; white space before or after the text (a blank, a line break) is no damage.
TEST_F(ActionFileTest, DamagedClipboardTextPastesOnlyWholeActionsAndSaysSo)
{
    Bytes a = Record(L"A", 5), b = Record(L"B", 6);
    std::wstring whole = Hex(I32(2) + a + b);
    std::wstring badDigit = whole;
    badDigit[Hex(I32(2) + a).size() + 4] = L'x';
    const struct
    {
        const wchar_t *name;
        std::wstring text;
        const wchar_t *listed;
        int pasted; // in the message; -1: no message
    } cases[] = {
        {L"one digit", L"0", L"", 0},
        {L"count not hexadecimal", L"0100000G", L"", 0},
        {L"cut by one character", whole.substr(0, whole.size() - 1), L"A:111*;", 1},
        {L"cut by one byte", whole.substr(0, whole.size() - 2), L"A:111*;", 1},
        {L"non-hex character in the second action", badDigit, L"A:111*;", 1},
        {L"count lowered", Hex(I32(1) + a + b), L"A:111*;", 1},
        {L"followed by CR LF", whole + L"\r\n", L"A:111*;B:112*;", -1},
        {L"after a blank", L" " + whole, L"A:111*;B:112*;", -1},
        {L"after a tab and CR LF, followed by a blank", L"\t\r\n" + whole + L" ", L"A:111*;B:112*;", -1},
        {L"blank inside", whole.substr(0, 8) + L" " + whole.substr(8), L"", 0},
        {L"whole", whole, L"A:111*;B:112*;", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetClipboardText(c.text);
        size_t seen = ui.MessageBoxes().size();
        Run([&](DialogScript &d) {
            if (c.pasted >= 0)
                ui.OnMessageBox(IDOK);
            d.Click(IDC_ACTION_PASTE);
            d.Click(IDOK);
        });
        EXPECT_EQ(c.listed, Listed());
        ASSERT_EQ(seen + (c.pasted >= 0 ? 1 : 0), ui.MessageBoxes().size());
        if (c.pasted >= 0) {
            EXPECT_EQ(L"Error loading data", ui.MessageBoxes().back().caption);
            EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), ui.MessageBoxes().back().icon);
            EXPECT_EQ(L"The action data in clipboard is damaged. Pasted actions: " + std::to_wstring(c.pasted) +
                          L". The rest was dropped.",
                      ui.MessageBoxes().back().text);
        }
        gvDeleteActions(actions);
    }
}

TEST_F(ActionFileTest, PasteWithoutActionsOnTheClipboardSaysSo)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    Run([&](DialogScript &d) {
        EXPECT_FALSE(d.IsEnabled(IDC_ACTION_PASTE));
        EnableWindow(d.Item(IDC_ACTION_PASTE), TRUE);
        ui.OnMessageBox(IDOK);
        d.Click(IDC_ACTION_PASTE);
        EXPECT_FALSE(d.IsEnabled(IDC_ACTION_PASTE));
        d.Click(IDCANCEL);
    });
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"There is no available action in clipboard", ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"Dispatch", ui.MessageBoxes()[0].caption);
}

// A file that cannot be written says why; for a vault file that is not checked out the message
// says to check it out.
TEST_F(ActionFileTest, AFileThatCannotBeWrittenIsReported)
{
    AddFile(L"Actions\\stored.acn", "old");
    const std::wstring vaultFile = mRoot + L"\\Actions\\stored.acn", localFile = FilePath(L"local.acn");
    WriteFile(localFile, Bytes{1});
    Add(Record(L"A", 102));
    for (const std::wstring &path : {vaultFile, localFile}) {
        // Held open without sharing by another program.
        HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        size_t seen = ui.MessageBoxes().size();
        Run([&](DialogScript &d) {
            d.ClickListRows(IDC_ACTIONS, {0});
            ui.OnFileDialog(path);
            ui.OnMessageBox(IDYES);
            ui.OnMessageBox(IDOK);
            d.Click(IDC_ACTION_SAVE);
            d.Click(IDCANCEL);
        });
        CloseHandle(held);
        ASSERT_EQ(seen + 2, ui.MessageBoxes().size());
        const MessageBoxSeen &box = ui.MessageBoxes().back();
        EXPECT_EQ(L"Error saving file", box.caption);
        if (path == vaultFile)
            EXPECT_EQ(L"Check out file: " + path, box.text);
        else
            EXPECT_NE(std::wstring::npos, box.text.find(L"local.acn")) << testing::PrintToString(box.text);
    }
}

TEST_F(ActionFileTest, AFileThatCannotBeOpenedIsReportedAndNothingLoaded)
{
    std::wstring path = FilePath(L"held.acn");
    WriteFile(path, gHeader + I32(3302) + I32(1) + Record(L"X", 7));
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    Run([&](DialogScript &d) {
        ui.OnFileDialog(path);
        ui.OnMessageBox(IDOK);
        d.Click(IDC_ACTION_LOAD);
        d.Click(IDOK);
    });
    CloseHandle(held);
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error opening file", ui.MessageBoxes()[0].caption);
    EXPECT_NE(std::wstring::npos, ui.MessageBoxes()[0].text.find(L"held.acn")) << testing::PrintToString(ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"", Listed());
}

// The last id there is goes to one action; past it Add, Paste and Load say so once, add nothing,
// and leave the counter, so that no id is given twice. The last id itself is still given.
TEST_F(ActionFileTest, NoActionIsAddedPastTheHighestId)
{
    const std::wstring text = L"Every action id up to 2147483647 has been given: no action can be added.";
    SetClipboardText(Hex(I32(2) + Record(L"A", 5) + Record(L"B", 6)));
    WriteFile(FilePath(L"two.acn"), gHeader + I32(3302) + I32(2) + Record(L"C", 7) + Record(L"D", 8));
    EXPECT_EQ(IDOK, Run(
                        [&](DialogScript &d) {
                            ui.OnMessageBox(IDOK);
                            d.Click(IDC_ACTION_PASTE);
                            EXPECT_EQ(L"A;", Rows(d));
                            ui.OnMessageBox(IDOK);
                            d.Click(IDC_ADD);
                            ui.OnFileDialog(FilePath(L"two.acn"));
                            ui.OnMessageBox(IDOK);
                            d.Click(IDC_ACTION_LOAD);
                            EXPECT_EQ(L"A;", Rows(d));
                            d.Click(IDOK);
                        },
                        INT_MAX - 1));
    EXPECT_EQ(L"A:2147483647*;", Listed());
    EXPECT_EQ(INT_MAX, lastNextId);
    ASSERT_EQ(3u, ui.MessageBoxes().size());
    for (const auto &box : ui.MessageBoxes()) {
        EXPECT_EQ(text, box.text);
        EXPECT_EQ(L"Dispatch", box.caption);
    }
}
