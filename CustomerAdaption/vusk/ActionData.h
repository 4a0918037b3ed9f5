// The run context of one run of an action: who started it, on which files, where the run stands
// in the command list and in the file list, the current configuration and the serial numbers taken.
#pragma once

#include <afx.h>
#include <afxcoll.h>
#include <afxtempl.h>
#include <atlcomcli.h>
#include <map>
#include <set>

#include "ZemVault.h"

class Action;

class ActionData
{
public:
    ActionData() = default;
    virtual ~ActionData() = default;
    ActionData(const ActionData &) = delete;
    ActionData &operator=(const ActionData &) = delete;

    // Sets the current positions to the heads of the file lists.
    void mvRewindFiles();
    // The current file's id and folder id, 0 when there is no current file.
    long mlGetCurrentFileId() const;
    long mlGetCurrentFolderIdOfFile() const;

    HWND mhParent = nullptr;
    ATL::CComPtr<IZemVault5> mpVault;
    // The file lists run in parallel; they belong to whoever built the context.
    CStringList *mpNames = nullptr;
    CList<long> *mpFileIds = nullptr;
    CList<bool> *mpFlags = nullptr;
    CList<long> *mpFolderIds = nullptr;
    CList<long> *mpMenuFolderIds = nullptr;
    long mlFolderId = 0;
    Action *mpOwner = nullptr;
    POSITION mCursor = nullptr;
    POSITION mNamePos = nullptr;
    POSITION mFileIdPos = nullptr;
    POSITION mFlagPos = nullptr;
    POSITION mFolderIdPos = nullptr;
    CString msCurrentConfig;
    int miRunCounter = 0;
    bool mbBeforeEvent = false;
    std::map<CString, CString> mSerialNumbers;
    // Files that a check-out before a state change found checked out here already: a later
    // check-in of the same file in the run leaves them so. Cleared when a run starts.
    std::set<long> mKeptCheckedOut;
    // Variables that a command set to a path it has checked: whole paths, which may root a path.
    std::set<CString> mWholePathVariables;
};
