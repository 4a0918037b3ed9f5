/*
 * Sorts file names by their ending, using two tables compared ordinally and without regard to
 * case. Both table checks go through isOneOf, which matches the text after the last dot, while the
 * check for a missing extension leaves the splitting to the shell's path function.
 */
#include "KnownExtensions.h"
#include <windows.h>
#include <shlwapi.h>
#include <algorithm>
#include <iterator>

using namespace KnownExtensions;

namespace
{
// The known extensions a convert or print task takes: all but "prt", "wrl" and "theme.xml".
const wchar_t *const SourceExtensions[] = {
    EXT_KDXPRT, EXT_KDXASM, EXT_KDXDRW, EXT_DRW, EXT_ASM, EXT_DXF, EXT_DWG, EXT_PSD, EXT_AI, EXT_LFP,
    EXT_KDXLFP, EXT_PRTDOT, EXT_ASMDOT, EXT_DRWDOT, EXT_X_T, EXT_X_B, EXT_XMT_TXT, EXT_XMT_BIN, EXT_IGS,
    EXT_IGES, EXT_STEP, EXT_STP, EXT_SAT, EXT_VDA, EXT_STL, EXT_CGR, EXT_XPR, EXT_XAS, EXT_IPT, EXT_IAM,
    EXT_PAR, EXT_PSM, EXT_CKD, EXT_EMN, EXT_BRD, EXT_BDF, EXT_IDB, EXT_3DM,
};

const wchar_t *const NativeExtensions[] = {EXT_KDXPRT, EXT_KDXASM, EXT_KDXDRW};

template <size_t N>
bool isOneOf(const wchar_t *name, const wchar_t *const (&extensions)[N])
{
    const wchar_t *tail = gpFindExtensionTail(name);
    return std::any_of(std::begin(extensions), std::end(extensions),
                       [tail](const wchar_t *extension) {
                           return CompareStringOrdinal(tail, -1, extension, -1, TRUE) == CSTR_EQUAL;
                       });
}
} // namespace

const wchar_t *gpFindExtensionTail(const wchar_t *name)
{
    const wchar_t *dot = wcsrchr(name, L'.');
    // A bare "dwg" comes back whole, so it matches a table just as "a.dwg" does.
    return dot ? dot + 1 : name;
}

bool gbIsSupportedSourceFile(const wchar_t *name, long mode)
{
    // The table counts for modes 1 and 2 alone: "notes.txt" passes in mode 3 and fails in mode 1.
    if (mode != 1 && mode != 2)
        return true;
    return isOneOf(name, SourceExtensions);
}

bool gbHasNoExtension(const wchar_t *path)
{
    return *PathFindExtensionW(path) == L'\0';
}

bool gbIsNativeCadExtension(const wchar_t *name)
{
    return isOneOf(name, NativeExtensions);
}
