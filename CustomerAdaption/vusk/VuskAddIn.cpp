/*
 * Connects the vault client to the stored actions. At start-up the add-in is described, the
 * actions are loaded and sorted, and their menu commands and hooks are registered. Later each
 * vault command arrives in HandleVaultCommand, which turns its entries into parallel lists of
 * files, then opens the administration dialog, runs the menu action with the matching id, or
 * passes the event to the trigger functions. The action list in mStore is shared by all these
 * paths and is loaded again when a command finds it unloaded. Both entry points switch to the
 * DLL's MFC state and turn exceptions into an HRESULT.
 */
#include "VuskAddIn.h"

#include <afxwin.h>
#include <LexmundTexts.h>
#include <comdef.h>
#include <new>

#include "Action.h"
#include "ActionData.h"
#include "EventTriggers.h"
#include "LexmundBinding.h"
#include "MenuOrder.h"
#include "VaultRecords.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/AdministrateActionsDlg.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;

namespace
{
const long glAdministrationCommand = 100;

// The add-in's string file is the default while the add-in works, on every way out.
class DefaultStringFile
{
public:
    // The answer is kept in mbPushed, so the destructor pops exactly when the constructor pushed,
    // whatever gbLexmundAvailable would say by then.
    DefaultStringFile() : mbPushed(gbLexmundAvailable())
    {
        if (mbPushed)
            gvPushDefaultFile(L"Vusk");
    }
    ~DefaultStringFile()
    {
        if (mbPushed)
            gvPopDefaultFile();
    }
    // A copy would pop the same default file a second time.
    DefaultStringFile(const DefaultStringFile &) = delete;
    DefaultStringFile &operator=(const DefaultStringFile &) = delete;

private:
    bool mbPushed;
};

// Nothing thrown inside the add-in reaches the vault: it becomes the call's result.
template <class Call> HRESULT guarded(Call call)
{
    try {
        return call();
    } catch (const _com_error &error) {
        return error.Error();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (CException *e) {
        // MFC throws exceptions by pointer, so the handler has to delete them. MFC's own
        // out-of-memory exception also ends here, as E_FAIL.
        e->Delete();
        return E_FAIL;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Owns the SAFEARRAY's data while the entries are read.
class ArrayData
{
public:
    explicit ArrayData(SAFEARRAY *psa) : mpsa(psa)
    {
        // mpData doubles as the sign that the lock succeeded: when it is null the destructor
        // leaves the array alone, and entries() returns null.
        if (FAILED(SafeArrayAccessData(psa, &mpData)))
            mpData = nullptr;
    }
    ~ArrayData()
    {
        if (mpData)
            SafeArrayUnaccessData(mpsa);
    }
    ArrayData(const ArrayData &) = delete;
    ArrayData &operator=(const ArrayData &) = delete;
    const ZemCmdEntry *entries() const { return static_cast<const ZemCmdEntry *>(mpData); }

private:
    SAFEARRAY *mpsa;
    void *mpData = nullptr;
};

// Without a backslash ReverseFind gives -1, so Mid starts at 0 and the whole text comes back. For
// "C:\a\b.txt" the last backslash is at 4 and Mid(5) gives "b.txt".
CString afterLastBackslash(const CString &sPath)
{
    return sPath.Mid(sPath.ReverseFind(L'\\') + 1);
}

// The walks of the vault: go on while the position's end test answers S_FALSE.
bool morePositions(IZemPosition *pPos)
{
    // A null position or an error code ends the walk too, because S_FALSE is the one answer that
    // continues it.
    VARIANT_BOOL bIsNull = VARIANT_TRUE;
    return pPos && pPos->PositionIsNull(&bIsNull) == S_FALSE;
}
} // namespace

// The list holds plain pointers, so the actions must be deleted explicitly before mStore goes.
CVuskAddIn::~CVuskAddIn()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    gvDeleteActions(mStore.mActions);
}

// pVault may be of another type: the query then leaves a null pointer, and mlDescribe skips
// loading the actions. The string file is pushed inside the guarded call, so it is popped again
// even when something throws.
STDMETHODIMP CVuskAddIn::DescribeAddIn(AddInInfoRecord *pInfo, IDispatch *pVault,
                                        IZemAddInRegistration *pRegistration)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!pInfo || !pRegistration)
        return E_POINTER;
    return guarded([&] {
        DefaultStringFile strings;
        CComQIPtr<IZemVault5> pZemVault(pVault);
        return mlDescribe(pInfo, pZemVault, pRegistration);
    });
}

// Fills the caller's record, then registers the administration command and the actions. The
// strings are allocated as BSTRs and left in the record; nothing here frees them.
HRESULT CVuskAddIn::mlDescribe(AddInInfoRecord *pInfo, IZemVault5 *pVault, IZemAddInRegistration *pRegistration)
{
    CString sDescription;
    sDescription.Format(L"Version %d, SP%d, Build %d", 33, 2, 135);
    pInfo->mbsAddInName = SysAllocString(L"Dispatch");
    pInfo->mbsCompany = SysAllocString(L"Kadrix Corporation");
    pInfo->mbsDescription = sDescription.AllocSysString();
    // The three numbers of the description packed in decimal: 33 * 1000000 + 2 * 10000 + 135 =
    // 33020135. Change both places together.
    pInfo->mlAddInVersion = 33020135;
    pInfo->mlRequiredVersionMajor = 33;
    pInfo->mlRequiredVersionMinor = 0;

    // The prefix carries the string id, table and string file ahead of the English text.
    CComBSTR bsMenu(L"\u00A7(8,TS,Vusk)Administrate Actions...");
    CComBSTR bsStatus(L"\u00A7(9,TS,Vusk)Administrate Actions");
    CComBSTR bsEmpty(L"");
    // This registration is for the user named Admin alone. The one further down uses the same
    // command id with other flags and depends on the vault's version instead.
    if (VarHandler::moGetLoggedInUserName(pVault) == L"Admin")
        pRegistration->RegisterMenuCommand(glAdministrationCommand, bsMenu, 0x20040, bsStatus, bsEmpty, 0, 0);
    long lMajor = 0, lMinor = 0;
    // A version that cannot be read counts as 0.0, which fails the test below.
    if (!pVault || FAILED(pVault->QueryVaultVersion(&lMajor, &lMinor)))
        lMajor = lMinor = 0;
    // True for 6.4 and 7.0, false for 6.3.
    if (lMajor > 6 || (lMajor == 6 && lMinor >= 4))
        pRegistration->RegisterMenuCommand(glAdministrationCommand, bsMenu, 0x200, bsStatus, bsEmpty, 0, 0);

    // Having no actions is not an error: the administration command stays registered, so the first
    // action can be created.
    if (!pVault || !mStore.mbLoadActions(pVault))
        return S_OK;
    // Sorting comes first because mvRegisterActions registers the menu commands in list order.
    gvSortActions(mStore.mActions);
    mvRegisterActions(pRegistration);
    return S_OK;
}

// Menu commands are registered action by action, while hooks are first collected as marks, so that
// several actions with the same trigger register one hook between them.
void CVuskAddIn::mvRegisterActions(IZemAddInRegistration *pRegistration)
{
    // Indexed by the VaultCmd number itself. The highest number in the order table is 20, hence 21
    // slots; a higher hook number needs a larger array.
    bool bHooks[21] = {};
    CComBSTR bsEmpty(L"");
    for (POSITION pos = mStore.mActions.GetHeadPosition(); pos;) {
        Action *pAction = mStore.mActions.GetNext(pos);
        int iFlags = pAction->miGetTriggerFlags();
        // The action's id serves as the command id, which mlHandle compares with mlCommandID when
        // the user picks the command.
        if (iFlags & e_TriggerMenu)
            pRegistration->RegisterMenuCommand(pAction->miGetId(), CComBSTR(pAction->moGetMenuText()), 0x4000, bsEmpty,
                                               bsEmpty, 0, 0);
        if (iFlags & e_TriggerStateChange)
            bHooks[pAction->mbStateAfter ? VaultCmd_AfterStateChange : VaultCmd_BeforeStateChange] = true;
        if (iFlags & e_TriggerCheckOut) {
            // The row is miCheckOutKind - 1 and the column is 1 for after: kind 2 with
            // mbCheckOutAfter set picks VaultCmd_AfterCheckIn.
            static const int kinds[][2] = {{VaultCmd_BeforeCheckOut, VaultCmd_AfterCheckOut},
                                           {VaultCmd_BeforeCheckIn, VaultCmd_AfterCheckIn},
                                           {VaultCmd_BeforeUndoCheckOut, VaultCmd_AfterUndoCheckOut}};
            int iKind = pAction->miCheckOutKind;
            // Keeps the index inside the three rows; an action with another kind gets no check-out
            // hook.
            if (iKind >= 1 && iKind <= 3)
                bHooks[kinds[iKind - 1][pAction->mbCheckOutAfter ? 1 : 0]] = true;
        }
        if (iFlags & e_TriggerAdd) {
            // The vault reports additions through two kinds of event, by id and by path, so an add
            // trigger needs both hooks.
            bHooks[pAction->mbAddAfter ? VaultCmd_AfterAdd : VaultCmd_BeforeAdd] = true;
            bHooks[pAction->mbAddAfter ? VaultCmd_AfterAddPath : VaultCmd_BeforeAddPath] = true;
        }
    }
    // Fixes the order of registration independently of the actions' order. A hook whose number is
    // missing here is not registered, even if its slot was marked.
    static const int order[] = {10, 4, 6, 8, 9, 3, 5, 7, 11, 19, 12, 20};
    for (int iKind : order)
        if (bHooks[iKind])
            pRegistration->RegisterHook(iKind, 0);
}

// Entry point for menu commands and hooked events. ppItems must not be null, but the array it
// points to may be: mlHandle then works without entries.
STDMETHODIMP CVuskAddIn::HandleVaultCommand(ZemCmd *pCmd, SAFEARRAY **ppItems)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // A call that arrives while this object is still handling another, for instance an event
    // raised by a running action, is answered with S_OK and does nothing, so actions cannot
    // trigger each other endlessly.
    if (mbHandling)
        return S_OK;
    if (!pCmd)
        return E_POINTER;
    // Created only after the re-entry test, so a nested call that returns early cannot clear the
    // outer call's flag.
    struct Handling
    {
        bool &flag;
        explicit Handling(bool &b) : flag(b) { flag = true; }
        ~Handling() { flag = false; }
    } handling(mbHandling);
    return guarded([&] {
        CComQIPtr<IZemVault5> pVault(pCmd->mpoVault);
        if (!pVault) {
            MessageBoxW(reinterpret_cast<HWND>(static_cast<LONG_PTR>(pCmd->mlParentWnd)),
                        goVuskText(10, L"The command failed because this Add-In could not find the vault"),
                        gszVuskCaption, MB_OK | MB_ICONERROR);
            return E_FAIL;
        }
        DefaultStringFile strings;
        if (!ppItems)
            return E_POINTER;
        return mlHandle(pCmd, pVault, *ppItems);
    });
}

// Reads the entries into lists, makes sure the actions are loaded, then runs the menu command or
// the event's triggers. An early error return runs no action and leaves pCmd->mhCancel as it was.
HRESULT CVuskAddIn::mlHandle(ZemCmd *pCmd, IZemVault5 *pVault, SAFEARRAY *pItems)
{
    // names, fileIds, flags and folderIds run in parallel: item n of each describes the same file,
    // so they must be extended together. paths holds only the entries named directly, not files
    // gathered from folders. ActionData gets pointers to these locals and must not be used after
    // this method.
    CStringList names, paths;
    CList<long> fileIds, folderIds, menuFolderIds;
    CList<bool> flags;
    std::vector<std::unique_ptr<StateActionData>> stateEntries;
    CString sEventPath;
    const long lKind = pCmd->mlCmdKind;
    const HWND hParent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(pCmd->mlParentWnd));
    if (pItems) {
        // The vault's array is read in place, so its layout is checked before any entry is.
        gvCheckSafeArrLayout<ZemCmdEntry>(pItems);
        // With these start values the loop makes no round if the bounds cannot be read.
        LONG lLower = 0, lUpper = -1;
        SafeArrayGetLBound(pItems, 1, &lLower);
        SafeArrayGetUBound(pItems, 1, &lUpper);
        ArrayData data(pItems);
        // The data pointer starts at the first element whatever the lower bound is, so i counts
        // from 0: bounds 1 to 3 give i = 0, 1, 2.
        for (LONG i = 0; data.entries() && i <= lUpper - lLower; i++) {
            const ZemCmdEntry &entry = data.entries()[i];
            // In a menu command an object id below 2 marks a folder entry: the files below it are
            // collected instead, and the folder's id is kept separately.
            if (lKind == VaultCmd_Menu && entry.mlObjectID < 2) {
                menuFolderIds.AddTail(entry.mlFolderID);
                mvCollectFolderFiles(pVault, entry.mlFolderID, names, fileIds, flags, folderIds);
                continue;
            }
            bool bAddPath = lKind == VaultCmd_BeforeAddPath || lKind == VaultCmd_AfterAddPath;
            CString sPath = goFromBstr(bAddPath ? entry.mbsPath2 : entry.mbsPath);
            long lFileId = entry.mlObjectID, lFolderId = entry.mlFolderID;
            // The same fields carry different ids depending on the event. A menu entry has its
            // folder in mlExtraID; an add event has file and folder the other way round; an
            // add-path event has the folder in mlObjectID and no file id, which is therefore
            // looked up by path.
            if (lKind == VaultCmd_Menu)
                lFolderId = entry.mlExtraID;
            else if (lKind == VaultCmd_BeforeAdd || lKind == VaultCmd_AfterAdd)
                std::swap(lFileId, lFolderId);
            else if (bAddPath) {
                lFolderId = entry.mlObjectID;
                CComPtr<IZemFolder> pFolder;
                CComPtr<IZemFile> pFile;
                // The before-event finds the file by mbsPath and the after-event by mbsPath2,
                // although sPath is mbsPath2 in both cases.
                CComBSTR bsLookUp(lKind == VaultCmd_BeforeAddPath ? entry.mbsPath : entry.mbsPath2);
                HRESULT hr = pVault->LookUpFileByPath(bsLookUp, &pFolder, &pFile);
                // The lookup can succeed without giving a file, so a success code is replaced by
                // E_INVALIDARG.
                if (!pFile)
                    return FAILED(hr) ? hr : E_INVALIDARG;
                if (FAILED(hr = pFile->FileId(&lFileId)))
                    return hr;
            }
            if (lKind == VaultCmd_BeforeStateChange || lKind == VaultCmd_AfterStateChange)
                stateEntries.push_back(std::make_unique<StateActionData>(pVault, hParent, sPath, lFileId, lFolderId,
                                                                         entry.mlVersion));
            // After the loop this is the path of the last directly named entry, from which the
            // trigger code takes the folder.
            sEventPath = goFromBstr(bAddPath ? entry.mbsPath2 : entry.mbsPath);
            paths.AddTail(sPath);
            names.AddTail(afterLastBackslash(sPath));
            fileIds.AddTail(lFileId);
            // True marks a file that the command named itself; mvCollectFolderFiles adds false for
            // files found inside a folder.
            flags.AddTail(true);
            folderIds.AddTail(lFolderId);
        }
    }

    ActionData run;
    run.mhParent = hParent;
    run.mpVault = pVault;
    run.mpNames = &names;
    run.mpFileIds = &fileIds;
    run.mpFlags = &flags;
    run.mpFolderIds = &folderIds;
    run.mpMenuFolderIds = &menuFolderIds;
    run.mlFolderId = pCmd->mlCurrentFolderID;
    run.mvRewindFiles();

    // Remembers whether this very call loaded the list, so that mvAdministrate need not load it a
    // second time.
    bool bLoadedNow = !mStore.mbActionsLoaded && mStore.mbLoadActions(pVault);
    if (lKind == VaultCmd_Menu && pCmd->mlCommandID == glAdministrationCommand) {
        // The window handle is static while mbHandling belongs to one object, so this also catches
        // a dialog opened through another add-in object in the process.
        if (HWND hOpen = CAdministrateActionsDlg::mzhGetOpenWindow())
            ::SetFocus(hOpen);
        else
            mvAdministrate(pCmd, pVault, bLoadedNow);
    } else if (lKind == VaultCmd_Menu) {
        // The loop does not stop at the first match: each action with this id runs, and one that
        // asks for a refresh is enough to set the flag.
        for (POSITION pos = mStore.mActions.GetHeadPosition(); pos;) {
            Action *pAction = mStore.mActions.GetNext(pos);
            if (pAction->miGetId() != pCmd->mlCommandID)
                continue;
            run.mpOwner = pAction;
            pAction->mbRun(run);
            if (pAction->mbRefreshNeeded)
                pCmd->mlRefreshFlags = 1;
        }
    }
    // Runs for menu commands as well; they match no event case, so the result is 0.
    pCmd->mhCancel = mbRunEventTriggers(lKind, paths, sEventPath, stateEntries, run) ? 1 : 0;
    return S_OK;
}

// State changes work on stateEntries, the other events on paths and run. A kind without a case
// leaves bCancel false.
bool CVuskAddIn::mbRunEventTriggers(long lKind, const CStringList &paths, const CString &sEventPath,
                                    const std::vector<std::unique_ptr<StateActionData>> &stateEntries, ActionData &run)
{
    bool bCancel = false;
    const ActionList &actions = mStore.mActions;
    switch (lKind) {
    case VaultCmd_BeforeStateChange:
    case VaultCmd_AfterStateChange:
        EventTriggers::mbRunStateChangeTriggers(actions, stateEntries, lKind == VaultCmd_AfterStateChange, bCancel);
        break;
    case VaultCmd_BeforeCheckOut:
    case VaultCmd_AfterCheckOut:
    case VaultCmd_BeforeCheckIn:
    case VaultCmd_AfterCheckIn:
    case VaultCmd_BeforeUndoCheckOut:
    case VaultCmd_AfterUndoCheckOut:
        // Replaces the client's current folder, set in mlHandle, with the folder of the event's
        // path, because the two may differ.
        run.mlFolderId = EventTriggers::miGetFolderIdOfPath(run.mpVault, sEventPath);
        // Relies on the numbering: before and after values are neighbours, and the after value is
        // even. For 5, (5 - 1) / 2 = 2 and the number is odd, so before; for 6, integer division
        // also gives 2, and it is after.
        EventTriggers::mbRunCheckOutTriggers(actions, paths, run, lKind % 2 == 0, (lKind - 1) / 2, bCancel);
        break;
    case VaultCmd_BeforeAdd:
    case VaultCmd_AfterAdd:
    case VaultCmd_BeforeAddPath:
    case VaultCmd_AfterAddPath:
        run.mlFolderId = EventTriggers::miGetFolderIdOfPath(run.mpVault, sEventPath);
        EventTriggers::mbRunAddTriggers(actions, paths, run,
                                        lKind == VaultCmd_AfterAdd || lKind == VaultCmd_AfterAddPath, bCancel);
        break;
    default:
        break;
    }
    return bCancel;
}

// A vault without the actions' dictionary holds no actions yet.
static bool gbNothingStored(IZemVault5 *pVault)
{
    CComPtr<IZemDictionary> pDictionary;
    // An error code is not S_FALSE, so a dictionary that fails to open is not mistaken for an
    // empty vault.
    return pVault->OpenDictionary(CComBSTR(gszActionDictionary), VARIANT_FALSE, &pDictionary) == S_FALSE;
}

// The administration works on freshly loaded actions; a store that cannot be read is not
// administered, since its save would lose what it holds. A cancelled dialog leaves its edits in the
// list: the list is dropped, and the next command loads it again, so that nothing of the edit runs
// or is saved, also when that load fails.
void CVuskAddIn::mvAdministrate(ZemCmd *pCmd, IZemVault5 *pVault, bool bLoadedNow)
{
    HWND hParent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(pCmd->mlParentWnd));
    CString sError = goVuskText(115, L"Error accessing database.");
    // The tests run from left to right: a list loaded by this call is taken as it is, otherwise it
    // is reloaded, and only if that fails is the vault asked whether anything is stored.
    if (!bLoadedNow && !mStore.mbLoadActions(pVault) && !gbNothingStored(pVault)) {
        MessageBoxW(hParent, sError, gszVuskCaption, MB_OK);
        return;
    }
    // The dialog edits the store's own list through this pointer, not a copy.
    CAdministrateActionsDlg dlg(&mStore.mActions, pVault, CWnd::FromHandle(hParent));
    // New ids continue from the highest one in use. The dialog's counter is taken back only on OK,
    // so ids handed out in a cancelled session are not used up.
    dlg.miNextId = mStore.miHighestId;
    if (dlg.DoModal() != IDOK) {
        gvDeleteActions(mStore.mActions);
        mStore.mbActionsLoaded = false;
        return;
    }
    mStore.miHighestId = dlg.miNextId;
    if (!mStore.mbSaveActions(pVault))
        MessageBoxW(hParent, mStore.mbNoIdLeft ? goNoActionIdLeftText() : sError, gszVuskCaption, MB_OK);
    pCmd->mlRefreshFlags = 6;
}

// Goes depth first: the folder's own files, then each sub-folder by recursion. A failing call ends
// the walk of that folder without an error; what was gathered so far stays in the lists, and the
// parent's walk goes on.
void CVuskAddIn::mvCollectFolderFiles(IZemVault5 *pVault, long lFolderId, CStringList &names, CList<long> &fileIds,
                                      CList<bool> &flags, CList<long> &folderIds)
{
    CComPtr<IDispatch> pObject;
    if (FAILED(pVault->LookUpObject(ZemObj_Folder, lFolderId, &pObject)))
        return;
    CComQIPtr<IZemFolder> pFolder(pObject);
    CComPtr<IZemPosition> pPos;
    if (!pFolder || FAILED(pFolder->FirstFilePosition(&pPos)))
        return;
    while (morePositions(pPos)) {
        CComPtr<IZemFile> pFile;
        CComBSTR bsName;
        long lFileId = 0;
        // Everything is fetched before the first AddTail, so a failure cannot leave the parallel
        // lists with different lengths.
        if (FAILED(pFolder->NextFile(pPos, &pFile)) || !pFile || FAILED(pFile->FileName(&bsName)) ||
            FAILED(pFile->FileId(&lFileId)))
            return;
        names.AddTail(goFromBstr(bsName));
        fileIds.AddTail(lFileId);
        flags.AddTail(false);
        folderIds.AddTail(lFolderId);
    }
    // The pointer is reused for the sub-folders. CComPtr expects to be empty when its address is
    // passed out, or the old position would leak.
    pPos.Release();
    if (FAILED(pFolder->FirstSubFolderPosition(&pPos)))
        return;
    while (morePositions(pPos)) {
        CComPtr<IZemFolder> pChild;
        long lChildId = 0;
        if (FAILED(pFolder->NextSubFolder(pPos, &pChild)) || !pChild || FAILED(pChild->FolderId(&lChildId)))
            return;
        mvCollectFolderFiles(pVault, lChildId, names, fileIds, flags, folderIds);
    }
}
