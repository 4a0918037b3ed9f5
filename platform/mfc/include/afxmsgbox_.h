// AfxMessageBox: the framework's message box, owned by the active window, with the application's
// name as caption and MFC's default icons.
#pragma once

#include <windows.h>

// Prompts of the framework itself (MFC's resource ids).
#define AFX_IDP_INVALID_FILENAME 0xF100
#define AFX_IDP_FAILED_TO_OPEN_DOC 0xF101
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_REAL 0xF111
#define AFX_IDP_PARSE_INT_RANGE 0xF112
#define AFX_IDP_PARSE_REAL_RANGE 0xF113
#define AFX_IDP_PARSE_STRING_SIZE 0xF114
#define AFX_IDP_PARSE_RADIO_BUTTON 0xF115
#define AFX_IDP_PARSE_BYTE 0xF116
#define AFX_IDP_PARSE_UINT 0xF117
#define AFX_IDP_PARSE_DATETIME 0xF118
#define AFX_IDP_PARSE_CURRENCY 0xF119
#define AFX_IDP_INTERNAL_FAILURE 0xF108
#define AFX_IDP_COMMAND_FAILURE 0xF109

// Without an icon in nType, MB_OK and MB_OKCANCEL get the exclamation mark and MB_YESNO and
// MB_YESNOCANCEL the question mark, as MFC's do.
int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is the string resource nIDPrompt of the current resource module; the framework's own
// prompts (AFX_IDP_) have MFC's English texts.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);

class CString;
namespace afx_details {
// A prompt from the current resource module, or the framework's own text for an AFX_IDP_ id.
CString LoadPrompt(UINT nIDPrompt);
}
