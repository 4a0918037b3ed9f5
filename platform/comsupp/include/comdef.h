// MinGW's comdef.h with one correction. Its inline _com_error::ErrorMessage asks FormatMessage for
// the system's text without FORMAT_MESSAGE_IGNORE_INSERTS, so every message that holds an insert
// ("%1") fails and reads "Unknown error 0x...". The original runtime ignores inserts: the one
// FormatMessage call of that header gets the flag here.
#pragma once

#include <windows.h>

#pragma push_macro("FormatMessage")
#undef FormatMessage
#define FormatMessage(flags, ...) FormatMessageW((flags) | FORMAT_MESSAGE_IGNORE_INSERTS, __VA_ARGS__)
#include_next <comdef.h>
#pragma pop_macro("FormatMessage")
