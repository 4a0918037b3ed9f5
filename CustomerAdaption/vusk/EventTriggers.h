// Runs the stored actions whose triggers match a vault event: the trigger bit, before or after,
// the check-out kind or the workflow state, and a path condition that an affected file meets.
#pragma once

#include <afx.h>
#include <afxtempl.h>

#include <memory>
#include <vector>

#include "ActionData.h"
#include "ActionStore.h"

// One file of a state-change event, with a run context over its own one-file lists.
class StateActionData : public CStringList
{
public:
    StateActionData(IZemVault5 *pVault, HWND hParent, const CString &sPath, long lFileId, long lFolderId,
                    long lStateId);

    CList<long> mFileIds;
    CList<bool> mFlags;
    CList<long> mFolderIds;
    ActionData mRun;
    CString msName;
    CString msPath;
    long mlStateId;
};

class EventTriggers
{
public:
    // Check-out kinds: 1 check out, 2 check in, 3 undo check-out. Each runs every matching action
    // with the shared run context; for a before-event the last action run decides the cancel.
    static bool mbRunCheckOutTriggers(const ActionList &actions, const CStringList &paths, ActionData &run, bool bAfter,
                                      int iCheckOutKind, bool &bCancel);
    static bool mbRunAddTriggers(const ActionList &actions, const CStringList &paths, ActionData &run, bool bAfter,
                                 bool &bCancel);
    // Each matching action runs once with the files that matched it; any of them cancels.
    static bool mbRunStateChangeTriggers(const ActionList &actions,
                                         const std::vector<std::unique_ptr<StateActionData>> &entries, bool bAfter,
                                         bool &bCancel);
    // "%" stands for any text; the vault's root is taken off the front of both.
    static bool mbMatchConditionPath(const CString &sCondition, const CString &sPath, const ActionData &run);
    static long miGetFolderIdOfPath(IZemVault5 *pVault, const CString &sPath);

private:
    static bool mbRunMatching(const ActionList &actions, const CStringList &paths, ActionData &run, bool bAfter,
                              bool &bCancel, bool (*pfnWants)(const Action &, bool, int), int iKind,
                              CString Action::*pCondition);
};
