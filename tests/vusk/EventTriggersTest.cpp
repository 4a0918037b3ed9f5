// Which stored actions a vault event runs: the path conditions, before and after, the kinds, the
// state, one run per action with its matching files, and the cancel result.
#include <gtest/gtest.h>

#include "Cmd.h"
#include "EventTriggers.h"
#include "VaultCommandFixture.h"

namespace
{
// Records "action:file" for every file the action's run goes over ("action:-" for none).
class TraceFilesCmd : public Cmd
{
public:
    // 93 is none of the types 1 to 25 in the command table, so the command is added to an action
    // by hand and not loaded from bytes.
    TraceFilesCmd(Action *pOwner, std::vector<std::wstring> &trace)
        : Cmd(pOwner, static_cast<CmdTypeId>(93), 0, L"trace"), mTrace(trace)
    {
    }
    // Writes one entry for each file name in the run's list, in list order. A run before the event
    // adds a suffix, so file a.dwg in action "drawings" gives "drawings:a.dwg:before", and the
    // same file after the event gives "drawings:a.dwg".
    bool mbExecute(ActionData &run) override
    {
        if (!run.mpNames || run.mpNames->IsEmpty())
            mTrace.push_back(std::wstring(mpGetOwner()->moGetName().GetString()) + L":-");
        for (POSITION pos = run.mpNames->GetHeadPosition(); pos;)
            mTrace.push_back(std::wstring(mpGetOwner()->moGetName().GetString()) + L":" +
                             run.mpNames->GetNext(pos).GetString() + (run.mbBeforeEvent ? L":before" : L""));
        return true;
    }

private:
    // Refers to the fixture's vector, which must outlive the command.
    std::vector<std::wstring> &mTrace;
};

class EventTriggersTest : public VaultCommandTest
{
protected:
    // The list holds plain pointers, so the actions are deleted here. The destructor's body runs
    // before the members go, so mTrace still exists while the commands that refer to it are
    // destroyed.
    ~EventTriggersTest() override
    {
        while (!mActions.IsEmpty())
            delete mActions.RemoveHead();
    }
    // An action that traces its files and then, when given, sets its cancel flag to the text.
    Action *Add(const wchar_t *name, ActionRec rec, const wchar_t *cancel = nullptr)
    {
        // The record is passed by value, so a caller can add the same one under several names and
        // cancel texts.
        rec.name = name;
        // Without a cancel text the stored action has a command count of 0 and leaves the cancel
        // flag alone.
        rec.commands = cancel ? Count({CmdRec(22, cancel)}) : I32(0);
        // The action leaves its unique_ptr here and belongs to mActions from then on.
        Action *action = LoadAction(rec.Encode(), 3302).release();
        // Put at the head, so the files are recorded before the cancel command, if there is one,
        // gets its turn.
        action->mCommands.AddHead(new TraceFilesCmd(action, mTrace));
        mActions.AddTail(action);
        return action;
    }
    // The run supplies the vault, and with it the root that conditions starting with a backslash
    // are measured from.
    bool Match(const std::wstring &condition, const std::wstring &path)
    {
        return EventTriggers::mbMatchConditionPath(condition.c_str(), path.c_str(), f.mRun);
    }

    ActionList mActions;
    std::vector<std::wstring> mTrace;
};
} // namespace

// Letter case is ignored, % stands for a run of characters, and a condition may start at the
// vault's root or give the full path. It has to cover the path to its end: "a.dw" does not match
// a.dwg. "%.txt" is expected not to match a.txt.txt, although that path ends in .txt.
TEST_F(EventTriggersTest, ConditionPaths)
{
    const std::wstring drawing = Path(L"Proj\\Drawings\\a.dwg");
    const struct
    {
        std::wstring condition, path;
        bool match;
    } cases[] = {
        {L"", drawing, true},
        {L"%", drawing, true},
        {L"%\\drawings\\%", drawing, true},
        {L"%.txt", Path(L"a.txt.txt"), false},
        {L"%.dwg", drawing, true},
        {L"\\proj\\%", drawing, true},
        {Path(L"PROJ\\%"), drawing, true},
        {L"\\other\\%", drawing, false},
        {L"\\proj\\drawings\\a.dwg", drawing, true},
        {L"\\proj\\drawings\\a.dw", drawing, false},
        {L"%len (2)%", Path(L"Len (2)\\x.txt"), true},
        {L"\\proj\\drawings\\a.dwg\\longer", drawing, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.match, Match(c.condition, c.path)) << c.condition << " ~ " << c.path;
    // Without the vault's root nothing but the empty condition matches.
    f.mRun.mpVault.Release();
    // With a vault this condition matched the same path, so the missing root alone makes it fail.
    EXPECT_FALSE(Match(L"%", drawing));
    EXPECT_TRUE(Match(L"", drawing));
}

// Five actions are offered, and each but "in" differs from the event in one respect: before
// instead of after, kind 1 instead of 2, another folder, or a menu trigger.
TEST_F(EventTriggersTest, CheckOutKindsAndBeforeOrAfter)
{
    ActionRec checkIn;
    checkIn.flags = e_TriggerCheckOut;
    checkIn.checkOutKind = 2;
    // Copied before the one change, so everything else stays equal to the check-in action.
    ActionRec checkInBefore = checkIn;
    checkInBefore.checkOutAfter = 0;
    ActionRec checkOut = checkIn;
    checkOut.checkOutKind = 1;
    ActionRec elsewhere = checkIn;
    elsewhere.checkOutPath = L"%\\other\\%";
    ActionRec menu;
    menu.flags = e_TriggerMenu;
    Add(L"in", checkIn);
    Add(L"inBefore", checkInBefore);
    Add(L"out", checkOut);
    Add(L"elsewhere", elsewhere);
    Add(L"menu", menu);
    AddFile(L"Proj\\a.txt", "a");
    Select(L"Proj\\a.txt");
    CStringList paths;
    paths.AddTail(Path(L"Proj\\a.txt").c_str());
    // Starts as true so that the check below shows the call itself clears it.
    bool cancel = true;
    EXPECT_TRUE(EventTriggers::mbRunCheckOutTriggers(mActions, paths, f.mRun, true, 2, cancel));
    EXPECT_FALSE(cancel);
    EXPECT_EQ((std::vector<std::wstring>{L"in:a.txt"}), mTrace);
    mTrace.clear();
    // No action has kind 3, so the result is false and nothing is traced; the trace was cleared
    // first to make that visible.
    EXPECT_FALSE(EventTriggers::mbRunCheckOutTriggers(mActions, paths, f.mRun, true, 3, cancel));
    EXPECT_TRUE(mTrace.empty());
}

TEST_F(EventTriggersTest, TheLastBeforeCheckInActionDecidesTheCancel)
{
    ActionRec before;
    before.flags = e_TriggerCheckOut;
    before.checkOutKind = 2;
    before.checkOutAfter = 0;
    CStringList paths;
    paths.AddTail(Path(L"a.txt").c_str());
    const struct
    {
        // The cancel texts of the two actions. In the last case the second action has no cancel
        // command at all, and that still undoes the TRUE of the first.
        const wchar_t *first, *second;
        bool cancel;
    } cases[] = {{L"TRUE", L"FALSE", false}, {L"FALSE", L"TRUE", true}, {L"TRUE", nullptr, false}};
    for (const auto &c : cases) {
        // Removes the actions of the previous case, which would otherwise run again and add their
        // own cancel results.
        while (!mActions.IsEmpty())
            delete mActions.RemoveHead();
        Add(L"first", before, c.first);
        Add(L"second", before, c.second);
        // Preset to the opposite of the expected value, so a call that left it untouched would
        // fail.
        bool cancel = !c.cancel;
        EXPECT_TRUE(EventTriggers::mbRunCheckOutTriggers(mActions, paths, f.mRun, false, 2, cancel));
        EXPECT_EQ(c.cancel, cancel) << c.first << " " << (c.second ? c.second : L"-");
    }
}

TEST_F(EventTriggersTest, StateChangeRunsEachActionOnceWithItsFiles)
{
    ActionRec drawings;
    drawings.flags = e_TriggerStateChange;
    // The entries below pass 7 as their last argument, so the two actions with this state run and
    // the copy with state 8 does not.
    drawings.stateId = 7;
    drawings.statePath = L"%.dwg";
    // Zero makes this a trigger that runs before the change; the copies made from this record
    // inherit it.
    drawings.stateAfter = 0;
    ActionRec all = drawings;
    all.statePath = L"";
    ActionRec otherState = all;
    otherState.stateId = 8;
    Add(L"drawings", drawings, L"FALSE");
    Add(L"all", all, L"TRUE");
    Add(L"other", otherState);
    std::vector<std::unique_ptr<StateActionData>> entries;
    const wchar_t *names[] = {L"a.dwg", L"b.txt", L"c.dwg"};
    long id = 1;
    for (const wchar_t *name : names)
        entries.push_back(std::make_unique<StateActionData>(mVault, nullptr, (Path(L"Proj\\") + name).c_str(), id++,
                                                            3, 7));
    bool cancel = false;
    // The trace is grouped by action, not by file: "drawings" goes over its two .dwg files first,
    // then "all" over all three in the order of the entries.
    EXPECT_TRUE(EventTriggers::mbRunStateChangeTriggers(mActions, entries, false, cancel));
    EXPECT_EQ((std::vector<std::wstring>{L"drawings:a.dwg:before", L"drawings:c.dwg:before", L"all:a.dwg:before",
                                         L"all:b.txt:before", L"all:c.dwg:before"}),
              mTrace);
    // Any of the actions run before the change cancels it.
    EXPECT_TRUE(cancel);
    mTrace.clear();
    // None of the actions runs after the change, so the result is false. The cancel flag is still
    // true from the first call, which shows that it is reset even when nothing runs.
    EXPECT_FALSE(EventTriggers::mbRunStateChangeTriggers(mActions, entries, true, cancel));
    EXPECT_FALSE(cancel);
}

// One of the two paths fits the condition, which is enough to run the action once. No file was
// selected for the run, so the trace shows "-" in place of a name.
TEST_F(EventTriggersTest, AddTriggersAndTheFolderOfAPath)
{
    ActionRec added;
    added.flags = e_TriggerAdd;
    added.addPath = L"\\proj\\%";
    Add(L"added", added);
    Folder(L"Proj");
    CStringList paths;
    paths.AddTail(Path(L"Other\\x.txt").c_str());
    paths.AddTail(Path(L"Proj\\x.txt").c_str());
    bool cancel = true;
    EXPECT_TRUE(EventTriggers::mbRunAddTriggers(mActions, paths, f.mRun, true, cancel));
    EXPECT_FALSE(cancel);
    EXPECT_EQ((std::vector<std::wstring>{L"added:-"}), mTrace);
    long projId = 0;
    Folder(L"Proj")->FolderId(&projId);
    // The file itself was not added to the vault: its folder is all that has to exist. A folder
    // that is not there gives 0.
    EXPECT_EQ(projId, EventTriggers::miGetFolderIdOfPath(mVault, Path(L"Proj\\x.txt").c_str()));
    EXPECT_EQ(0, EventTriggers::miGetFolderIdOfPath(mVault, Path(L"None\\x.txt").c_str()));
}
