/*
 * Loads icons and bitmaps through functions exported by a DLL that is found at run time. Each
 * loader asks bindEntry for its export; the first success stores the pointer in a file-level
 * variable, and later calls use it directly. A failure stores nothing, so the next call tries
 * again, and the loader answers null meanwhile.
 */
#include "WorkflowIcons.h"

#include "AbsolutePath.h"
#include "Registry.h"
#include "SettingsLight.h"

#include <Trellicon.h>
#include <afxcmn.h>

namespace {

// Bound once for the life of the process; the library then stays loaded.
PfnLoadWfPngImageAsPerDpi loadPngImage;
PfnLoadWfPngImageIconAsPerDpi loadPngIcon;
PfnLoadWfIconImpl loadIconImpl;
PfnLoadWfPngImageIconImpl loadPngIconImpl;
PfnLoadWfPngImageImpl loadPngImageImpl;

// Loads the library by its full path only: a bare name would let the search order pick up a
// planted file of that name.
template <class Fn>
Fn bindEntry(Fn &entry, const char *exportName)
{
    if (entry)
        return entry;
    CString path = goGetWorkflowIconLibraryPath();
    if (!gbIsAbsolutePath(path))
        return nullptr;
    HMODULE library = LoadLibraryW(path);
    if (!library)
        return nullptr;
    FARPROC proc = GetProcAddress(library, exportName);
    if (!proc) {
        // Gives back the reference LoadLibraryW just took; entries bound earlier hold their own,
        // so the library stays loaded for them.
        FreeLibrary(library);
        return nullptr;
    }
    entry = reinterpret_cast<Fn>(proc);
    return entry;
}

} // namespace

CString goGetWorkflowIconLibraryPath()
{
    CString folder;
    Registry key;
    // A missing key, a missing value or an overlong one leaves the folder empty. The result is
    // then the bare file name, which bindEntry's path test is there to refuse.
    if (!key.mbOpen(HKEY_LOCAL_MACHINE, gszProductKey, KEY_QUERY_VALUE, FALSE) ||
        !key.mbQueryString(L"Location", folder) || folder.GetLength() > MAX_PATH)
        folder.Empty();
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\')
        folder += L'\\';
    return folder + L"Trellicon.dll";
}

HBITMAP ghLoadWorkflowPngImage(const wchar_t *pszImageName, int sizeClass)
{
    auto load = bindEntry(loadPngImage, "ghLoadWFPNGImageAsPerDPI");
    return load ? load(pszImageName, sizeClass) : nullptr;
}

HICON ghLoadWorkflowPngIcon(const wchar_t *pszImageName, int sizeClass)
{
    auto load = bindEntry(loadPngIcon, "ghLoadWFPngImageIconAsPerDPI");
    return load ? load(pszImageName, sizeClass) : nullptr;
}

int giAddWorkflowPngIcon(CImageList *pImageList, const wchar_t *pszImageName, int sizeClass)
{
    HICON icon = ghLoadWorkflowPngIcon(pszImageName, sizeClass);
    if (!icon)
        return -1;
    int index = pImageList ? pImageList->Add(icon) : -1;
    // The image list keeps its own copy of the picture, so the icon is destroyed whether or not it
    // was added.
    DestroyIcon(icon);
    return index;
}

HANDLE ghLoadWorkflowIconById(int id, int imageType, UINT loadFlags, int arg4, int arg5)
{
    // Ids 399 and 951 take this branch, 400 and 950 do not. Only here are arg4 and arg5 passed on;
    // the PNG entries get zeros instead.
    if (id < 400 || id > 950) {
        auto load = bindEntry(loadIconImpl, "ghLoadWfIconImpl");
        return load ? load(id, imageType, loadFlags, arg4, arg5) : nullptr;
    }
    if (imageType == 1) {
        auto load = bindEntry(loadPngIconImpl, "ghLoadWfPNGImageIconImpl");
        return load ? load(id, loadFlags, 0, 0) : nullptr;
    }
    auto load = bindEntry(loadPngImageImpl, "ghLoadWfPNGImageImpl");
    return load ? load(id, loadFlags, 0, 0) : nullptr;
}
