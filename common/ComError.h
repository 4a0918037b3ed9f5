// Raising failures of automation calls as _com_error with a fixed English description.
#pragma once

#include <comdef.h>

// A new error-information object carrying only the description; the caller owns the reference.
// Null when none can be made.
IErrorInfo *goCreateErrorInfo(const wchar_t *description);

// Raises _com_error with the HRESULT and an error-information object for the description; the
// exception owns that object.
[[noreturn]] void gvThrowComError(HRESULT hr, const wchar_t *description);

// Raises after a failed OLE Automation call: with the error information the call left on the
// thread when there is some, otherwise with the operation's fixed description.
[[noreturn]] void gvThrowAutomationError(HRESULT hr, const wchar_t *description);
