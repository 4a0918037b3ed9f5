#pragma once
// Output formats of a convert task: the code that the task value "FileFormat" holds, and the
// localised display name that the set-up page lists, the macro receives and the run compares.
#include <afxstr.h>
#include <map>

struct OutputFormat
{
    long code;
    unsigned stringId;          // id in the table "TS" of the add-in's string file
    const wchar_t *defaultName; // English text, used when the string file lacks the id
};

// The 23 formats in code order (the string ids are not).
extern const OutputFormat gaOutputFormats[23];

// Code to display name, localised on first use. Indexing an unknown code adds an entry with an
// empty name, as a map's index operator does.
std::map<long, CString> &OutputFormatNames();

// The first extension of a display name: ".pdf" for "Adobe PDF (*.pdf)", ".pvprt" for
// "Pictova (*.pvprt; *.pvasm; *.pvdrw)"; empty for a name without "(*".
CString gsFormatExtension(const CString &displayName);
