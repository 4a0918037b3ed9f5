// Paths that reach the vault from outside, taken as Windows takes them: "." and ".." are steps,
// either slash separates, and letter case does not tell two names apart.
#pragma once
#include <string>
#include <vector>

// A path's text with "." and ".." taken as steps and nothing else: a name may begin with dots ("..x"
// is a name, not a step up). A ".." never climbs above the path's root, as in Windows: a drive with
// its separator, the server and share of a network path, a leading separator. Backslashes separate.
std::wstring CanonicalPath(const std::wstring &path);

// The steps of a path below a folder, none for the folder itself; false when the path is not the
// folder or below it. Whole steps are compared, ignoring letter case ("C:\v2" is not below "C:\v").
bool StepsBelow(const std::wstring &folder, const std::wstring &path, std::vector<std::wstring> &steps);
