/*
 * Reduces paths to one canonical text and compares them as text, without looking at the disk.
 * CanonicalPath keeps the root that RootLength measures and resolves the rest on a stack of steps.
 * StepsBelow passes both its paths through it, so a prefix comparison is enough to place one below
 * the other. A relative path stays relative.
 */
#include "VaultPath.h"
#include <windows.h>
#include <algorithm>

namespace {

bool IsSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The length of the part no ".." climbs above.
size_t RootLength(const std::wstring &path)
{
    if (path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1])) {
        // For "\\srv\share\a" the separators are found at 5 and 11, so the root is the first 12
        // characters.
        size_t server = path.find_first_of(L"\\/", 2);
        size_t share = server == std::wstring::npos ? server : path.find_first_of(L"\\/", server + 1);
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    if (path.size() >= 2 && path[1] == L':')
        return path.size() > 2 && IsSlash(path[2]) ? 3 : 2;
    return !path.empty() && IsSlash(path[0]) ? 1 : 0;
}

} // namespace

std::wstring CanonicalPath(const std::wstring &path)
{
    size_t root = RootLength(path);
    std::wstring canonical = path.substr(0, root);
    std::replace(canonical.begin(), canonical.end(), L'/', L'\\');
    std::vector<std::wstring> steps;
    for (size_t pos = root; pos < path.size();) {
        size_t next = std::min(path.find_first_of(L"\\/", pos), path.size());
        std::wstring step = path.substr(pos, next - pos);
        pos = next + 1;
        if (step == L"..") {
            // With no step left to drop, the ".." vanishes: "C:\..\a" becomes "C:\a".
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != L".") {
            steps.push_back(step);
        }
    }
    for (size_t i = 0; i < steps.size(); ++i)
        canonical += (i ? L"\\" : L"") + steps[i];
    return canonical;
}

bool StepsBelow(const std::wstring &folder, const std::wstring &path, std::vector<std::wstring> &steps)
{
    std::wstring top = CanonicalPath(folder), full = CanonicalPath(path);
    if (top.empty())
        return false;
    if (top.back() != L'\\')
        top += L'\\';
    // The folder itself comes without the separator just added to top; given one, it matches and
    // leaves no steps.
    if (full.size() + 1 == top.size())
        full += L'\\';
    const int length = static_cast<int>(top.size());
    if (full.size() < top.size() || CompareStringOrdinal(full.c_str(), length, top.c_str(), length, TRUE) != CSTR_EQUAL)
        return false;
    // Cleared only after a match, so a false result leaves the caller's steps untouched.
    steps.clear();
    for (size_t pos = top.size(); pos < full.size();) {
        size_t next = std::min(full.find(L'\\', pos), full.size());
        steps.push_back(full.substr(pos, next - pos));
        pos = next + 1;
    }
    return true;
}
