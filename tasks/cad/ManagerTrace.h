#pragma once
// The CAD driver's diagnostic trace: one UTF-16LE line per message, appended to the file that
// the machine's "KXManagerTrace" value names. Off (and free) when no file is named.
#include <afxstr.h>
#include <windows.h>

// The add-in's machine key, which also holds the driver's other switches.
extern const wchar_t gszHarnockMachineKey[]; // "Software\Kadrix\Applications\Malvetta Enterprise\Harnock"

// The trace file path, read once per process; empty when tracing is off.
const CString &gsManagerTracePath();

// Writes one line when tracing is on; printf-style, %s takes a wide text. Reports nothing.
void gvManagerTrace(const wchar_t *format, ...);

// "[yyyy-mm-dd hh:mm:ss] program<TAB>message<TAB><LF>"
CString gsFormatTraceLine(const SYSTEMTIME &localTime, const wchar_t *program, const CString &message);

// Appends the line as UTF-16LE code units, denying other writers meanwhile; a file that cannot
// be opened loses the line.
void gvAppendTraceLine(const wchar_t *path, const CString &line);
