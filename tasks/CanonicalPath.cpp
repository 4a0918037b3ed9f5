#include "CanonicalPath.h"
#include <windows.h>
#include <vector>

namespace
{
bool isSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The next separator at or after a position, or the path's length.
int nextSlash(const CString &path, int from)
{
    while (from < path.GetLength() && !isSlash(path[from]))
        ++from;
    return from;
}

// The length of the part no ".." climbs above: a network path's server and share with the
// separator after them, a drive with its separator, or a leading separator.
int rootLength(const CString &path)
{
    if (path.GetLength() >= 2 && isSlash(path[0]) && isSlash(path[1])) {
        int share = nextSlash(path, nextSlash(path, 2) + 1);
        return share < path.GetLength() ? share + 1 : path.GetLength();
    }
    if (path.GetLength() >= 2 && path[1] == L':')
        return path.GetLength() > 2 && isSlash(path[2]) ? 3 : 2;
    return isSlash(path[0]) ? 1 : 0;
}

struct Step
{
    wchar_t separator; // the one written before the step
    CString name;
};
} // namespace

bool gbCanonicalPath(const CString &path, CString &canonical)
{
    if (path.IsEmpty() || path.GetLength() >= MAX_PATH)
        return false;
    int root = rootLength(path);
    std::vector<Step> steps;
    for (int begin = root; begin < path.GetLength();) {
        int end = nextSlash(path, begin);
        CString name = path.Mid(begin, end - begin);
        wchar_t separator = begin > 0 ? path[begin - 1] : L'\\';
        begin = end + 1;
        if (name == L"..") {
            if (!steps.empty())
                steps.pop_back();
        } else if (!name.IsEmpty() && name != L".") {
            steps.push_back(Step{separator, name});
        }
    }
    canonical = path.Left(root);
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i)
            canonical.AppendChar(steps[i].separator);
        canonical += steps[i].name;
    }
    wchar_t last = path[path.GetLength() - 1];
    if (!steps.empty() && path.GetLength() > root && isSlash(last))
        canonical.AppendChar(last);
    return true;
}

CString gsOutputPath(const CString &path)
{
    CString name(path), canonical;
    name.Replace(L'/', L'\\');
    return gbCanonicalPath(name, canonical) ? canonical : name;
}
