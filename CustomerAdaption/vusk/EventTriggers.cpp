/*
 * Picks the actions whose trigger settings and path condition fit a vault event, and runs them.
 * Check-out and add events go through mbRunMatching, which runs an action once, for the first path
 * that fits; state changes are first gathered per action, so that one run gets all its files. Both
 * ways test paths with mbMatchConditionPath. bCancel starts as false and can become true only when
 * bAfter is false.
 */
#include "EventTriggers.h"

#include "Action.h"
#include "CmdSupport.h"

using ATL::CComBSTR;
using ATL::CComPtr;

StateActionData::StateActionData(IZemVault5 *pVault, HWND hParent, const CString &sPath, long lFileId,
                                 long lFolderId, long lStateId)
    : msName(goAfterLastBackslash(sPath)), msPath(sPath), mlStateId(lStateId)
{
    AddTail(msName);
    mFileIds.AddTail(lFileId);
    mFlags.AddTail(false);
    mFolderIds.AddTail(lFolderId);
    // mRun holds plain pointers into this object, which must therefore stay at its address for as
    // long as mRun is used.
    mRun.mpVault = pVault;
    mRun.mhParent = hParent;
    mRun.mlFolderId = lFolderId;
    mRun.mpNames = this;
    mRun.mpFileIds = &mFileIds;
    mRun.mpFlags = &mFlags;
    mRun.mpFolderIds = &mFolderIds;
    mRun.mvRewindFiles();
}

// pfnWants tests trigger, timing and kind, and pCondition names the Action field that holds the
// path condition, so check-out and add events can share this loop. The callers' lambdas must
// capture nothing, or they would not convert to a plain function pointer.
bool EventTriggers::mbRunMatching(const ActionList &actions, const CStringList &paths, ActionData &run, bool bAfter,
                                  bool &bCancel, bool (*pfnWants)(const Action &, bool, int), int iKind,
                                  CString Action::*pCondition)
{
    bCancel = false;
    bool bRan = false;
    for (POSITION pos = actions.GetHeadPosition(); pos;) {
        Action *pAction = actions.GetNext(pos);
        if (!pfnWants(*pAction, bAfter, iKind))
            continue;
        for (POSITION p = paths.GetHeadPosition(); p;) {
            if (!mbMatchConditionPath(pAction->*pCondition, paths.GetNext(p), run))
                continue;
            pAction->mbCancel = false;
            run.mpOwner = pAction;
            pAction->mbRun(run);
            if (!bAfter)
                bCancel = pAction->mbCancel;
            bRan = true;
            // One matching path is enough: with two matching files the action still runs once.
            break;
        }
    }
    return bRan;
}

bool EventTriggers::mbRunCheckOutTriggers(const ActionList &actions, const CStringList &paths, ActionData &run,
                                          bool bAfter, int iCheckOutKind, bool &bCancel)
{
    auto wants = [](const Action &a, bool after, int kind) {
        return (a.miGetTriggerFlags() & e_TriggerCheckOut) && a.mbCheckOutAfter == after && a.miCheckOutKind == kind;
    };
    return mbRunMatching(actions, paths, run, bAfter, bCancel, wants, iCheckOutKind, &Action::msCheckOutPath);
}

bool EventTriggers::mbRunAddTriggers(const ActionList &actions, const CStringList &paths, ActionData &run, bool bAfter,
                                     bool &bCancel)
{
    auto wants = [](const Action &a, bool after, int) {
        return (a.miGetTriggerFlags() & e_TriggerAdd) && a.mbAddAfter == after;
    };
    return mbRunMatching(actions, paths, run, bAfter, bCancel, wants, 0, &Action::msAddPath);
}

namespace
{
// The files of one state-change event that matched one action, and the context they run in.
struct MatchedFiles
{
    CStringList names;
    CList<long> fileIds;
    CList<bool> flags;
    CList<long> folderIds;
    CList<long> menuFolderIds;
    ActionData run;
};
} // namespace

bool EventTriggers::mbRunStateChangeTriggers(const ActionList &actions,
                                             const std::vector<std::unique_ptr<StateActionData>> &entries,
                                             bool bAfter, bool &bCancel)
{
    bCancel = false;
    std::vector<std::pair<Action *, std::unique_ptr<MatchedFiles>>> matched;
    for (POSITION pos = actions.GetHeadPosition(); pos;)
        matched.emplace_back(actions.GetNext(pos), std::make_unique<MatchedFiles>());
    for (const auto &entry : entries) {
        for (auto &[pAction, pFiles] : matched) {
            if (!(pAction->miGetTriggerFlags() & e_TriggerStateChange) || pAction->mbStateAfter != bAfter ||
                pAction->miStateId != entry->mlStateId ||
                !mbMatchConditionPath(pAction->msStatePath, entry->msPath, entry->mRun))
                continue;
            pAction->mbCancel = false;
            pFiles->names.AddTail(entry->msName);
            pFiles->fileIds.AddTail(entry->mFileIds.GetHead());
            pFiles->folderIds.AddTail(entry->mFolderIds.GetHead());
            // These are single values, so with several matching entries the last one sets them.
            pFiles->run.mhParent = entry->mRun.mhParent;
            pFiles->run.mlFolderId = entry->mRun.mlFolderId;
            pFiles->run.mpVault = entry->mRun.mpVault;
        }
    }
    bool bRan = false;
    for (auto &[pAction, pFiles] : matched) {
        if (pFiles->names.IsEmpty())
            continue;
        ActionData &run = pFiles->run;
        // The lists are complete now, and they live on the heap in MatchedFiles, so the pointers
        // hold while matched exists.
        run.mpNames = &pFiles->names;
        run.mpFileIds = &pFiles->fileIds;
        run.mpFlags = &pFiles->flags;
        run.mpFolderIds = &pFiles->folderIds;
        run.mpMenuFolderIds = &pFiles->menuFolderIds;
        run.mbBeforeEvent = !bAfter;
        run.mvRewindFiles();
        run.mpOwner = pAction;
        pAction->mbRun(run);
        // Once one action cancels, the event stays cancelled, though later actions still run.
        if (!bAfter)
            bCancel = bCancel || pAction->mbCancel;
        bRan = true;
    }
    return bRan;
}

// Compares without regard to case, with % standing for any run of characters, even none. An empty
// condition fits any path, even without a vault; otherwise a root that cannot be read means no
// match.
bool EventTriggers::mbMatchConditionPath(const CString &sCondition, const CString &sPath, const ActionData &run)
{
    if (sCondition.IsEmpty())
        return true;
    CComBSTR bsRoot;
    if (!run.mpVault || FAILED(run.mpVault->QueryRootPath(&bsRoot)))
        return false;
    CString sRoot = CString(bsRoot ? static_cast<const wchar_t *>(bsRoot) : L"");
    CString sCond = sCondition, sRest = sPath;
    sRoot.MakeLower();
    sCond.MakeLower();
    sRest.MakeLower();
    // The root is cut from each side on its own, so a condition may be written with it or relative
    // to it.
    if (!sRoot.IsEmpty() && sRest.Left(sRoot.GetLength()) == sRoot)
        sRest = sRest.Mid(sRoot.GetLength());
    if (!sRoot.IsEmpty() && sCond.Left(sRoot.GetLength()) == sRoot)
        sCond = sCond.Mid(sRoot.GetLength());
    // The first occurrence of each literal is taken; there is no backtracking.
    for (;;) {
        int n = sCond.Find(L'%');
        // sCond is empty here only when the condition was just the root, which fits any path.
        if (n < 0)
            return sCond.IsEmpty() || sCond == sRest;
        if (n > 0) {
            if (sRest.GetLength() < n || sCond.Left(n) != sRest.Left(n))
                return false;
            sCond = sCond.Mid(n);
            sRest = sRest.Mid(n);
            continue;
        }
        sCond.TrimLeft(L'%');
        if (sCond.IsEmpty())
            return true;
        int next = sCond.Find(L'%');
        CString sLiteral = next < 0 ? sCond : sCond.Left(next);
        int at = sRest.Find(sLiteral);
        if (at < 0)
            return false;
        // The literal stays at the front of sRest for the next round to compare. With the
        // condition \parts\%.txt, a.txt becomes .txt and matches, while a.txt.txt becomes
        // .txt.txt, which differs from .txt and fails.
        sRest = sRest.Mid(at);
    }
}

// Gives the id of the folder that holds the path, or 0 when the lookup returns anything but S_OK
// (S_FALSE included) or the id cannot be read.
long EventTriggers::miGetFolderIdOfPath(IZemVault5 *pVault, const CString &sPath)
{
    CComPtr<IZemFolder> pFolder;
    long lId = 0;
    if (pVault->LookUpFolderByPath(CComBSTR(goBeforeLastBackslash(sPath)), &pFolder) != S_OK || !pFolder ||
        FAILED(pFolder->FolderId(&lId)))
        return 0;
    return lId;
}
