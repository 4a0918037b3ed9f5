// Dialog data exchange: DDX_ moves values between controls and members, DDV_ checks them.
#include "afxwin.h"
#include <cerrno>
#include <cfloat>
#include <cwchar>

// An m_idLastControl of 0 means that no control has been prepared yet; Fail and DDV_MaxChars test
// for it.
CDataExchange::CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_bEditLastControl(FALSE), m_idLastControl(0)
{
}

// Finds the control and remembers it as the one a later Fail goes back to. A DDV_ check therefore
// belongs right after the DDX_ call for the same control.
HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND hWndCtrl;
    m_pDlgWnd->GetDlgItem(nIDC, &hWndCtrl);
    if (!hWndCtrl)
        AfxThrowNotSupportedException();  // the dialog has no such control
    m_idLastControl = nIDC;
    m_bEditLastControl = FALSE;
    return hWndCtrl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND hWndCtrl = PrepareCtrl(nIDC);
    // Has to follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return hWndCtrl;
}

// Back to the offending control (an edit with its text selected), then out of DoDataExchange.
void CDataExchange::Fail()
{
    // The focus moves only when values are being read from the controls and one has been prepared.
    // The exception is thrown in either case, so nothing after a call of Fail runs.
    if (m_bSaveAndValidate && m_idLastControl != 0) {
        HWND hWndLastControl;
        m_pDlgWnd->GetDlgItem(m_idLastControl, &hWndLastControl);
        ::SetFocus(hWndLastControl);
        if (m_bEditLastControl)
            ::SendMessageW(hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

// Leaves the control alone when it already shows the text. A text of 256 characters or more is set
// without a match, since at most 255 characters of the old one fit in the buffer.
void AfxSetWindowText(HWND hWndCtrl, LPCWSTR lpszNew)
{
    int nNewLen = lstrlenW(lpszNew);
    wchar_t szOld[256];
    // fast check to see if the text really changes (reduces flash in controls)
    if (nNewLen > static_cast<int>(ARRAYSIZE(szOld)) ||
        ::GetWindowTextW(hWndCtrl, szOld, ARRAYSIZE(szOld)) != nNewLen || lstrcmpW(szOld, lpszNew) != 0)
        ::SetWindowTextW(hWndCtrl, lpszNew);
}

namespace {

const wchar_t *SkipBlanks(const wchar_t *text)
{
    while (*text == L' ' || *text == L'\t')
        text++;
    return text;
}

// MFC's scan of a number: blanks around it and nothing else; a text that converts to 0 must
// start with "0". A value out of the type's range does not convert.
template <class T, class Convert>
bool Scan(const wchar_t *text, Convert convert, T &value)
{
    text = SkipBlanks(text);
    // Needed to tell a real zero from a failed conversion, as both yield 0. "0" passes, while
    // "abc", an empty text and "-0" are refused.
    wchar_t chFirst = *text;
    wchar_t *end = nullptr;
    // The conversion functions set errno on overflow but do not clear it on success, so an earlier
    // error would otherwise reject a good number.
    errno = 0;
    T converted = convert(text, &end);
    if ((converted == 0 && chFirst != L'0') || errno == ERANGE || *SkipBlanks(end) != L'\0')
        return false;
    value = converted;
    return true;
}

bool ScanSigned(const wchar_t *text, long long minimum, long long maximum, long long &value)
{
    auto convert = [](const wchar_t *t, wchar_t **end) { return std::wcstoll(t, end, 10); };
    // Scanning is done in 64 bits and the limits of the narrower type are applied afterwards:
    // 3000000000 converts but is above INT_MAX, so it fails for an int.
    return Scan(text, convert, value) && value >= minimum && value <= maximum;
}

bool ScanUnsigned(const wchar_t *text, unsigned long long maximum, unsigned long long &value)
{
    auto convert = [](const wchar_t *t, wchar_t **end) { return std::wcstoull(t, end, 10); };
    // wcstoull accepts a minus sign and wraps, turning "-1" into the largest value, so the sign is
    // refused beforehand.
    return *SkipBlanks(text) != L'-' && Scan(text, convert, value) && value <= maximum;
}

bool ScanReal(const wchar_t *text, double &value)
{
    auto convert = [](const wchar_t *t, wchar_t **end) { return std::wcstod(t, end); };
    return Scan(text, convert, value);
}

// The text of the control; MFC reads at most 63 characters of a number.
CString NumberText(HWND hWndCtrl)
{
    wchar_t szWindowText[64];
    ::GetWindowTextW(hWndCtrl, szWindowText, ARRAYSIZE(szWindowText));
    return szWindowText;
}

[[noreturn]] void FailWith(CDataExchange *pDX, UINT nIDPrompt)
{
    // The message comes before Fail, which sets the focus and throws; in the other order it would
    // not be shown.
    AfxMessageBox(nIDPrompt);
    pDX->Fail();
}

// Works in both directions: shows the member, or parses the control. The member is assigned only
// after parsing and range check succeeded, so bad input leaves the old value in place.
template <class T>
void TextSigned(CDataExchange *pDX, int nIDC, T &value, long long minimum, long long maximum)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        AfxSetWindowText(hWndCtrl, std::to_wstring(value).c_str());
        return;
    }
    long long scanned;
    if (!ScanSigned(NumberText(hWndCtrl), minimum, maximum, scanned))
        FailWith(pDX, AFX_IDP_PARSE_INT);
    value = static_cast<T>(scanned);
}

template <class T>
void TextUnsigned(CDataExchange *pDX, int nIDC, T &value, unsigned long long maximum)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        AfxSetWindowText(hWndCtrl, std::to_wstring(value).c_str());
        return;
    }
    unsigned long long scanned;
    if (!ScanUnsigned(NumberText(hWndCtrl), maximum, scanned))
        FailWith(pDX, AFX_IDP_PARSE_UINT);
    // ScanUnsigned has already held the number to the maximum passed for T, so the cast loses
    // nothing.
    value = static_cast<T>(scanned);
}

// Shown with the type's significant digits ("%.*g"), as MFC does.
template <class T>
void TextReal(CDataExchange *pDX, int nIDC, T &value, int nDigits, double maximum)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        wchar_t szBuffer[400];
        // The digit count hides the noise of widening: a float of 0.1 is shown as 0.1 with six
        // digits, not as 0.100000001490116.
        _snwprintf(szBuffer, ARRAYSIZE(szBuffer), L"%.*g", nDigits, static_cast<double>(value));
        // _snwprintf adds no terminator when the output fills the buffer.
        szBuffer[ARRAYSIZE(szBuffer) - 1] = L'\0';
        AfxSetWindowText(hWndCtrl, szBuffer);
        return;
    }
    double d;
    // The limit is applied to the double before narrowing, so 1e39 is refused for a float, whose
    // maximum is about 3.4e38.
    if (!ScanReal(NumberText(hWndCtrl), d) || d > maximum || d < -maximum)
        FailWith(pDX, AFX_IDP_PARSE_REAL);
    value = static_cast<T>(d);
}

} // namespace

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl)
{
    // The exchange runs repeatedly in both directions, but a control can be subclassed by this
    // object only once, so later passes return here.
    if (rControl.m_hWnd)
        return;  // bound already
    pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassDlgItem(nIDC, pDX->m_pDlgWnd))
        AfxThrowNotSupportedException();
}

void DDX_Text(CDataExchange *pDX, int nIDC, CString &value)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // One more than the length is passed to GetWindowTextW to leave room for the terminator.
        // The reported length may exceed the real one; ReleaseBuffer then cuts the string at its
        // terminator.
        int nLen = ::GetWindowTextLengthW(hWndCtrl);
        ::GetWindowTextW(hWndCtrl, value.GetBufferSetLength(nLen), nLen + 1);
        value.ReleaseBuffer();
    } else {
        AfxSetWindowText(hWndCtrl, value);
    }
}

void DDX_Text(CDataExchange *pDX, int nIDC, int &value)
{
    // The limits of the member's type are passed along so that one template serves int and long.
    TextSigned(pDX, nIDC, value, INT_MIN, INT_MAX);
}

void DDX_Text(CDataExchange *pDX, int nIDC, long &value)
{
    TextSigned(pDX, nIDC, value, LONG_MIN, LONG_MAX);
}

void DDX_Text(CDataExchange *pDX, int nIDC, UINT &value)
{
    TextUnsigned(pDX, nIDC, value, UINT_MAX);
}

void DDX_Text(CDataExchange *pDX, int nIDC, DWORD &value)
{
    TextUnsigned(pDX, nIDC, value, ULONG_MAX);
}

void DDX_Text(CDataExchange *pDX, int nIDC, float &value)
{
    TextReal(pDX, nIDC, value, FLT_DIG, FLT_MAX);
}

void DDX_Text(CDataExchange *pDX, int nIDC, double &value)
{
    TextReal(pDX, nIDC, value, DBL_DIG, DBL_MAX);
}

void DDX_Check(CDataExchange *pDX, int nIDC, int &value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // The state is stored as it comes: 0 unchecked, 1 checked, 2 indeterminate.
        value = static_cast<int>(::SendMessageW(hWndCtrl, BM_GETCHECK, 0, 0));
        return;
    }
    if (value < 0 || value > 2)
        value = 0;  // not a check state: unchecked, as MFC does
    ::SendMessageW(hWndCtrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The group runs from nIDC to the next control with WS_GROUP; only radio buttons count.
void DDX_Radio(CDataExchange *pDX, int nIDC, int &value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    // If no button turns out to be checked, -1 remains as the result. In the other direction, -1
    // matches no index and clears the whole group.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int iButton = 0;
    // The test for WS_GROUP comes after the step to the next control, because the first button
    // carries that style itself. With three radio buttons and a value of 1, the check states sent
    // are 0, 1, 0.
    do {
        if (::SendMessageW(hWndCtrl, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (!pDX->m_bSaveAndValidate)
                ::SendMessageW(hWndCtrl, BM_SETCHECK, iButton == value, 0);
            else if (::SendMessageW(hWndCtrl, BM_GETCHECK, 0, 0) != 0 && value == -1)
                value = iButton;
            // Counts radio buttons only, so a label or edit between them does not shift the
            // indexes.
            iButton++;
        }
        hWndCtrl = ::GetWindow(hWndCtrl, GW_HWNDNEXT);
    } while (hWndCtrl && !(::GetWindowLongW(hWndCtrl, GWL_STYLE) & WS_GROUP));
}

void DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars)
{
    // The length is checked only on the way from control to member. On failure Fail throws, so the
    // limit below is not set in that pass.
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        CString prompt = afx_details::LoadPrompt(AFX_IDP_PARSE_STRING_SIZE);
        prompt.Replace(L"%1", std::to_wstring(nChars).c_str());
        AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
        pDX->Fail();
    }
    // Works on the control prepared last, so it has an effect only after an edit exchange such as
    // DDX_Text.
    if (pDX->m_idLastControl != 0 && pDX->m_bEditLastControl) {
        // The control takes no more than that; one of the two messages is ignored.
        HWND hWndLastControl;
        pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl, &hWndLastControl);
        ::SendMessageW(hWndLastControl, EM_LIMITTEXT, nChars, 0);
        ::SendMessageW(hWndLastControl, CB_LIMITTEXT, nChars, 0);
    }
}
