/*
 * Checks how an Action is read from and written to its binary record, mainly through LoadAction
 * and StoreAction. Records come either from one hand-written hex string, which pins the byte
 * layout independently of the helpers, or from ActionRec and the small encoders such as I32, Str
 * and CmdRec, which let a test alter one field. Well-formed records are compared field by field
 * after loading, and the golden and default ones also as hex after storing. Damaged or forged
 * records must end in a CArchiveException with a definite cause, which archiveExceptionCause
 * extracts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Action.h"
#include "Cmd.h"
#include "CmdFactory.h"
#include "HexStringFile.h"
#include "StreamBytes.h"
#include "Variable.h"

namespace
{
// One action with one label command and one static variable, as the stream holds it.
const wchar_t gszGoldenRecord[] = L"01000000"          // trigger flags: menu command
                                  L"FFFEFF014D00"      // menu text "M"
                                  L"FFFEFF014E00"      // name "N"
                                  L"FFFEFF00"          // description ""
                                  L"66000000"          // id 102
                                  L"FFFEFF00FFFEFF00"  // state and check-out condition paths
                                  L"FFFEFF00"          // add condition path
                                  L"0000000000000000"  // state id, check-out kind
                                  L"010000000100000001000000" // the three after-flags
                                  L"01000000"          // one command
                                  L"02000000FFFEFF014C00" // label "L"
                                  L"01000000"          // one variable
                                  L"FFFEFF015600" L"64000000" L"FFFEFF017800" L"FFFEFF00"; // V, 100, x, ""

// Returns the m_cause of the archive exception that loading raises, or -1 when the record loads.
// MFC throws these exceptions by pointer, so the cause is copied out before Delete releases the
// object.
int archiveExceptionCause(const Bytes &bytes, int version)
{
    try {
        LoadAction(bytes, version);
    } catch (CArchiveException *e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}
} // namespace

TEST(ActionStream, GoldenRecordReadsAndWritesByteForByte)
{
    Bytes golden = FromHex(gszGoldenRecord);
    auto action = LoadAction(golden, 3302);
    EXPECT_EQ(1, action->miGetTriggerFlags());
    EXPECT_STREQ(L"M", action->moGetMenuText());
    EXPECT_STREQ(L"N", action->moGetName());
    EXPECT_EQ(102, action->miGetId());
    ASSERT_EQ(1, action->mCommands.GetCount());
    EXPECT_EQ(e_CmdLabel, action->mCommands.GetHead()->miGetType());
    EXPECT_STREQ(L"L", action->mCommands.GetHead()->moGetText());
    ASSERT_EQ(1, action->mVariables.GetCount());
    Variable *v = action->mVariables.GetHead();
    EXPECT_STREQ(L"V", v->moGetName());
    EXPECT_EQ(100, v->miGetType());
    EXPECT_STREQ(L"x", v->moGetValue());
    // Both sides are compared as hex text, so a field that is lost, reordered or written in
    // another width shows up in the failure message.
    EXPECT_EQ(gszGoldenRecord, Hex(StoreAction(*action)));
}

// A default ActionRec and a default Action must encode to the same bytes, so the defaults of the
// test encoder and of the class cannot drift apart. Storing must not mark the action as modified
// either.
TEST(ActionStream, NewActionWritesEveryFieldWithItsDefault)
{
    Action action;
    ActionRec rec;
    EXPECT_EQ(Hex(rec.Encode()), Hex(StoreAction(action)));
    EXPECT_FALSE(action.mbModified);
    EXPECT_FALSE(action.mbIsRemoved());
}

// Every optional field in the record differs from its default, so the result shows whether it was
// read. Version 1 reads none of them, version 2 reads the state and check-out flags, and version 3
// adds the add flag and its path.
TEST(ActionStream, OlderVersionsKeepTheDefaultsOfAbsentFields)
{
    ActionRec rec;
    rec.name = L"old";
    rec.addPath = L"ignored";
    rec.stateAfter = 0;
    rec.checkOutAfter = 2;
    rec.addAfter = 0;
    const struct
    {
        int version;
        bool stateAfter, checkOutAfter, addAfter;
        const wchar_t *addPath;
    } cases[] = {
        {1, true, true, true, L""},
        {2, false, false, true, L""},
        {3, false, false, false, L"ignored"},
        {3302, false, false, false, L"ignored"},
    };
    for (const auto &c : cases) {
        // The record is encoded and read with the same version; otherwise the reader would take
        // the bytes of one field for another.
        auto action = LoadAction(rec.Encode(c.version), c.version);
        EXPECT_STREQ(L"old", action->moGetName()) << c.version;
        EXPECT_EQ(c.stateAfter, action->mbStateAfter) << c.version;
        EXPECT_EQ(c.checkOutAfter, action->mbCheckOutAfter) << c.version; // 2 is not true
        EXPECT_EQ(c.addAfter, action->mbAddAfter) << c.version;
        EXPECT_STREQ(c.addPath, action->msAddPath) << c.version;
    }
}

// Type 26 stands for a command the reader does not know. The cause is checked first, then the
// record is read again into an action that outlives the exception, so that its partial content can
// be examined.
TEST(ActionStream, UnknownCommandTypeFailsTheReadAndKeepsTheCommandsBeforeIt)
{
    ActionRec rec;
    rec.commands = Count({CmdRec(2, L"first"), CmdRec(26, L"?")});
    Bytes bytes = rec.Encode();
    EXPECT_EQ(CArchiveException::badIndex, archiveExceptionCause(bytes, 3302));

    HexStringFile file;
    ASSERT_TRUE(file.mbLoadHex(Hex(bytes).c_str()));
    Action action;
    // The archive is declared after the file it reads from, so it is destroyed first and never
    // refers to a closed file object.
    CArchive ar(&file, CArchive::load);
    try {
        action.Serialize(ar, 3302);
        ADD_FAILURE() << "no exception";
    } catch (CArchiveException *e) {
        e->Delete();
    }
    ASSERT_EQ(1, action.mCommands.GetCount());
    EXPECT_STREQ(L"first", action.mCommands.GetHead()->moGetText());
}

TEST(ActionStream, TruncatedRecordRaisesEndOfFile)
{
    Bytes golden = FromHex(gszGoldenRecord);
    // The cuts fall before the flags, inside their four bytes, right after the menu text (4 + 4 +
    // 2 = 10 bytes) and before the length byte of the last empty string.
    for (size_t n : {size_t(0), size_t(3), size_t(10), golden.size() - 1}) {
        Bytes cut(golden.begin(), golden.begin() + n);
        EXPECT_EQ(CArchiveException::endOfFile, archiveExceptionCause(cut, 3302)) << n;
    }
}

TEST(ActionStream, ForgedLengthsAndCountsEndAtTheData)
{
    // The first record's string starts with FF FE FF for wide text, then FF and FF FF, which
    // announce a 32-bit length, here FE FF FF FF. A reader must stop at the real end of the data
    // whatever the length or count claims.
    const struct
    {
        Bytes bytes;
        int cause;
    } cases[] = {
        // a menu text claiming 0xFFFFFFFE characters
        {I32(1) + Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF} + Bytes(64, 0x41),
         CArchiveException::endOfFile},
        // two billion commands: the variable count after the one present reads as command type 0
        {[] {
             ActionRec r;
             r.commands = I32(2000000000) + CmdRec(2, L"x");
             return r.Encode();
         }(),
         CArchiveException::badIndex},
        // a combo box claiming two billion choices
        {[] {
             ActionRec r;
             r.commands = Count({CmdRec(6, L"", Str(L"p") + Str(L"v") + I32(0x7FFFFFFF) + Str(L"a"))});
             return r.Encode();
         }(),
         CArchiveException::endOfFile},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.cause, archiveExceptionCause(c.bytes, 3302));
}

TEST(ActionStream, OldWritersNarrowStringsAreWidened)
{
    // The fields follow the golden record's order, ending with three flags of 1 and empty command
    // and variable lists. Only the menu text is narrow, so the reader has to choose the width for
    // each string separately.
    Bytes bytes = I32(0) + NarrowStr("menu") + Str(L"name") + Str(L"") + I32(0) + Str(L"") + Str(L"") + Str(L"") +
                  I32(0) + I32(0) + I32(1) + I32(1) + I32(1) + I32(0) + I32(0);
    auto action = LoadAction(bytes, 3302);
    EXPECT_STREQ(L"menu", action->moGetMenuText());
    EXPECT_STREQ(L"name", action->moGetName());
}

TEST(ActionStream, LongTextsTakeTheSixteenBitLength)
{
    Action action;
    action.mvSetName(CString(L'n', 300));
    Bytes bytes = StoreAction(action);
    // 300 is 0x012C, stored low byte first as 2C 01. The FF before it says that the length does
    // not fit in one byte.
    const Bytes prefix = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
    EXPECT_TRUE(std::search(bytes.begin(), bytes.end(), prefix.begin(), prefix.end()) != bytes.end());
    EXPECT_EQ(300, LoadAction(bytes, 3302)->moGetName().GetLength());
}
