// Values from the vault and from the user are data: file names, card values and typed answers
// reach the commands as they are, whatever "%", function words, parentheses and commas they hold,
// and never take a path elsewhere than the action's own text puts it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>

#include "Cmd.h"
#include "VarHandler.h"
#include "Variable.h"
#include "VaultCommandFixture.h"
#include "res/RunDialogs.h"
#include "ui_driver.h"

namespace
{
std::string narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

class ValuesTest : public VaultCommandTest
{
protected:
    void SetUp() override
    {
        VaultCommandTest::SetUp();
        CreateCardVariables({L"Description", L"Copy", L"Sub"});
        ASSERT_EQ(S_OK, mAdmin->CreateSerialNumber(CComBSTR(L"Drawing"), CComBSTR(L"DRW-"), 4, 1));
    }
    long FileId(const std::wstring &relative)
    {
        CComPtr<IZemFile> file;
        long id = 0;
        if (mVault->LookUpFileByPath(CComBSTR(Path(relative).c_str()), nullptr, &file) == S_OK)
            file->FileId(&id);
        return id;
    }
    std::wstring Card(const std::wstring &relative, const wchar_t *variable)
    {
        CComVariant value = CardValue(relative, variable);
        return value.vt == VT_BSTR ? std::wstring(value.bstrVal) : L"<none>";
    }
    // The next number of the serial-number generator, taken through an expansion of its own.
    std::wstring NextDrawingNumber()
    {
        return VarHandler(f.mRun).moExpandVariables(L"%SerialNumber(Drawing)%", false).GetString();
    }
};
} // namespace

// Part names as they are ordinary in a vault: copied out and deleted from the vault by their own
// name, never by what a function would make of it, and without taking a serial number.
TEST_F(ValuesTest, FileNamesReachTheFileCommandsAsTheyAre)
{
    const std::wstring local = mRoot + L"_archive";
    CreateDirectoryW(local.c_str(), nullptr);
    AddFile(L"Parts\\Mount M8", "decoy");
    AddFile(L"Parts\\0", "decoy");
    const wchar_t *names[] = {
        L"Mount Left (M8, 20).txt", L"Sub (draft, final).txt", L"x RIGHT(.txt",     L"LEN(abc).txt",
        L"a),b.txt",                L"100%% done.txt",         L"%NameOfCurrentVault%.txt",
        L"%SerialNumber(Drawing)%.txt",
    };
    UiDriver ui;
    for (const wchar_t *name : names) {
        std::wstring relative = L"Parts\\" + std::wstring(name);
        AddFile(relative, "part");
        SelectOnly(relative);
        Run({CopyRec(L"%PathToSelectedFile%", local + L"\\%NameOfSelectedFile%"),
             DeleteRec(L"%DirOfSelectedFile%\\%NameOfSelectedFile%", true)});
        EXPECT_EQ("part", ReadLocal(local + L"\\" + name)) << narrow(name);
        EXPECT_EQ(0, FileId(relative)) << narrow(name);
    }
    EXPECT_NE(0, FileId(L"Parts\\Mount M8"));
    EXPECT_NE(0, FileId(L"Parts\\0"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(L"DRW-0001", NextDrawingNumber());
    RemoveTree(local);
}

// A card value or a typed answer copied into another card variable arrives as it is; a function
// the action's own text writes works on the values it names, and its result stays data.
TEST_F(ValuesTest, CardValuesAndAnswersAreCopiedAsTheyAre)
{
    AddFile(L"Parts\\p.txt", "p");
    SelectOnly(L"Parts\\p.txt");
    f.mvAddVariable(L"Answer", Variable::e_Runtime, L"");
    const wchar_t *values[] = {
        L"Tolerance 5% to 10%", L"Housing Left (Rev A, B)", L"x RIGHT(",        L"report LEN(",
        L"a),b",                L"LEFT(abc, 1)",            L"100%% sure",      L"%NameOfSelectedFile%",
        L"%SerialNumber(Drawing)%", L"%Answer%",            L"RIGHT(xRIGHT(y\"&echo pwned>inj.txt,20),99)",
    };
    UiDriver ui;
    for (const wchar_t *value : values) {
        SetCard(L"Parts\\p.txt", L"Description", value);
        f.mAction.mVariables.GetTail()->mvSetValue(value);
        Run({CardRec(0, L"", L"", L"%Description%|%Answer%", L"Copy", CardVar_Text)});
        EXPECT_EQ(std::wstring(value) + L"|" + value, Card(L"Parts\\p.txt", L"Copy")) << narrow(value);
    }

    SetCard(L"Parts\\p.txt", L"Description", L"Sub (draft, final)");
    const struct
    {
        const wchar_t *text, *expected;
    } functions[] = {
        {L"LEFT(%Description%, 5)", L"Sub ("},
        {L"RIGHT(%Description%,6)", L"final)"},
        {L"Size: LEN(%Description%)", L"Size: 18"},
        {L"MID(%Description%,5,5)", L"draft"},
        {L"FIND(%Description%, a)", L"7"},
        {L"%Description%: LEFT(%NameOfSelectedFile%, 1)", L"Sub (draft, final): p"},
        {L"LEFT(%Description%%Description%, 25)", L"Sub (draft, final)Sub (dr"},
    };
    for (const auto &c : functions) {
        Run({CardRec(0, L"", L"", c.text, L"Copy", CardVar_Text)});
        EXPECT_EQ(c.expected, Card(L"Parts\\p.txt", L"Copy")) << narrow(c.text);
    }
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(L"DRW-0001", NextDrawingNumber());
}

// One text takes one number for each serial-number reference it names, however often it names it.
TEST_F(ValuesTest, ASerialNumberNamedSeveralTimesInOneTextIsOneNumber)
{
    AddFile(L"Parts\\p.txt", "p");
    SelectOnly(L"Parts\\p.txt");
    f.mvAddVariable(L"Drw", Variable::e_StaticString, L"%SerialNumber(Drawing)%");
    UiDriver ui;
    Run({CardRec(0, L"", L"", L"%SerialNumber(Drawing)% %SerialNumber(Drawing)% %Drw% %ReuseSerialNumber(Drawing)%",
                 L"Copy", CardVar_Text),
         CardRec(0, L"", L"", L"%SerialNumber(Drawing)%", L"Sub", CardVar_Text)});
    EXPECT_EQ(L"DRW-0001 DRW-0001 DRW-0001 DRW-0001", Card(L"Parts\\p.txt", L"Copy"));
    EXPECT_EQ(L"DRW-0002", Card(L"Parts\\p.txt", L"Sub"));
}

namespace
{
class PathValuesTest : public ValuesTest
{
protected:
    void SetUp() override
    {
        ValuesTest::SetUp();
        AddFile(L"Parts\\victim.txt", "victim");
        AddFile(L"Drawings\\d.txt", "d");
        Folder(L"Work");
        mTemplate = WriteLocal(L"Templates\\t.ini", "admin=0\n");
        SelectOnly(L"Drawings\\d.txt");
        f.mvAddVariable(L"Answer", Variable::e_Runtime, L"");
    }
    std::map<std::wstring, std::string> State()
    {
        std::map<std::wstring, std::string> tree;
        ListTree(mRoot, tree);
        tree[L"outside"] = Exists(mRoot + L"\\..\\outside") ? "exists" : "";
        return tree;
    }
    // Runs one command alone; its result.
    bool Execute(const Bytes &record)
    {
        while (!f.mAction.mCommands.IsEmpty())
            delete f.mAction.mCommands.RemoveHead();
        f.mvAdd(record);
        return f.mAction.mCommands.GetHead()->mbExecute(f.mRun);
    }

    std::wstring mTemplate;
};

// The commands that work on a path, {V} standing for the variable put into it.
const struct PathCommand
{
    const char *name;
    Bytes (*record)(const std::wstring &value, const std::wstring &templ);
} gPathCommands[] = {
    {"copy", [](const std::wstring &v, const std::wstring &) { return CopyRec(L"%PathToSelectedFile%", L"%DirOfSelectedFile%\\" + v + L".txt"); }},
    {"copy from", [](const std::wstring &v, const std::wstring &) { return CopyRec(L"%DirOfSelectedFile%\\" + v + L".txt", L"%DirOfSelectedFile%\\c.txt"); }},
    {"move", [](const std::wstring &v, const std::wstring &) { return MoveRec(L"%PathToSelectedFile%", L"%DirOfSelectedFile%\\" + v + L".txt"); }},
    {"move folder", [](const std::wstring &v, const std::wstring &) { return MoveFolderRec(L"%RootFolderPath%\\Work\\" + v, L"%RootFolderPath%\\Work\\moved"); }},
    {"delete from vault", [](const std::wstring &v, const std::wstring &) { return DeleteRec(L"%DirOfSelectedFile%\\" + v + L".txt", true); }},
    {"delete local", [](const std::wstring &v, const std::wstring &) { return DeleteRec(L"%DirOfSelectedFile%\\" + v + L".txt", false); }},
    {"create folder", [](const std::wstring &v, const std::wstring &) { return CreateFolderRec(L"%DirOfSelectedFile%\\" + v); }},
    {"generate", [](const std::wstring &v, const std::wstring &t) { return GenerateRec(L"%DirOfSelectedFile%\\" + v + L".txt", t, L"", false, false); }},
    {"generate from", [](const std::wstring &v, const std::wstring &) { return GenerateRec(L"%DirOfSelectedFile%\\g.txt", L"%DirOfSelectedFile%\\" + v + L".txt", L"", false, false); }},
    {"set card of file", [](const std::wstring &v, const std::wstring &) { return CardRec(1, L"%DirOfSelectedFile%\\" + v + L".txt", L"", L"x", L"Copy", CardVar_Text); }},
    {"set card of folder", [](const std::wstring &v, const std::wstring &) { return CardRec(2, L"", L"%RootFolderPath%\\Work\\" + v, L"x", L"Copy", CardVar_Text); }},
    {"get", [](const std::wstring &v, const std::wstring &) { return GetRec(L"%DirOfSelectedFile%\\" + v + L".txt", true); }},
    {"check out", [](const std::wstring &v, const std::wstring &) { return LockRec(L"%DirOfSelectedFile%\\" + v + L".txt"); }},
    {"check in", [](const std::wstring &v, const std::wstring &) { return UnlockRec(L"%DirOfSelectedFile%\\" + v + L".txt", L"c", false); }},
};
} // namespace

// The end of the box of a value that takes a path elsewhere.
const std::wstring gRefusalTail =
    L"' elsewhere: a value may not hold a '..' step, a ':', a root, a wildcard ('*', '?', '<' or '>'), a quote, an "
    L"empty step or a device name (con, aux, prn, nul, conin$, conout$, com1 to com9, lpt1 to lpt9, com\u00b9 to "
    L"com\u00b3, lpt\u00b9 to lpt\u00b3), nor signs that a program's code page turns into one. Take a whole path from a "
    L"variable the add-in defines as a path (such as %DirOfSelectedFile%), or write the folder in the line.";

// A card value or a typed answer that steps up, names a drive or a stream, roots the path, names
// other files with a wildcard or a device (which Windows opens for the step whatever its extension
// and its trailing blanks and dots) fails every command that works on a path, with a box that names
// it, and nothing changes anywhere.
TEST_F(PathValuesTest, AValueNeverTakesAPathElsewhere)
{
    const wchar_t *values[] = {
        L"..\\Parts\\victim", L"..\\..\\outside", L"..\\Drawings", L"sub\\..\\..\\Parts\\victim", L"../Parts/victim",
        L"C:\\outside",  L"victim.txt:hidden", L"*", L"?", L"vic*", L"sub\\?ictim", L"con", L"NUL", L"Aux", L"prn",
        L"com1", L"LPT9", L"nul.txt", L"con .", L"sub\\aux", L"CONIN$", L"conout$", L"Com\u00b3", L"lpt\u00b9 .x",
        L"<", L">", L">>>>>", L"a\"b", L"\uff0e\uff0e\uff3cParts\uff3cvictim", L"\uff23\uff2f\uff2e", L"x\uff1ay",
    };
    const std::wstring lead = L"Error, the value '", tail = gRefusalTail;
    for (size_t i = 0; i < std::size(values); i++) {
        // Card values and typed answers by turns.
        std::wstring reference = i % 2 ? L"%Answer%" : L"%Sub%";
        SetCard(L"Drawings\\d.txt", L"Sub", values[i]);
        f.mAction.mVariables.GetTail()->mvSetValue(values[i]);
        for (const PathCommand &command : gPathCommands) {
            const std::string name = std::string(command.name) + " with " + narrow(values[i]);
            std::map<std::wstring, std::string> before = State();
            UiDriver ui;
            ui.OnMessageBox(IDOK);
            EXPECT_FALSE(Execute(command.record(reference, mTemplate))) << name;
            EXPECT_TRUE(before == State()) << name;
            EXPECT_EQ(1u, ui.MessageBoxes().size()) << name;
            if (ui.MessageBoxes().empty())
                continue;
            const std::wstring text = ui.MessageBoxes()[0].text;
            EXPECT_EQ(0u, text.find(lead + values[i] + L"' leads the path '")) << name << ": " << narrow(text);
            EXPECT_EQ(text.size() - tail.size(), text.rfind(tail)) << name << ": " << narrow(text);
            EXPECT_EQ(UINT(MB_ICONWARNING), ui.MessageBoxes()[0].icon) << name;
        }
    }
}

// A value that leaves a step empty, or only dots and blanks, names the folder around it (Windows
// drops a step's trailing dots and blanks): it fails every command that works on a path, with a box
// that tells why, and nothing changes anywhere. An empty value has no value; a dotted one leads
// elsewhere.
TEST_F(PathValuesTest, AValueNeverLeavesAStepEmptyOrOnlyDots)
{
    const wchar_t *values[] = {L"", L".", L" ", L"....", L". .", L"\\", L"/", L"\"", L"\\\\", L"\u2215", L"\uff3c", L"\\ \""};
    const std::wstring noValue = L"Error, a variable in the path '", noValueTail = L"' has no value.";
    const std::wstring lead = L"Error, the value '", tail = gRefusalTail;
    for (size_t i = 0; i < std::size(values); i++) {
        const std::wstring value = values[i], reference = i % 2 ? L"%Answer%" : L"%Sub%";
        SetCard(L"Drawings\\d.txt", L"Sub", value);
        f.mAction.mVariables.GetTail()->mvSetValue(value.c_str());
        std::vector<std::pair<std::string, Bytes>> records;
        for (const PathCommand &command : gPathCommands)
            records.emplace_back(command.name, command.record(reference + L"\\d", mTemplate));
        // The selected file's own folder, moved off the vault.
        records.emplace_back("move folder off", MoveFolderRec(L"%DirOfSelectedFile%\\" + reference, L"%RootFolderPath%\\..\\m"));
        for (const auto &record : records) {
            const std::string name = record.first + " with '" + narrow(value) + "'";
            std::map<std::wstring, std::string> before = State();
            UiDriver ui;
            ui.OnMessageBox(IDOK);
            EXPECT_FALSE(Execute(record.second)) << name;
            EXPECT_TRUE(before == State()) << name;
            ASSERT_EQ(1u, ui.MessageBoxes().size()) << name;
            const std::wstring text = ui.MessageBoxes()[0].text;
            if (value.find(L'.') == std::wstring::npos) {
                EXPECT_EQ(0u, text.find(noValue + L"%")) << name << ": " << narrow(text);
                EXPECT_EQ(text.size() - noValueTail.size(), text.rfind(noValueTail)) << name << ": " << narrow(text);
            } else {
                EXPECT_EQ(0u, text.find(lead + value + L"' leads the path '")) << name << ": " << narrow(text);
                EXPECT_EQ(text.size() - tail.size(), text.rfind(tail)) << name << ": " << narrow(text);
            }
        }
    }
    EXPECT_FALSE(Exists(mRoot + L"\\..\\m"));
}

// Dots and blanks inside a name are a name, and a value that leaves its step with other text in it
// is fine, empty or not.
TEST_F(PathValuesTest, DotsAndBlanksInANameAndEmptyValuesInsideAStepAreFine)
{
    const std::wstring plain = mRoot + L"_plain";
    CreateDirectoryW(plain.c_str(), nullptr);
    UiDriver ui;
    for (const wchar_t *value : {L"a.b", L".hidden", L"x y", L"v1..2", L"..x", L"x y. z", L"console", L"com10", L"lpt0",
                                 L"nul-x", L"x.con", L"aux1.txt", L" prn"}) {
        SetCard(L"Drawings\\d.txt", L"Sub", value);
        EXPECT_TRUE(Execute(CreateFolderRec(plain + L"\\%Sub%"))) << narrow(value);
        EXPECT_TRUE(Exists(plain + L"\\" + value)) << narrow(value);
    }
    f.mAction.mVariables.GetTail()->mvSetValue(L"");
    EXPECT_TRUE(Execute(CopyRec(L"%PathToSelectedFile%", plain + L"\\pre%Answer%post.txt")));
    EXPECT_EQ("d", ReadLocal(plain + L"\\prepost.txt"));
    EXPECT_TRUE(Execute(CopyRec(L"%PathToSelectedFile%", plain + L"\\%Answer%copy.txt")));
    EXPECT_EQ("d", ReadLocal(plain + L"\\copy.txt"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    RemoveTree(plain);
}

// A card value that is the text "N/A", and a value holding a line break, fail a path with a box
// that says what they are, rather than "no value" or the file system's "Io error".
TEST_F(PathValuesTest, ACardValueNAAndALineBreakAreToldAsWhatTheyAre)
{
    const struct
    {
        const wchar_t *value, *reference;
    } cases[] = {
        {L"N/A", L"%Sub%"}, {L"a\r\nb", L"%Sub%"}, {L"a\nb", L"%Answer%"}, {L"line\r", L"%Sub%"}, {L"tab\tx", L"%Answer%"},
    };
    for (const auto &c : cases) {
        SetCard(L"Drawings\\d.txt", L"Sub", c.value);
        f.mAction.mVariables.GetTail()->mvSetValue(c.value);
        const std::wstring written = L"%DirOfSelectedFile%\\" + std::wstring(c.reference) + L".txt";
        const std::wstring expected =
            c.value == std::wstring(L"N/A")
                ? L"Error, a variable in the path '" + written + L"' holds the text 'N/A', which cannot be told from a "
                                                                  L"missing value."
                : L"Error, the value '" + std::wstring(c.value) + L"' in the path '" + written +
                      L"' holds a line break or another control character, which no file name may hold.";
        for (const Bytes &record : {CopyRec(L"%PathToSelectedFile%", written), MoveRec(L"%PathToSelectedFile%", written),
                                    LockRec(written)}) {
            std::map<std::wstring, std::string> before = State();
            UiDriver ui;
            ui.OnMessageBox(IDOK);
            EXPECT_FALSE(Execute(record)) << narrow(c.value);
            EXPECT_TRUE(before == State()) << narrow(c.value);
            ASSERT_EQ(1u, ui.MessageBoxes().size()) << narrow(c.value);
            EXPECT_EQ(expected, ui.MessageBoxes()[0].text);
        }
    }
    // A variable without a value is still told so, before a card value "N/A" beside it.
    f.mvAddVariable(L"Missing", Variable::e_Registry, L"HKCU\\Software\\None");
    SetCard(L"Drawings\\d.txt", L"Sub", L"N/A");
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    EXPECT_FALSE(Execute(CopyRec(L"%PathToSelectedFile%", L"%DirOfSelectedFile%\\%Sub%%Missing%.txt")));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error, a variable in the path '%DirOfSelectedFile%\\%Sub%%Missing%.txt' has no value.",
              ui.MessageBoxes()[0].text);
}

// A server path put at the start of a path, and a variable without a value, fail the same way.
TEST_F(PathValuesTest, ARootedOrUnresolvedPathFails)
{
    f.mvAddVariable(L"Missing", Variable::e_Registry, L"HKCU\\Software\\None");
    const struct
    {
        const wchar_t *answer, *path;
        std::wstring message;
    } cases[] = {
        {L"\\\\server\\share\\x", L"%Answer%",
         L"Error, the value '\\\\server\\share\\x' leads the path '\\\\server\\share\\x" + gRefusalTail},
        {L"\\server\\share\\x", L"\\%Answer%",
         L"Error, the value '\\server\\share\\x' leads the path '\\\\server\\share\\x" + gRefusalTail},
        {L"", L"%DirOfSelectedFile%\\%Missing%\\x.txt",
         L"Error, a variable in the path '%DirOfSelectedFile%\\%Missing%\\x.txt' has no value."},
    };
    for (const auto &c : cases) {
        f.mAction.mVariables.GetHead()->mvSetValue(c.answer);
        for (const Bytes &record : {DeleteRec(c.path, false), CreateFolderRec(c.path), LockRec(c.path)}) {
            UiDriver ui;
            ui.OnMessageBox(IDOK);
            EXPECT_FALSE(Execute(record)) << narrow(c.path);
            ASSERT_EQ(1u, ui.MessageBoxes().size()) << narrow(c.path);
            EXPECT_EQ(c.message, ui.MessageBoxes()[0].text);
        }
    }
    EXPECT_FALSE(Exists(mRoot + L"\\Drawings\\N"));
}

// The action's own text may step up and root a path; so may the whole paths of the vault and the
// machine; a value may name a subfolder, and dots that are no step are a name.
TEST_F(PathValuesTest, TheActionsOwnTextAndWholePathsMayLeadAnywhere)
{
    const std::wstring outside = mRoot + L"_outside";
    CreateDirectoryW(outside.c_str(), nullptr);
    _wputenv((L"VUSK_OUTSIDE=" + outside).c_str());
    f.mvAddVariable(L"Outside", Variable::e_Environment, L"VUSK_OUTSIDE");
    f.mvAddVariable(L"Up", Variable::e_StaticString, L"..\\Parts");
    UiDriver ui;
    SetCard(L"Drawings\\d.txt", L"Sub", L"v1..2");
    EXPECT_TRUE(Execute(CopyRec(L"%PathToSelectedFile%", L"%Outside%\\%Sub%.txt")));
    EXPECT_EQ("d", ReadLocal(outside + L"\\v1..2.txt"));
    SetCard(L"Drawings\\d.txt", L"Sub", L"New\\Sub");
    EXPECT_TRUE(Execute(CreateFolderRec(L"%Outside%\\New")));
    EXPECT_TRUE(Execute(CreateFolderRec(L"%Outside%\\%Sub%")));
    EXPECT_TRUE(Exists(outside + L"\\New\\Sub"));
    EXPECT_TRUE(Execute(LockRec(L"%DirOfSelectedFile%\\..\\Parts\\victim.txt")));
    EXPECT_TRUE(Execute(UnlockRec(L"%DirOfSelectedFile%\\%Up%\\victim.txt", L"c", false)));
    // The path a generate command hands on stays a whole path.
    f.mvAddVariable(L"Out", Variable::e_Runtime, L"");
    EXPECT_TRUE(Execute(GenerateRec(L"%DirOfSelectedFile%\\g.txt", mTemplate, L"Out", false, false)));
    EXPECT_TRUE(Execute(CopyRec(L"%Out%", L"%Outside%\\g.txt")));
    EXPECT_EQ("admin=0\r\n", ReadLocal(outside + L"\\g.txt"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    _wputenv(L"VUSK_OUTSIDE=");
    RemoveTree(outside);
}

// The yes and no texts and the choices are the administrator's; the user only picks one. The one
// picked is his text where it is used: expanded, free to root a path, while a value it names stays
// a value.
TEST_F(PathValuesTest, ATextTheUserPicksStaysTheAdministratorsText)
{
    const std::wstring archive = mRoot + L"_archive", tail = gRefusalTail;
    CreateDirectoryW(archive.c_str(), nullptr);
    f.mvAddVariable(L"Pick", Variable::e_Runtime, L"");
    SetCard(L"Drawings\\d.txt", L"Sub", L"..\\Parts\\victim");
    // How the user picks: yes or no in the box, or the second choice.
    auto yes = [](const std::wstring &text) { return YesNoRec(L"Which?", L"Pick", text, L"no"); };
    auto no = [](const std::wstring &text) { return YesNoRec(L"Which?", L"Pick", L"yes", text); };
    auto second = [](const std::wstring &text) { return ComboRec(L"Which?", L"Pick", {L"first", text}); };
    auto pick = [&](const Bytes &record, int answer) {
        UiDriver ui;
        if (answer == IDYES || answer == IDNO)
            ui.OnMessageBox(answer);
        else
            ui.OnDialog([](DialogScript &d) {
                d.SelectCombo(IDC_RUN_CHOICES, 1);
                d.Click(IDOK);
            });
        EXPECT_TRUE(Execute(record));
        EXPECT_TRUE(ui.AllAnswered());
    };
    const struct
    {
        const wchar_t *text;
        const wchar_t *card; // what the text is where it is used
    } texts[] = {
        {L"%RootFolderPath%\\Drawings", nullptr},
        {L"%NameOfSelectedFile%-ok", L"d.txt-ok"},
        {L"100%% sure", L"100% sure"},
    };
    for (int how : {IDYES, IDNO, IDOK}) {
        SCOPED_TRACE(how);
        auto record = [&](const std::wstring &text) { return how == IDYES ? yes(text) : how == IDNO ? no(text) : second(text); };
        for (const auto &t : texts) {
            pick(record(t.text), how);
            EXPECT_TRUE(Execute(CardRec(0, L"", L"", L"%Pick%", L"Copy", CardVar_Text)));
            EXPECT_EQ(t.card ? std::wstring(t.card) : mRoot + L"\\Drawings", Card(L"Drawings\\d.txt", L"Copy"));
        }
        // His literal root and the vault's root lead a path; the value in his text still may not.
        DeleteFileW((archive + L"\\d.txt").c_str());
        pick(record(archive), how);
        EXPECT_TRUE(Execute(CopyRec(L"%PathToSelectedFile%", L"%Pick%\\d.txt")));
        EXPECT_EQ("d", ReadLocal(archive + L"\\d.txt"));
        pick(record(L"%RootFolderPath%\\Work"), how);
        const std::wstring folder = L"New" + std::to_wstring(how);
        EXPECT_TRUE(Execute(CreateFolderRec(L"%Pick%\\" + folder)));
        EXPECT_TRUE(Exists(mRoot + L"\\Work\\" + folder));
        pick(record(L"%DirOfSelectedFile%\\%Sub%"), how);
        std::map<std::wstring, std::string> before = State();
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        EXPECT_FALSE(Execute(DeleteRec(L"%Pick%.txt", true)));
        EXPECT_TRUE(before == State());
        ASSERT_EQ(1u, ui.MessageBoxes().size());
        EXPECT_EQ(L"Error, the value '..\\Parts\\victim' leads the path '" + Path(L"Drawings\\..\\Parts\\victim.txt") + tail,
                  ui.MessageBoxes()[0].text);
    }
    RemoveTree(archive);
}

// A value typed by the user stays a value, also where the administrator's text would be allowed.
TEST_F(PathValuesTest, ATypedAnswerStaysAValue)
{
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        d.SetText(IDC_RUN_ANSWER, mRoot + L"_archive");
        d.Click(IDOK);
    });
    EXPECT_TRUE(Execute(CmdRec(1, L"", Str(L"Where?") + Str(L"Answer"))));
    ui.OnMessageBox(IDOK);
    EXPECT_FALSE(Execute(CopyRec(L"%PathToSelectedFile%", L"%Answer%\\d.txt")));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error, the value '" + mRoot + L"_archive' leads the path"));
}

// The administrator's own characters in a string function's argument keep their meaning in a
// path: his ".." steps up. A value's characters stay the value's, wherever the function puts them.
TEST_F(PathValuesTest, AFunctionKeepsTheAdministratorsCharactersHis)
{
    const struct
    {
        const wchar_t *source, *sub;
        bool ok;
    } cases[] = {
        {L"%DirOfSelectedFile%\\LEFT(..\\Parts\\%Sub%.txt,99)", L"victim", true},
        {L"%DirOfSelectedFile%\\RIGHT(xx..\\Parts\\%Sub%.txt,19)", L"victim", true},
        {L"%DirOfSelectedFile%\\MID(x..\\Parts\\%Sub%.txt,1,99)", L"victim", true},
        {L"%DirOfSelectedFile%\\REVERSE(txt.%Sub%\\straP\\..)", L"mitciv", true},
        {L"%DirOfSelectedFile%\\LEFT(%Sub%.txt,99)", L"..\\Parts\\victim", false},
        {L"%DirOfSelectedFile%\\RIGHT(%Sub%.txt,19)", L"x..\\Parts\\victim", false},
        {L"%DirOfSelectedFile%\\REVERSE(txt.%Sub%)", L"mitciv\\straP\\..", false},
        {L"%DirOfSelectedFile%\\MID(x.%Sub%\\Parts\\victim.txt,1,99)", L".", false},
        {L"%DirOfSelectedFile%\\LEFT(%Sub%\\victim.txt,99)", L"C:", false},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        const auto &c = cases[i];
        SCOPED_TRACE(narrow(c.source) + " with " + narrow(c.sub));
        SetCard(L"Drawings\\d.txt", L"Sub", c.sub);
        // Each copy is a new vault file.
        const std::wstring copy = L"c" + std::to_wstring(i) + L".txt";
        UiDriver ui;
        if (!c.ok)
            ui.OnMessageBox(IDOK);
        EXPECT_EQ(c.ok, Execute(CopyRec(c.source, L"%DirOfSelectedFile%\\" + copy)));
        EXPECT_EQ(c.ok ? "victim" : "<missing>", ReadLocal(Path(L"Drawings\\" + copy)));
        ASSERT_EQ(c.ok ? 0u : 1u, ui.MessageBoxes().size());
        if (!c.ok) {
            EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error, the value '")) << narrow(ui.MessageBoxes()[0].text);
        }
    }
}
