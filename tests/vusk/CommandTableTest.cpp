/*
 * Builds the stored bytes of actions, commands and variables by hand, loads them, and compares
 * both what the objects report and the bytes they store again. The table of command cases feeds
 * the round-trip test and the factory test, so the two agree on type numbers and names. Byte
 * strings are compared as hex text, which lets a failed comparison show where they differ. Tests
 * on older versions load an old layout and expect the current one back, and the last tests cover
 * an action's variables and the kinds CmdSetVar offers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Action.h"
#include "Cmd.h"
#include "CmdFactory.h"
#include "CmdSetVar.h"
#include "StreamBytes.h"
#include "Variable.h"

namespace
{
// One row of the command table: the type number and its fixed name, then the text and fields that
// a stored record of that type carries.
struct CommandCase
{
    int type;
    const wchar_t *name;
    const wchar_t *text;
    // The bytes must stand in stored order, since the round trip compares them one by one. In the
    // Combo Box row the 2 comes ahead of the two choices "a" and "b", so a choice added there
    // needs a 3.
    Bytes fields;
};

// Every command type with a value in each of its fields.
const CommandCase gCommands[] = {
    {1, L"Edit box", L"Var", Str(L"Prompt?") + Str(L"Var")},
    {2, L"Label", L"Here", Bytes()},
    {3, L"OK MessageBox", L"Hello", Str(L"Hello\r\nthere")},
    {4, L"For all documents", L"Block START", Bytes()},
    {5, L"End for all documents", L"Block END", Bytes()},
    {6, L"Combo Box", L"C = a | b | ", Str(L"Pick") + Str(L"C") + I32(2) + Str(L"a") + Str(L"b")},
    {7, L"Yes-No MessageBox", L"Y = yes || no", Str(L"Sure?") + Str(L"Y") + Str(L"yes") + Str(L"no")},
    {8, L"Jump", L"IF a = b THEN GOTO L", I32(1) + Str(L"L") + Str(L"%a%") + Str(L"b") + I32(1)},
    {9, L"Write registry value", L"k : v (DWORD)", Str(L"HKEY_CURRENT_USER\\Software\\X\\V") + Str(L"12") + I32(2)},
    {10, L"Wait", L"WAIT until File is deleted", Str(L"C:\\flag.txt") + I32(1)},
    {11, L"Delete file", L"DELETE x FROM_VAULT", Str(L"C:\\x.txt") + I32(1)},
    {12, L"Shell Execute", L"open notepad.exe a.txt",
     Str(L"open") + Str(L"notepad.exe") + Str(L"a.txt") + I32(5) + I32(1)},
    {13, L"Generate parameter file", L"t -> o",
     Str(L"C:\\o.txt") + Str(L"C:\\t.txt") + Str(L"Out") + I32(7) + I32(1)},
    {14, L"Create folder", L"C:\\new", Str(L"C:\\new")},
    {15, L"Move folder", L"a -> b", Str(L"C:\\a") + Str(L"C:\\b")},
    {16, L"Move file", L"a -> b", Str(L"C:\\a.txt") + Str(L"C:\\b.txt")},
    {17, L"Check out file", L"p", Str(L"C:\\v\\p.txt")},
    {18, L"Check in file", L"p", Str(L"C:\\v\\p.txt") + Str(L"comment") + I32(1)},
    {19, L"Copy file", L"a => b", Str(L"C:\\a.txt") + Str(L"b.txt")},
    {20, L"For all configurations", L"Block START", Bytes()},
    {21, L"End for all configurations", L"Block END", Bytes()},
    {22, L"Cancel Quenra Command", L"TRUE", Bytes()},
    {23, L"Get file", L"p", Str(L"C:\\v\\p.txt") + I32(1)},
    {24, L"Send Message", L"sm", Str(L"s") + Str(L"m") + I32(2) + Str(L"ann") + Str(L"bob") + I32(1) + Str(L"eng")},
    {25, L"Set card variables", L"Variables ...",
     I32(2) + Str(L"f") + Str(L"C:\\v\\d") + Str(L"%x%") + Str(L"Number") + I32(3) + I32(2) + Str(L"A") + Str(L"B")},
};

// Wraps one command record in an action that otherwise keeps the defaults of ActionRec. The
// leading 1 is the number of commands, so the record must hold exactly one.
Bytes oneCommand(const Bytes &record)
{
    ActionRec rec;
    rec.commands = I32(1) + record;
    return rec.Encode();
}
} // namespace

TEST(CommandTable, EveryTypeRoundTripsWithAllItsFields)
{
    for (const CommandCase &c : gCommands) {
        Bytes bytes = oneCommand(CmdRec(c.type, c.text, c.fields));
        // The version passed here has to fit the layout that Encode() writes when it gets no
        // version.
        auto action = LoadAction(bytes, 3302);
        // Asserted rather than expected, because the next line takes the head of the list and
        // needs an element there.
        ASSERT_EQ(1, action->mCommands.GetCount()) << c.type;
        Cmd *cmd = action->mCommands.GetHead();
        EXPECT_EQ(c.type, cmd->miGetType());
        EXPECT_STREQ(c.name, cmd->moGetName()) << c.type;
        EXPECT_STREQ(c.text, cmd->moGetText()) << c.type;
        EXPECT_EQ(action.get(), cmd->mpGetOwner());
        EXPECT_FALSE(cmd->mbIsRemoved());
        // Storing must give back the very bytes that were loaded, so a field that is dropped,
        // reordered or changed on the way shows up even though no getter is called for it.
        EXPECT_EQ(Hex(bytes), Hex(StoreAction(*action))) << c.type;
    }
}

// Numbers on both sides of the range 1 to 25 must give a null pointer. Type 0 is among them
// although CmdSetVar reports it as its own type, so that command is not to be had from the
// factory.
TEST(CommandTable, FactoryCreatesTypesOneToTwentyFiveInTheirOrder)
{
    Action action;
    for (int type : {-1, 0, 26})
        EXPECT_EQ(nullptr, goCreateCmd(type, &action)) << type;
    for (const CommandCase &c : gCommands) {
        // The command gets the action as its owner but is not put in its list, so it is deleted
        // here at the end of each pass.
        std::unique_ptr<Cmd> cmd(goCreateCmd(c.type, &action));
        ASSERT_TRUE(cmd) << c.type;
        EXPECT_EQ(c.type, cmd->miGetType());
        EXPECT_STREQ(c.name, cmd->moGetName());
        // A new command has the name of its type but no text yet; the text must be empty, not
        // null, as EXPECT_STREQ tells the two apart.
        EXPECT_STREQ(L"", cmd->moGetText());
    }
}

TEST(CommandTable, DescriptionsAreTheTablesOwn)
{
    Action action;
    const struct
    {
        int type;
        const wchar_t *description;
    } cases[] = {{1, L"User defined editbox"}, {4, L"Start of block action"}, {5, L"End of block action"},
                 {6, L"Multiple choice selection"}, {14, L""}, {20, L"Start of block action"},
                 {21, L"End of block action"}, {25, L"Sets file and folder variables"}};
    // The temporary unique_ptr lives until the comparison is done, so the description may point
    // into the command. For type 14 an empty string is expected, which a null pointer would not
    // satisfy.
    for (const auto &c : cases)
        EXPECT_STREQ(c.description, std::unique_ptr<Cmd>(goCreateCmd(c.type, &action))->moGetDescription());
}

TEST(CommandTable, BooleansReadTrueOnlyForOneWhileIntegersStayAsStored)
{
    // The also-from-vault flag stored as 2 reads false and is written back as 0; the halt
    // switch of a shell command and the use-counter switch are integers kept as they are.
    const struct
    {
        // The record as loaded, and the record expected after storing again.
        Bytes stored, written;
    } cases[] = {
        {CmdRec(11, L"", Str(L"p") + I32(2)), CmdRec(11, L"", Str(L"p") + I32(0))},
        {CmdRec(8, L"", I32(1) + Str(L"L") + Str(L"a") + Str(L"b") + I32(2)),
         CmdRec(8, L"", I32(1) + Str(L"L") + Str(L"a") + Str(L"b") + I32(0))},
        {CmdRec(12, L"", Str(L"") + Str(L"") + Str(L"") + I32(2) + I32(9)),
         CmdRec(12, L"", Str(L"") + Str(L"") + Str(L"") + I32(2) + I32(9))},
    };
    // In the jump record the last 2 comes back as 0 while the leading 1 stays. In the shell record
    // both 2 and 9 come back unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(Hex(oneCommand(c.written)), Hex(StoreAction(*LoadAction(oneCommand(c.stored), 3302))));
}

TEST(CommandTable, OlderStreamsLackTheShellModeAndTheOverwriteFlag)
{
    const struct
    {
        // The versions come in pairs around each change: 5 lacks the last integer of the shell
        // record and 6 has it, and 1699 and 1700 do the same for the check-in record. A field
        // missing from the old layout is written back as 0.
        int version;
        Bytes stored, written;
    } cases[] = {
        {5, CmdRec(12, L"s", Str(L"open") + Str(L"f") + Str(L"p") + I32(1)),
         CmdRec(12, L"s", Str(L"open") + Str(L"f") + Str(L"p") + I32(1) + I32(0))},
        {6, CmdRec(12, L"s", Str(L"open") + Str(L"f") + Str(L"p") + I32(1) + I32(1)),
         CmdRec(12, L"s", Str(L"open") + Str(L"f") + Str(L"p") + I32(1) + I32(1))},
        {1699, CmdRec(18, L"u", Str(L"p") + Str(L"c")), CmdRec(18, L"u", Str(L"p") + Str(L"c") + I32(0))},
        {1700, CmdRec(18, L"u", Str(L"p") + Str(L"c") + I32(1)), CmdRec(18, L"u", Str(L"p") + Str(L"c") + I32(1))},
    };
    for (const auto &c : cases) {
        ActionRec rec;
        rec.commands = I32(1) + c.stored;
        // The bytes and the loader must be given the same version, or the loader would look for
        // fields that are not there.
        auto action = LoadAction(rec.Encode(c.version), c.version);
        // The record is used again for the expected bytes, now encoded without a version, because
        // storing writes the current layout whatever version was loaded.
        rec.commands = I32(1) + c.written;
        EXPECT_EQ(Hex(rec.Encode()), Hex(StoreAction(*action))) << c.version;
    }
}

TEST(Variables, NewVariableIsUnassignedAndRoundTrips)
{
    ActionRec rec;
    rec.variables = Count({VarRec(L"", 119, L"", L""), VarRec(L"Card", 108, L"Number", L"Default")});
    Action action;
    // Left as constructed, this variable must store as type 119 with an empty name, value and
    // extra text, the first record above.
    action.mVariables.AddTail(new Variable);
    auto *card = new Variable;
    card->mvSetName(L"Card");
    // This kind is stored as 108, as the second record shows.
    card->mvSetType(Variable::e_CardValue);
    card->mvSetValue(L"Number");
    card->mvSetExtra(L"Default");
    action.mVariables.AddTail(card);
    EXPECT_EQ(Hex(rec.Encode()), Hex(StoreAction(action)));
    auto loaded = LoadAction(rec.Encode(), 3302);
    EXPECT_EQ(119, loaded->mVariables.GetHead()->miGetType());
    EXPECT_STREQ(L"Default", loaded->mVariables.GetTail()->moGetExtra());
}

TEST(Variables, SetVarOffersTwentyTwoKindsWithoutUnassigned)
{
    Action action;
    CmdSetVar setVar(&action);
    EXPECT_EQ(0, setVar.miGetType());
    EXPECT_STREQ(L"Set variables", setVar.moGetName());
    const auto &texts = setVar.moGetTypeTexts();
    EXPECT_EQ(22, texts.GetCount());
    CString s;
    // 119 is the type a new variable starts with, so it must not be offered as a choice.
    EXPECT_FALSE(texts.Lookup(119, s));
    // Asserted because the next line reads s, which holds the wanted text only after a successful
    // lookup.
    ASSERT_TRUE(texts.Lookup(100, s));
    EXPECT_STREQ(L"Static string", s);
    ASSERT_TRUE(texts.Lookup(122, s));
    EXPECT_STREQ(L"Reuse Serial Number", s);
}
