// The actions of a vault, kept in the vault dictionary "VuskAddInDict" shared by every client:
// key 0 the hexadecimal text of the action list stream, key 1 the busy lock, key 2 the change
// counter, key 3 the highest action id ever given in the vault (absent in a vault written before
// it was kept, or holding no id: the highest stored id counts then). Loads and saves take the lock;
// a save merges what other clients stored meanwhile.
#pragma once

#include <afx.h>
#include <afxtempl.h>

#include <set>

#include "ZemVault.h"

class Action;

typedef CList<Action *, Action *> ActionList;

extern const wchar_t gszActionDictionary[];

class ActionStore
{
public:
    ActionStore();
    virtual ~ActionStore();
    ActionStore(const ActionStore &) = delete;
    ActionStore &operator=(const ActionStore &) = delete;

    bool mbLockActionStore(IZemDictionary *pDictionary);
    void mvUnlockActionStore(IZemDictionary *pDictionary);
    // -1 when the read fails, 0 when the counter is absent.
    int miReadChangeCounter(IZemDictionary *pDictionary);
    // Key 3: -1 when the read fails, 0 when it is absent or holds no id (then noted).
    int miReadHighestGiven(IZemDictionary *pDictionary);
    // A load that fails keeps the list as it was, except in a vault that holds no actions yet:
    // its list is empty.
    bool mbLoadActions(IZemVault5 *pVault);
    bool mbSaveActions(IZemVault5 *pVault);
    // Merges the stored list into this one by the actions' ids; actions added here whose ids
    // another client may have given (up to the stored highest id given) get new ones. The new
    // highest action id, or -1.
    int mbMergeStoredActions(IZemDictionary *pDictionary, int iHighestGiven);
    // Writes the list stream, or reads one and replaces the list only when the whole stream
    // was read.
    void mvSerializeActions(CArchive &ar);

    // Owned, in menu order once sorted.
    ActionList mActions;
    int miHighestId = 101;
    int miHighestIdAtLoad = 101;
    bool mbLockHeld = false;
    int miChangeCounter = 0;
    bool mbActionsLoaded = false;
    // Key 3 held something that is no id at a load or save: it was ignored.
    bool mbHighestGivenIgnored = false;
    // The last save was refused because an action added here needed an id past the highest there is.
    bool mbNoIdLeft = false;

private:
    // What a vault without stored actions loads as: no actions, ids counted on from the highest
    // one given.
    void mvLoadNothing(int iHighestGiven);
    // Writes the highest id given, the text and the next change counter. Once the text is
    // written, it is what the next merge starts from, also when the counter cannot be written.
    bool mbWriteStore(IZemDictionary *pDictionary, const CString &sText, int iCounter);
    // The ids of the actions as stored at the last load or save.
    void mvRememberStoredActions();
    POSITION mpFindKnownAction(int iId) const;
    // Reads an action list stream into a new list; the stream's version and count come first.
    static void mvReadActionList(CArchive &ar, ActionList &actions);
    // The hexadecimal text of the list stream; false after a failure of the archive.
    bool mbEncodeActions(CString &sText);

    // While the stored text cannot be read, a save would overwrite stored actions that this client
    // never saw: saves are refused. A load that failed for another reason (the lock, a failed
    // read) blocks nothing: the save locks, compares the counter and merges.
    bool mbStoredTextUnreadable = false;
    std::set<int> mStoredIds;
};

// Deletes every action of a list and empties it.
void gvDeleteActions(ActionList &actions);
