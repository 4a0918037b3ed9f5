// Message maps: the tables that route window messages, commands and notifications to member
// functions, with MFC's entry layout, handler signatures and macros.
#pragma once

#include <windows.h>
#include <commctrl.h>

class CCmdTarget;
class CWnd;

typedef void (CCmdTarget::*AFX_PMSG)(void);
typedef void (CWnd::*AFX_PMSGW)(void);

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;   // window message
    UINT nCode;      // control code or WM_NOTIFY code
    UINT nID;        // control id (or 0 for window messages)
    UINT nLastID;    // used for entries specifying a range of control ids
    UINT_PTR nSig;   // signature type (action) or pointer to message number
    AFX_PMSG pfn;    // routine to call (or special value)
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP *(*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY *lpEntries;
};

// The extra data of a WM_NOTIFY routed through OnCmdMsg.
struct AFX_NOTIFY
{
    LRESULT *pResult;
    NMHDR *pNMHDR;
};

struct AFX_CMDHANDLERINFO
{
    CCmdTarget *pTarget;
    AFX_PMSG pmf;
};

// Handler signatures: how OnWndMsg and OnCmdMsg unpack a message for the handler.
enum AfxSig : UINT_PTR
{
    AfxSig_end = 0,
    AfxSigCmd_v,         // void ()
    AfxSigCmd_RANGE,     // void (UINT nID)
    AfxSigNotify_v,      // void (NMHDR*, LRESULT*)
    AfxSigNotify_RANGE,  // void (UINT nID, NMHDR*, LRESULT*)
    AfxSig_l_w_l,        // LRESULT (WPARAM, LPARAM)
    AfxSig_v_v_v,        // void ()
    AfxSig_b_D_v,        // BOOL (CDC*)
    AfxSig_v_u_ii,       // void (UINT, int, int)
    AfxSig_v_v_s,        // void (MINMAXINFO* and other structure pointers)
    AfxSig_v_up_v,       // void (UINT_PTR)
    AfxSig_v_u_uu,       // void (UINT nChar, UINT nRepCnt, UINT nFlags)
    AfxSig_v_u_p,        // void (UINT nFlags, CPoint)
    AfxSig_b_u_s_p,      // BOOL (UINT nFlags, short zDelta, CPoint)
    AfxSig_v_u_u_W,      // void (UINT nSBCode, UINT nPos, CScrollBar*)
    AfxSig_v_W_p,        // void (CWnd*, CPoint)
    AfxSig_v_b_u,        // void (BOOL, UINT)
    AfxSig_v_W,          // void (CWnd*)
    AfxSig_u_v_v,        // UINT ()
    AfxSig_l_p,          // LRESULT (CPoint)
    AfxSig_i_v_s,        // int (LPCREATESTRUCT)
    AfxSig_v_u_W_b,      // void (UINT nState, CWnd*, BOOL bMinimized)
};

// The entry of a map that handles the message, or NULL.
const AFX_MSGMAP_ENTRY *AfxFindMessageEntry(const AFX_MSGMAP_ENTRY *lpEntry, UINT nMsg, UINT nCode, UINT nID);
// Calls a command or notification handler with its signature; FALSE for an unknown signature.
BOOL AfxDispatchCmdMsg(CCmdTarget *pTarget, UINT nID, int nCode, AFX_PMSG pfn, void *pExtra, UINT_PTR nSig);

#define CN_COMMAND 0
#define WM_REFLECT_BASE 0xBC00
#define WM_KICKIDLE 0x036A

#define afx_msg

#define DECLARE_MESSAGE_MAP() \
protected: \
    static const AFX_MSGMAP *GetThisMessageMap(); \
    const AFX_MSGMAP *GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
    const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP *theClass::GetThisMessageMap() \
    { \
        typedef theClass ThisClass; \
        typedef baseClass TheBaseClass; \
        (void)sizeof(ThisClass); \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP() \
            {0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0}}; \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
        return &messageMap; \
    }

#define AFX_PMSG_CAST(type, memberFxn) ((AFX_PMSG)(static_cast<type>(memberFxn)))
#define AFX_PMSGW_CAST(type, memberFxn) ((AFX_PMSG)(AFX_PMSGW)(static_cast<type>(memberFxn)))

// Commands and control notifications (WM_COMMAND)
#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(id), AfxSigCmd_v, AFX_PMSG_CAST(void (CCmdTarget::*)(), memberFxn)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(idLast), AfxSigCmd_RANGE, AFX_PMSG_CAST(void (CCmdTarget::*)(UINT), memberFxn)},
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
    {WM_COMMAND, (WORD)(wNotifyCode), (WORD)(id), (WORD)(id), AfxSigCmd_v, AFX_PMSG_CAST(void (CCmdTarget::*)(), memberFxn)},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_COMMAND, (WORD)(wNotifyCode), (WORD)(id), (WORD)(idLast), AfxSigCmd_RANGE, AFX_PMSG_CAST(void (CCmdTarget::*)(UINT), memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// Notifications (WM_NOTIFY): void OnXxx(NMHDR* pNMHDR, LRESULT* pResult)
#define ON_NOTIFY(wNotifyCode, id, memberFxn) \
    {WM_NOTIFY, (WORD)(int)(wNotifyCode), (WORD)(id), (WORD)(id), AfxSigNotify_v, \
     AFX_PMSG_CAST(void (CCmdTarget::*)(NMHDR *, LRESULT *), memberFxn)},
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_NOTIFY, (WORD)(int)(wNotifyCode), (WORD)(id), (WORD)(idLast), AfxSigNotify_RANGE, \
     AFX_PMSG_CAST(void (CCmdTarget::*)(UINT, NMHDR *, LRESULT *), memberFxn)},

// Reflected to the control that sent them: the control's own map handles them.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    {WM_COMMAND + WM_REFLECT_BASE, (WORD)(wNotifyCode), 0, 0, AfxSigCmd_v, AFX_PMSG_CAST(void (CCmdTarget::*)(), memberFxn)},
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn) \
    {WM_NOTIFY + WM_REFLECT_BASE, (WORD)(int)(wNotifyCode), 0, 0, AfxSigNotify_v, \
     AFX_PMSG_CAST(void (CCmdTarget::*)(NMHDR *, LRESULT *), memberFxn)},
#define ON_EN_CHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_CHANGE, memberFxn)
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
#define ON_CBN_SELCHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(CBN_SELCHANGE, memberFxn)

// User messages: LRESULT OnXxx(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) \
    {message, 0, 0, 0, AfxSig_l_w_l, AFX_PMSGW_CAST(LRESULT (CWnd::*)(WPARAM, LPARAM), memberFxn)},
// The entry holds the address of the variable with the registered message's number.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    {0xC000, 0, 0, 0, (UINT_PTR)(UINT *)(&nMessageVariable), \
     AFX_PMSGW_CAST(LRESULT (CWnd::*)(WPARAM, LPARAM), memberFxn)},

// Window messages, with the handler names and signatures of CWnd.
#define AFX_ON_WM(message, sig, type, name) {message, 0, 0, 0, sig, AFX_PMSGW_CAST(type, &ThisClass::name)},
#define ON_WM_CREATE() AFX_ON_WM(WM_CREATE, AfxSig_i_v_s, int (CWnd::*)(LPCREATESTRUCT), OnCreate)
#define ON_WM_DESTROY() AFX_ON_WM(WM_DESTROY, AfxSig_v_v_v, void (CWnd::*)(), OnDestroy)
#define ON_WM_CLOSE() AFX_ON_WM(WM_CLOSE, AfxSig_v_v_v, void (CWnd::*)(), OnClose)
#define ON_WM_SIZE() AFX_ON_WM(WM_SIZE, AfxSig_v_u_ii, void (CWnd::*)(UINT, int, int), OnSize)
#define ON_WM_GETMINMAXINFO() AFX_ON_WM(WM_GETMINMAXINFO, AfxSig_v_v_s, void (CWnd::*)(MINMAXINFO *), OnGetMinMaxInfo)
#define ON_WM_PAINT() AFX_ON_WM(WM_PAINT, AfxSig_v_v_v, void (CWnd::*)(), OnPaint)
#define ON_WM_ERASEBKGND() AFX_ON_WM(WM_ERASEBKGND, AfxSig_b_D_v, BOOL (CWnd::*)(CDC *), OnEraseBkgnd)
#define ON_WM_TIMER() AFX_ON_WM(WM_TIMER, AfxSig_v_up_v, void (CWnd::*)(UINT_PTR), OnTimer)
#define ON_WM_KEYDOWN() AFX_ON_WM(WM_KEYDOWN, AfxSig_v_u_uu, void (CWnd::*)(UINT, UINT, UINT), OnKeyDown)
#define ON_WM_KEYUP() AFX_ON_WM(WM_KEYUP, AfxSig_v_u_uu, void (CWnd::*)(UINT, UINT, UINT), OnKeyUp)
#define ON_WM_CHAR() AFX_ON_WM(WM_CHAR, AfxSig_v_u_uu, void (CWnd::*)(UINT, UINT, UINT), OnChar)
#define ON_WM_MOUSEMOVE() AFX_ON_WM(WM_MOUSEMOVE, AfxSig_v_u_p, void (CWnd::*)(UINT, CPoint), OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_ON_WM(WM_LBUTTONDOWN, AfxSig_v_u_p, void (CWnd::*)(UINT, CPoint), OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_ON_WM(WM_LBUTTONUP, AfxSig_v_u_p, void (CWnd::*)(UINT, CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_ON_WM(WM_LBUTTONDBLCLK, AfxSig_v_u_p, void (CWnd::*)(UINT, CPoint), OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_ON_WM(WM_RBUTTONDOWN, AfxSig_v_u_p, void (CWnd::*)(UINT, CPoint), OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_ON_WM(WM_RBUTTONUP, AfxSig_v_u_p, void (CWnd::*)(UINT, CPoint), OnRButtonUp)
#define ON_WM_MOUSEWHEEL() AFX_ON_WM(WM_MOUSEWHEEL, AfxSig_b_u_s_p, BOOL (CWnd::*)(UINT, short, CPoint), OnMouseWheel)
#define ON_WM_HSCROLL() AFX_ON_WM(WM_HSCROLL, AfxSig_v_u_u_W, void (CWnd::*)(UINT, UINT, CScrollBar *), OnHScroll)
#define ON_WM_VSCROLL() AFX_ON_WM(WM_VSCROLL, AfxSig_v_u_u_W, void (CWnd::*)(UINT, UINT, CScrollBar *), OnVScroll)
#define ON_WM_CONTEXTMENU() AFX_ON_WM(WM_CONTEXTMENU, AfxSig_v_W_p, void (CWnd::*)(CWnd *, CPoint), OnContextMenu)
#define ON_WM_SHOWWINDOW() AFX_ON_WM(WM_SHOWWINDOW, AfxSig_v_b_u, void (CWnd::*)(BOOL, UINT), OnShowWindow)
#define ON_WM_SETFOCUS() AFX_ON_WM(WM_SETFOCUS, AfxSig_v_W, void (CWnd::*)(CWnd *), OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_ON_WM(WM_KILLFOCUS, AfxSig_v_W, void (CWnd::*)(CWnd *), OnKillFocus)
#define ON_WM_GETDLGCODE() AFX_ON_WM(WM_GETDLGCODE, AfxSig_u_v_v, UINT (CWnd::*)(), OnGetDlgCode)
#define ON_WM_NCHITTEST() AFX_ON_WM(WM_NCHITTEST, AfxSig_l_p, LRESULT (CWnd::*)(CPoint), OnNcHitTest)
#define ON_WM_ACTIVATE() AFX_ON_WM(WM_ACTIVATE, AfxSig_v_u_W_b, void (CWnd::*)(UINT, CWnd *, BOOL), OnActivate)
#define ON_WM_NCDESTROY() AFX_ON_WM(WM_NCDESTROY, AfxSig_v_v_v, void (CWnd::*)(), OnNcDestroy)
