// AfxMessageBox: the framework's message box.
#include "afxwin.h"

namespace {

// Shows message boxes with a default icon, a caption from the application and an owner window that
// is disabled and re-enabled around the call. The overload taking an ID fetches its text through
// LoadPrompt and passes it to the text overload. Markers such as %1 come back from LoadPrompt
// unfilled.
struct FrameworkPrompt
{
    UINT id;
    const wchar_t *text;
};

// MFC's English texts of its own prompts.
const FrameworkPrompt frameworkPrompts[] = {
    {AFX_IDP_INVALID_FILENAME, L"Invalid filename."},
    {AFX_IDP_FAILED_TO_OPEN_DOC, L"Failed to open document."},
    {AFX_IDP_INTERNAL_FAILURE, L"Internal application error."},
    {AFX_IDP_COMMAND_FAILURE, L"Command failed."},
    {AFX_IDP_PARSE_INT, L"Please enter an integer."},
    {AFX_IDP_PARSE_REAL, L"Please enter a number."},
    {AFX_IDP_PARSE_INT_RANGE, L"Please enter an integer between %1 and %2."},
    {AFX_IDP_PARSE_REAL_RANGE, L"Please enter a number between %1 and %2."},
    {AFX_IDP_PARSE_STRING_SIZE, L"Please enter no more than %1 characters."},
    {AFX_IDP_PARSE_RADIO_BUTTON, L"Please select a button."},
    {AFX_IDP_PARSE_BYTE, L"Please enter an integer between 0 and 255."},
    {AFX_IDP_PARSE_UINT, L"Please enter a positive integer."},
    {AFX_IDP_PARSE_DATETIME, L"Please enter a valid date and/or time."},
    {AFX_IDP_PARSE_CURRENCY, L"Please enter a currency."},
};

// The application's name, or the module's file name without its extension when there is no
// application object (what CWinApp takes by default).
CString Caption()
{
    if (const wchar_t *name = AfxGetAppName())
        return name;
    wchar_t path[MAX_PATH] = L"";
    ::GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH);
    CString title = path;
    // With no backslash ReverseFind gives -1, so Mid(0) keeps everything. C:\bin\my.tool.exe
    // becomes my.tool.exe, then my.tool, as only the last dot counts.
    title = title.Mid(title.ReverseFind(L'\\') + 1);
    int dot = title.ReverseFind(L'.');
    return dot >= 0 ? title.Left(dot) : title;
}

} // namespace

CString afx_details::LoadPrompt(UINT nIDPrompt)
{
    CString prompt;
    // The module's own string resource wins over the built-in English text, which allows
    // translation.
    if (prompt.LoadString(nIDPrompt))
        return prompt;
    for (const FrameworkPrompt &p : frameworkPrompts)
        if (p.id == nIDPrompt)
            return p.text;
    return prompt;
}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT)
{
    HWND hWndTop;
    HWND hWnd = CWnd::GetSafeOwner_(nullptr, &hWndTop);
    // The owner itself stays enabled so that the focus returns to it afterwards.
    if (hWnd != hWndTop)
        ::EnableWindow(hWnd, TRUE);
    // An icon chosen by the caller is kept. Otherwise MB_YESNO gets the question mark, while types
    // not listed, such as MB_RETRYCANCEL, stay without one.
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
            nType |= MB_ICONEXCLAMATION;
            break;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            nType |= MB_ICONQUESTION;
            break;
        }
    }
    int nResult = ::MessageBoxW(hWnd, lpszText, Caption(), nType);
    // Undoes the disabling done by GetSafeOwner_, or the application would stay locked after the
    // box closes.
    if (hWndTop)
        ::EnableWindow(hWndTop, TRUE);
    return nResult;
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    if (nIDHelp == static_cast<UINT>(-1))
        nIDHelp = nIDPrompt;
    return AfxMessageBox(afx_details::LoadPrompt(nIDPrompt), nType, nIDHelp);
}
