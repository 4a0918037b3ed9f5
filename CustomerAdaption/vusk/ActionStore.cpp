#include "ActionStore.h"

#include <atlcomcli.h>
#include <limits.h>
#include <wchar.h>
#include <algorithm>
#include <memory>
#include <set>

#include "Action.h"
#include "HexStringFile.h"
#include "VuskText.h"

using ATL::CComBSTR;
using ATL::CComPtr;

const wchar_t gszActionDictionary[] = L"VuskAddInDict";

namespace
{
enum StoreKey
{
    e_KeyActions = 0,
    e_KeyBusy = 1,
    e_KeyCounter = 2,
    e_KeyHighestId = 3,
};

const int giLockTries = 100;
const DWORD gdwLockPause = 50;

// The wait cursor for the length of a load or save.
class WaitCursor
{
public:
    WaitCursor() : mhPrevious(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(mhPrevious); }

private:
    HCURSOR mhPrevious;
};

// Owns a list of actions until it is handed over.
struct ActionListHolder
{
    ActionList actions;
    ActionListHolder() : actions(10) {}
    ~ActionListHolder() { gvDeleteActions(actions); }
};

// The decimal number of a key: -1 when the read fails, 0 when the key is absent.
int readNumber(IZemDictionary *pDictionary, long lKey)
{
    CComBSTR bsText;
    VARIANT_BOOL bFound = VARIANT_FALSE;
    if (FAILED(pDictionary->ReadText(lKey, &bsText, &bFound)))
        return -1;
    return bFound && bsText ? _wtoi(bsText) : 0;
}

bool writeNumber(IZemDictionary *pDictionary, long lKey, int iNumber)
{
    CString sNumber;
    sNumber.Format(L"%d", iNumber);
    return SUCCEEDED(pDictionary->WriteText(lKey, CComBSTR(sNumber)));
}

// Key 3 as an id: a plain decimal number from 0 to the highest id there is. Anything else was not
// written by a client (a sign, a word, a number past the range) and says nothing.
bool parseHighestGiven(const wchar_t *pszText, int &iId)
{
    if (wcslen(pszText) > 10 || wcsspn(pszText, L"0123456789") != wcslen(pszText))
        return false;
    long long llId = _wcstoi64(pszText, nullptr, 10);
    if (llId > INT_MAX)
        return false;
    iId = static_cast<int>(llId);
    return true;
}

void showArchiveError()
{
    MessageBoxW(nullptr, goVuskText(4, L"Error creating archive"), gszVuskCaption, MB_OK);
}
} // namespace

void gvDeleteActions(ActionList &actions)
{
    for (POSITION pos = actions.GetHeadPosition(); pos;)
        delete actions.GetNext(pos);
    actions.RemoveAll();
}

ActionStore::ActionStore() : mActions(10)
{
}

ActionStore::~ActionStore()
{
    gvDeleteActions(mActions);
}

bool ActionStore::mbLockActionStore(IZemDictionary *pDictionary)
{
    if (mbLockHeld)
        return true;
    CComBSTR bsBusy(L"Busy");
    for (int iRound = 0; iRound < 2; iRound++) {
        // The second round follows the removal of an entry left by a client that died.
        if (iRound == 1 && FAILED(pDictionary->RemoveKey(e_KeyBusy)))
            return false;
        for (int i = 0; i < giLockTries; i++) {
            VARIANT_BOOL bWasSet = VARIANT_FALSE;
            if (FAILED(pDictionary->TestAndSetText(e_KeyBusy, bsBusy, &bWasSet)))
                return false;
            if (bWasSet) {
                mbLockHeld = true;
                return true;
            }
            Sleep(gdwLockPause);
        }
    }
    return false;
}

void ActionStore::mvUnlockActionStore(IZemDictionary *pDictionary)
{
    pDictionary->RemoveKey(e_KeyBusy);
    mbLockHeld = false;
}

int ActionStore::miReadChangeCounter(IZemDictionary *pDictionary)
{
    return readNumber(pDictionary, e_KeyCounter);
}

int ActionStore::miReadHighestGiven(IZemDictionary *pDictionary)
{
    CComBSTR bsText;
    VARIANT_BOOL bFound = VARIANT_FALSE;
    if (FAILED(pDictionary->ReadText(e_KeyHighestId, &bsText, &bFound)))
        return -1;
    int iId = 0;
    if (!bFound || !bsText || !bsText.Length() || parseHighestGiven(bsText, iId))
        return iId;
    // Ignored rather than fatal: the stored ids still decide, and the next save writes a sound key.
    mbHighestGivenIgnored = true;
    CString sNote = L"Dispatch: the highest action id given in the vault, '" + goFromBstr(bsText) +
                    L"', is no id and is ignored.\n";
    OutputDebugStringW(sNote);
    return 0;
}

void ActionStore::mvReadActionList(CArchive &ar, ActionList &actions)
{
    int iFirst = 0, nCount = 0, iVersion = 1;
    ar >> iFirst;
    if (iFirst < 0) {
        iVersion = -iFirst;
        ar >> nCount;
    } else {
        nCount = iFirst;
    }
    for (int i = 0; i < nCount; i++) {
        auto pAction = std::make_unique<Action>();
        pAction->Serialize(ar, iVersion);
        actions.AddTail(pAction.release());
    }
}

void ActionStore::mvSerializeActions(CArchive &ar)
{
    if (ar.IsStoring()) {
        ar << -giActionStreamVersion << static_cast<int>(mActions.GetCount());
        for (POSITION pos = mActions.GetHeadPosition(); pos;)
            mActions.GetNext(pos)->Serialize(ar, giActionStreamVersion);
        return;
    }
    ActionListHolder loaded;
    mvReadActionList(ar, loaded.actions);
    gvDeleteActions(mActions);
    miHighestId = 101;
    while (!loaded.actions.IsEmpty()) {
        Action *pAction = loaded.actions.RemoveHead();
        if (pAction->miGetId() > miHighestId)
            miHighestId = pAction->miGetId();
        mActions.AddTail(pAction);
    }
}

bool ActionStore::mbEncodeActions(CString &sText)
{
    try {
        HexStringFile file;
        CArchive ar(&file, CArchive::store, 4096);
        mvSerializeActions(ar);
        ar.Close();
        sText = file.moSaveHex();
        return true;
    } catch (CException *e) {
        e->Delete();
        return false;
    }
}

bool ActionStore::mbLoadActions(IZemVault5 *pVault)
{
    WaitCursor wait;
    CComPtr<IZemDictionary> pDictionary;
    HRESULT hr = pVault->OpenDictionary(CComBSTR(gszActionDictionary), VARIANT_FALSE, &pDictionary);
    if (hr == S_FALSE) {
        mvLoadNothing(0);
        return false;
    }
    if (hr != S_OK || !pDictionary)
        return false;
    if (!mbLockActionStore(pDictionary))
        return false;
    CComBSTR bsText;
    VARIANT_BOOL bFound = VARIANT_FALSE;
    int iCounter = -1, iHighestGiven = -1;
    hr = pDictionary->ReadText(e_KeyActions, &bsText, &bFound);
    if (SUCCEEDED(hr)) {
        iCounter = miReadChangeCounter(pDictionary);
        iHighestGiven = miReadHighestGiven(pDictionary);
    }
    mvUnlockActionStore(pDictionary);
    if (iHighestGiven < 0)
        return false;
    miChangeCounter = iCounter;
    if (!bFound || !bsText || !bsText.Length()) {
        mvLoadNothing(iHighestGiven);
        mbActionsLoaded = true;
        return true;
    }
    HexStringFile file;
    mbStoredTextUnreadable = true;
    if (!file.mbLoadHex(bsText))
        return false;
    try {
        CArchive ar(&file, CArchive::load, 4096);
        mvSerializeActions(ar);
    } catch (CException *e) {
        e->Delete();
        return false;
    }
    miHighestId = miHighestIdAtLoad = std::max(miHighestId, iHighestGiven);
    mvRememberStoredActions();
    mbActionsLoaded = true;
    mbStoredTextUnreadable = false;
    return true;
}

void ActionStore::mvLoadNothing(int iHighestGiven)
{
    gvDeleteActions(mActions);
    miHighestId = miHighestIdAtLoad = std::max(101, iHighestGiven);
    mStoredIds.clear();
    mbStoredTextUnreadable = false;
}

void ActionStore::mvRememberStoredActions()
{
    mStoredIds.clear();
    for (POSITION pos = mActions.GetHeadPosition(); pos;)
        mStoredIds.insert(mActions.GetNext(pos)->miGetId());
}

int ActionStore::mbMergeStoredActions(IZemDictionary *pDictionary, int iHighestGiven)
{
    CComBSTR bsText;
    VARIANT_BOOL bFound = VARIANT_FALSE;
    if (FAILED(pDictionary->ReadText(e_KeyActions, &bsText, &bFound)))
        return -1;
    // The whole stored list is read before anything changes here.
    ActionListHolder stored;
    if (bFound && bsText && bsText.Length()) {
        HexStringFile file;
        if (!file.mbLoadHex(bsText))
            return -1;
        try {
            CArchive ar(&file, CArchive::load, 4096);
            mvReadActionList(ar, stored.actions);
        } catch (CException *e) {
            e->Delete();
            return -1;
        }
    }

    // Actions are matched by their stored ids: an action stored at this client's load (or last save)
    // is the same action here and there; any other stored one is another client's new action.
    int iHighest = std::max(miHighestIdAtLoad, miHighestId);
    for (POSITION pos = mActions.GetHeadPosition(); pos;)
        iHighest = std::max(iHighest, mActions.GetNext(pos)->miGetId());
    // Every id up to here was given by some client, even when its action is deleted since.
    int iGivenElsewhere = iHighestGiven;
    std::set<int> storedIds;
    std::set<const Action *> fromStore;
    while (!stored.actions.IsEmpty()) {
        std::unique_ptr<Action> pStored(stored.actions.RemoveHead());
        int iId = pStored->miGetId();
        iGivenElsewhere = std::max(iGivenElsewhere, iId);
        storedIds.insert(iId);
        fromStore.insert(pStored.get());
        if (!mStoredIds.count(iId)) {
            mActions.AddTail(pStored.release());
            continue;
        }
        // Stored here too: this client's edit or deletion wins, else the stored version.
        POSITION pos = mpFindKnownAction(iId);
        if (pos && !mActions.GetAt(pos)->mbModified) {
            delete mActions.GetAt(pos);
            mActions.SetAt(pos, pStored.release());
        }
    }
    iHighest = std::max(iHighest, iGivenElsewhere);
    for (POSITION pos = mActions.GetHeadPosition(); pos;) {
        POSITION posHere = pos;
        Action *pOwn = mActions.GetNext(pos);
        int iId = pOwn->miGetId();
        if (fromStore.count(pOwn))
            continue;
        if (mStoredIds.count(iId) && !storedIds.count(iId)) {
            // What another client deleted is gone here as well.
            mActions.RemoveAt(posHere);
            delete pOwn;
        } else if (!mStoredIds.count(iId) && iId <= iGivenElsewhere) {
            // New here, its id given by another client.
            if (!gbNextActionId(iHighest)) {
                mbNoIdLeft = true;
                return -1;
            }
            pOwn->mvSetId(iHighest);
        }
    }
    return iHighest;
}

POSITION ActionStore::mpFindKnownAction(int iId) const
{
    for (POSITION pos = mActions.GetHeadPosition(); pos; mActions.GetNext(pos))
        if (mActions.GetAt(pos)->miGetId() == iId)
            return pos;
    return nullptr;
}

bool ActionStore::mbSaveActions(IZemVault5 *pVault)
{
    mbNoIdLeft = false;
    if (mbStoredTextUnreadable)
        return false;
    WaitCursor wait;
    CString sText;
    if (!mbEncodeActions(sText)) {
        showArchiveError();
        return true;
    }
    CComPtr<IZemDictionary> pDictionary;
    if (pVault->OpenDictionary(CComBSTR(gszActionDictionary), VARIANT_TRUE, &pDictionary) != S_OK || !pDictionary)
        return false;
    if (!mbLockActionStore(pDictionary))
        return false;
    int iCounter = miReadChangeCounter(pDictionary);
    int iHighestGiven = iCounter < 0 ? -1 : miReadHighestGiven(pDictionary);
    if (iHighestGiven < 0) {
        mvUnlockActionStore(pDictionary);
        return false;
    }
    if (iCounter != miChangeCounter) {
        // Another client saved since this one loaded.
        int iMerged = mbMergeStoredActions(pDictionary, iHighestGiven);
        if (iMerged < 0) {
            mvUnlockActionStore(pDictionary);
            return false;
        }
        miHighestId = iMerged;
        if (!mbEncodeActions(sText)) {
            mvUnlockActionStore(pDictionary);
            showArchiveError();
            return true;
        }
    }
    // The highest id given never goes down, whoever gave it.
    miHighestId = std::max(miHighestId, iHighestGiven);
    for (POSITION pos = mActions.GetHeadPosition(); pos;)
        miHighestId = std::max(miHighestId, mActions.GetNext(pos)->miGetId());
    bool bSaved = mbWriteStore(pDictionary, sText, iCounter);
    mvUnlockActionStore(pDictionary);
    return bSaved;
}

// The highest id goes first: one that no stored action carries is only a gap.
bool ActionStore::mbWriteStore(IZemDictionary *pDictionary, const CString &sText, int iCounter)
{
    if (!writeNumber(pDictionary, e_KeyHighestId, miHighestId) ||
        FAILED(pDictionary->WriteText(e_KeyActions, CComBSTR(sText))))
        return false;
    miHighestIdAtLoad = miHighestId;
    mvRememberStoredActions();
    for (POSITION pos = mActions.GetHeadPosition(); pos;)
        mActions.GetNext(pos)->mbModified = false;
    int iNewCounter = iCounter > 0x10000000 ? 1 : iCounter + 1;
    if (!writeNumber(pDictionary, e_KeyCounter, iNewCounter))
        return false;
    miChangeCounter = iNewCounter;
    return true;
}
