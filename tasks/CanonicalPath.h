#pragma once
// One canonical form for the paths the task add-in notes, checks and compares: the platform's own
// call takes a step that merely begins with two dots for a parent step.
#include <afxstr.h>

// The path with its "." and ".." steps resolved (a ".." at the root goes no higher) and empty steps
// dropped; either slash separates, and each separator left is written as it was. A step that only
// begins with dots is a name. False for an empty path and for one of MAX_PATH characters or more.
bool gbCanonicalPath(const CString &path, CString &canonical);

// The one form of an output's path that outputs are compared, noted and handed to the vault by,
// however the application was asked to save it: every separator a backslash, then canonical as
// above. A path with no canonical form comes back with backslashes alone.
CString gsOutputPath(const CString &path);
