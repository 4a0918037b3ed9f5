/*
 * Runs small command lists through an action and checks which commands were reached, in what order
 * and with which file. A test builds commands as byte records, adds them to a RunFixture, calls
 * mbRun and compares mTrace, where the trace commands leave their name and the current file, or
 * "-" when none is selected. The trace grows over runs, so a test clears it or takes a new fixture
 * before it runs again. Message boxes are caught by a MessageBoxAnswerer, which has to exist
 * before the run starts.
 */
#include <gtest/gtest.h>

#include "RunFixture.h"
#include "Variable.h"
#include "MessageBoxAnswerer.h"

namespace
{
// The first argument of CmdRec is the number of the command's type: here 4 and 5 enclose a loop
// over the selected documents, 20 opens one over configurations, 2 is a label, 22 sets the cancel
// flag and 8 jumps.
Bytes start() { return CmdRec(4, L""); }
Bytes end() { return CmdRec(5, L""); }
Bytes configStart() { return CmdRec(20, L""); }
Bytes label(const wchar_t *name) { return CmdRec(2, name); }
Bytes cancel(const wchar_t *text) { return CmdRec(22, text); }
Bytes jump(int condition, const wchar_t *target, const wchar_t *left = L"", const wchar_t *right = L"",
           bool noCase = false)
{
    // The order of these fields is the stored layout of a jump. The flag is written as a whole
    // int.
    return CmdRec(8, L"", I32(condition) + Str(target) + Str(left) + Str(right) + I32(noCase ? 1 : 0));
}

typedef std::vector<std::wstring> Trace;
} // namespace

TEST(ActionRun, EmptyActionRunsNothing)
{
    RunFixture f;
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ(nullptr, f.mRun.mCursor);
}

// The blocks are counted before the first command runs, so the trace command put in front must
// leave nothing. Counting stops at an end without a start: for end, start the message says 0 and
// 1, the later start not being counted. Start, start, end is counted to its end and gives 2 and 1.
TEST(ActionRun, UnbalancedDocumentBlocksStopTheRunWithTheirCounts)
{
    const struct
    {
        std::vector<Bytes> commands;
        const wchar_t *message;
    } cases[] = {
        {{end(), start()}, L"Mismatch error.\n There are 0 start blocks and 1 end blocks in this action."},
        {{start(), start(), end()}, L"Mismatch error.\n There are 2 start blocks and 1 end blocks in this action."},
    };
    for (const auto &c : cases) {
        RunFixture f;
        f.mvTrace(L"first");
        for (const Bytes &b : c.commands)
            f.mvAdd(b);
        MessageBoxAnswerer boxes;
        EXPECT_FALSE(f.mbRun());
        EXPECT_TRUE(f.mTrace.empty());
        // An ASSERT, because the next lines read the first entry.
        ASSERT_EQ(1u, boxes.Seen().size());
        EXPECT_EQ(c.message, boxes.Seen()[0].text);
        EXPECT_EQ(L"Dispatch", boxes.Seen()[0].caption);
    }
}

TEST(ActionRun, ConfigurationBlocksAreNotChecked)
{
    RunFixture f;
    f.mvTrace(L"before");
    f.mvAdd(configStart());
    f.mvTrace(L"inside");
    // No configurations and no end: the loop start ends the run.
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ((Trace{L"before:-:"}), f.mTrace);
}

TEST(ActionRun, DocumentsLoopVisitsEveryFileThenGoesOnAfterTheEnd)
{
    RunFixture f;
    f.mvSelect({L"a.txt", L"b.txt", L"c.txt"});
    f.mvTrace(L"before");
    f.mvAdd(start());
    f.mvTrace(L"body");
    f.mvAdd(end());
    f.mvTrace(L"after");
    // The second run must begin at the first file again, so no loop position may survive the first
    // run.
    for (int run = 0; run < 2; run++) {
        f.mTrace.clear();
        EXPECT_TRUE(f.mbRun());
        // Commands outside the loop see the first selected file, after the loop as well as before
        // it.
        EXPECT_EQ((Trace{L"before:a.txt:", L"body:a.txt:", L"body:b.txt:", L"body:c.txt:", L"after:a.txt:"}),
                  f.mTrace);
    }
}

TEST(ActionRun, DocumentsLoopWithoutFilesSkipsItsBody)
{
    RunFixture f;
    f.mvAdd(start());
    f.mvTrace(L"body");
    f.mvAdd(end());
    f.mvTrace(L"after");
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ((Trace{L"after:-:"}), f.mTrace);
}

TEST(ActionRun, NestedDocumentsLoopsRunTheInnerOneForEachOuterPass)
{
    RunFixture f;
    f.mvSelect({L"a", L"b"});
    f.mvAdd(start());
    f.mvTrace(L"o");
    f.mvAdd(start());
    f.mvTrace(L"i");
    f.mvAdd(end());
    f.mvAdd(end());
    EXPECT_TRUE(f.mbRun());
    // The inner loop walks through both files and the outer one still goes on from a to b, so each
    // loop keeps its own position.
    EXPECT_EQ((Trace{L"o:a:", L"i:a:", L"i:b:", L"o:b:", L"i:a:", L"i:b:"}), f.mTrace);
}

// On the first pass X is not yet "done", so the conditional jump falls through, X is set, and the
// last jump finds L only by starting over from the top. On the second pass the condition holds and
// the run leaves through End. That gives two t entries.
TEST(ActionRun, JumpWrapsRoundToAnEarlierLabel)
{
    RunFixture f;
    f.mvAddVariable(L"X", Variable::e_StaticString, L"");
    f.mvAdd(label(L"L"));
    f.mvTrace(L"t");
    f.mvAdd(jump(1, L"End", L"%X%", L"done"));
    f.mvSetXDone();
    f.mvAdd(jump(0, L"L"));
    f.mvAdd(label(L"End"));
    f.mvTrace(L"end");
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ((Trace{L"t:-:", L"t:-:", L"end:-:"}), f.mTrace);
}

TEST(ActionRun, JumpToAMissingLabelFallsThrough)
{
    RunFixture f;
    f.mvAdd(jump(0, L"nowhere"));
    f.mvTrace(L"next");
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ((Trace{L"next:-:"}), f.mTrace);
}

// Here the jump is the last command, and the run ends instead of going back. As the jump has no
// condition, wrapping would repeat the list forever.
TEST(ActionRun, FinalJumpDoesNotWrapToAnEarlierLabel)
{
    RunFixture f;
    f.mvAdd(label(L"L"));
    f.mvTrace(L"t");
    f.mvAdd(jump(0, L"L"));
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ((Trace{L"t:-:"}), f.mTrace);
}

// "target" comes first but differs in case, so the search passes over it and over the trace behind
// it.
TEST(ActionRun, LabelsAreMatchedExactly)
{
    RunFixture f;
    f.mvAdd(jump(0, L"Target"));
    f.mvAdd(label(L"target"));
    f.mvTrace(L"skipped?");
    f.mvAdd(label(L"Target"));
    f.mvTrace(L"landed");
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ((Trace{L"landed:-:"}), f.mTrace);
}

TEST(ActionRun, JumpConditions)
{
    wchar_t exe[MAX_PATH];
    // The path of the running test is a file sure to exist, for condition 5, which jumps when the
    // file on the left is there.
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const struct
    {
        int condition;
        const wchar_t *left, *right;
        bool noCase, jumps;
    } cases[] = {
        {0, L"", L"", false, true},
        {1, L"abc", L"ABC", false, false},
        {1, L"abc", L"ABC", true, true},
        {2, L"%Ten%", L"9", false, true}, // numeric, not text order
        {2, L"9", L"10", false, false},
        {3, L"9", L"9.0", false, true},
        {4, L"a", L"b", false, true},
        {4, L"a", L"A", true, false},
        {5, exe, L"", false, true},
        {5, L"C:\\no such folder\\x.txt", L"", false, false},
        {7, L"a", L"a", false, false},
    };
    for (const auto &c : cases) {
        RunFixture f;
        f.mvAddVariable(L"Ten", Variable::e_StaticString, L"10");
        f.mvAdd(jump(c.condition, L"T", c.left, c.right, c.noCase));
        f.mvTrace(L"no");
        f.mvAdd(label(L"T"));
        EXPECT_TRUE(f.mbRun());
        // A taken jump skips the one trace command, so an empty trace means that it jumped.
        EXPECT_EQ(c.jumps, f.mTrace.empty()) << c.condition << " " << c.left << " " << c.right;
    }
}

// The text is compared with its case: "TRUE" sets the flag, while "true" clears it. The second
// fixture starts with the flag set so that the clearing can be seen.
TEST(ActionRun, CancelSetsTheActionsFlagFromItsText)
{
    RunFixture f;
    f.mvAdd(cancel(L"TRUE"));
    f.mbRun();
    EXPECT_TRUE(f.mAction.mbCancel);

    RunFixture g;
    g.mAction.mbCancel = true;
    g.mvAdd(cancel(L"true"));
    g.mbRun();
    EXPECT_FALSE(g.mAction.mbCancel);
}

TEST(ActionRun, AMessageBoxCommandShowsItsTextAndTheRunGoesOn)
{
    RunFixture f;
    f.mvAdd(CmdRec(3, L"hi", Str(L"hi")));
    f.mvTrace(L"after");
    MessageBoxAnswerer boxes;
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ((Trace{L"after:-:"}), f.mTrace);
    ASSERT_EQ(1u, boxes.Seen().size());
    EXPECT_EQ(L"hi", boxes.Seen()[0].text);
    EXPECT_EQ(L"Dispatch", boxes.Seen()[0].caption);
}

// The error is caught around the single command: the next one still runs, and the run as a whole
// reports success.
TEST(ActionRun, ComErrorEndsOnlyThatCommand)
{
    RunFixture f;
    f.mvThrowComError();
    f.mvTrace(L"after");
    EXPECT_TRUE(f.mbRun());
    EXPECT_EQ((Trace{L"after:-:"}), f.mTrace);
}
