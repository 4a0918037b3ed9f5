// The root of every message map, and the routing of commands and notifications through the maps.
#include "afxwin.h"

namespace {

// A command or notification handler as the signature it was declared with.
union CommandFunctions
{
    // The maps store handlers under this one type. Before a call the pointer has to be read back
    // through the member with the handler's real signature, which nSig selects.
    AFX_PMSG pfn;
    void (CCmdTarget::*pfnCmd_v_v)();
    void (CCmdTarget::*pfnCmd_v_u)(UINT);
    void (CCmdTarget::*pfnNotify_v_NMHDR_pl)(NMHDR *, LRESULT *);
    void (CCmdTarget::*pfnNotify_v_u_NMHDR_pl)(UINT, NMHDR *, LRESULT *);
};

} // namespace

// The first match wins, so the order of entries matters where ID ranges overlap. The range
// includes both ends, and the list must finish with an AfxSig_end entry, the only thing that stops
// the loop.
const AFX_MSGMAP_ENTRY *AfxFindMessageEntry(const AFX_MSGMAP_ENTRY *lpEntry, UINT nMsg, UINT nCode, UINT nID)
{
    for (; lpEntry->nSig != AfxSig_end; lpEntry++)
        if (lpEntry->nMessage == nMsg && lpEntry->nCode == nCode && nID >= lpEntry->nID && nID <= lpEntry->nLastID)
            return lpEntry;
    return nullptr;
}

// TRUE means a handler was called. pExtra is used only by the notification signatures, which need
// it to point to an AFX_NOTIFY; for commands it may be null.
BOOL AfxDispatchCmdMsg(CCmdTarget *pTarget, UINT nID, int, AFX_PMSG pfn, void *pExtra, UINT_PTR nSig)
{
    CommandFunctions mmf;
    mmf.pfn = pfn;
    auto pNotify = static_cast<AFX_NOTIFY *>(pExtra);
    switch (nSig) {
    case AfxSigCmd_v:
        (pTarget->*mmf.pfnCmd_v_v)();
        return TRUE;
    case AfxSigCmd_RANGE:
        (pTarget->*mmf.pfnCmd_v_u)(nID);
        return TRUE;
    case AfxSigNotify_v:
        (pTarget->*mmf.pfnNotify_v_NMHDR_pl)(pNotify->pNMHDR, pNotify->pResult);
        return TRUE;
    case AfxSigNotify_RANGE:
        (pTarget->*mmf.pfnNotify_v_u_NMHDR_pl)(nID, pNotify->pNMHDR, pNotify->pResult);
        return TRUE;
    default:
        return FALSE;
    }
}

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap()
{
    // The root map holds nothing but the end mark, and its null base function ends the walk in
    // OnCmdMsg.
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {{0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0}};
    static const AFX_MSGMAP messageMap = {nullptr, &_messageEntries[0]};
    return &messageMap;
}

const AFX_MSGMAP *CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

// nCode carries the message in its high word (0 for WM_COMMAND) and the code in its low word.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo)
{
    UINT nMsg = HIWORD(nCode);
    UINT nNotify = LOWORD(nCode);
    if (nMsg == 0)
        nMsg = WM_COMMAND;
    // Starts at the object's own map and moves towards the base, so an entry in a derived class
    // hides the base's entry for the same command.
    for (const AFX_MSGMAP *pMap = GetMessageMap(); pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        const AFX_MSGMAP_ENTRY *lpEntry = AfxFindMessageEntry(pMap->lpEntries, nMsg, nNotify, nID);
        if (!lpEntry)
            continue;
        // With pHandlerInfo given, the call is only a query: the handler is reported and not run.
        if (pHandlerInfo) {
            pHandlerInfo->pTarget = this;
            pHandlerInfo->pmf = lpEntry->pfn;
            return TRUE;
        }
        // The first entry found settles the matter. If its signature is unknown the result is
        // FALSE, and base maps are not tried.
        return AfxDispatchCmdMsg(this, nID, nNotify, lpEntry->pfn, pExtra, lpEntry->nSig);
    }
    return FALSE;
}
