// Icons of file names in image lists, one list per pixel size: the shell's icons of a file type or
// of a single file, the client's stock icons from the workflow-icon library, and their overlay
// variants (shared, link, previous state, shortcut arrow). Each is made once per cache and kept
// under a small image id that is the same position in every list of the cache.
#pragma once

#include "ImageListXP.h"

#include <afxmt.h>
#include <afxtempl.h>

#include <map>
#include <memory>

typedef int WfIconID;

// The image list of one square size, with the position of each image id it covers.
class IconImageList : public ImageListXP
{
public:
    CMap<int, int, int, int> maPositions;
    int miCovered = 0; // ids 0 .. miCovered - 1 have a position
};

class IconCache
{
public:
    typedef int ViewID;

    // One icon and its variants; held by every table entry that refers to it.
    struct IconData
    {
        int maImage[5] = {-1, -1, -1, -1, -1}; // by variant: plain, shared, link, previous state, arrow
        CString msTypeDescription;
        LONG mlCount = 1;

        void mvAddRef() { InterlockedIncrement(&mlCount); }
        void mvRelease()
        {
            if (InterlockedDecrement(&mlCount) == 0)
                delete this;
        }
    };
    typedef CMap<CString, LPCWSTR, IconData *, IconData *> ViewData; // full name in lower case

    IconCache();
    IconCache(const IconCache &) = delete;
    IconCache &operator=(const IconCache &) = delete;
    virtual ~IconCache();

    // The plain image id of the file's icon, -1 for none.
    int miGetIconForFileName(const wchar_t *pszFileName);
    int miGetFileIcon(const CString &extension, const CString &fullName, int variant, ViewID viewId,
                      ViewData *pView, CString *pTypeDescription);
    int miFindInOtherViews(const CString &fullName, int variant, ViewID viewId, ViewData *pView,
                           CString *pTypeDescription);
    int miGetNamedIcon(WfIconID id, int variant, const wchar_t *pszPngName, int imageUseKind);
    int miLoadNamedIcon(WfIconID id, int variant, IconData *pData, const wchar_t *pszPngName, int imageUseKind);
    int miAddOverlay(int variant, IconData *pData);
    bool mbAddResourceIcon(int resourceId, int pixelSize, int imageId);
    // The icon stays the caller's.
    bool mbAddIcon(int imageId, HICON hIcon, int pixelSize);
    std::shared_ptr<IconImageList> moGetImageList(int pixelSize);
    int miNewImageId() { return m_nextImageId++; }
    bool mbLoadWorkflowLibrary();

    // Lookups and image-list reads hold it; re-entrant.
    CCriticalSection &moGetLock() { return m_lock; }
    // The pixel size of an image-use kind (3 small list icons, 4 large icons).
    static int giPixelSize(int imageUseKind);

private:
    ViewData *mpView(ViewID viewId, ViewData *pView);
    static void mvPut(ViewData &table, const CString &key, IconData *pData);

    CMap<CString, LPCWSTR, IconData *, IconData *> m_extensions; // extension without dot, lower case
    CMap<ViewID, ViewID, ViewData *, ViewData *> m_views;
    CMap<WfIconID, WfIconID, IconData *, IconData *> m_namedIcons;
    std::map<int, std::shared_ptr<IconImageList>> m_imageLists; // by pixel size, ascending
    CCriticalSection m_lock;
    HMODULE m_hLibrary = nullptr;
    int m_colourDepth = 0;
    int m_nextImageId = 0;
    int m_defaultImageUseKind = 3;
    bool m_stockIconsLoaded = false;
};

// Asks the installer to bring back the missing workflow-icon library, once per process: its
// result (0 when it installed it), or ERROR_ALREADY_INITIALIZED on every later call.
UINT guRepairWorkflowLibraryOnce();

// Two images of a list composed into one new icon (the base with the overlay drawn over it).
class CIcon
{
public:
    CIcon(HIMAGELIST hImageList, int basePosition, int overlayPosition);
    CIcon(const CIcon &) = delete;
    CIcon &operator=(const CIcon &) = delete;
    virtual ~CIcon();

    HICON m_hIcon = nullptr;
};

// The icon with the overlay image drawn over it, keeping the icon's alpha; null on failure.
HICON ghComposeOverlayIcon(HICON hIcon, HIMAGELIST hImageList, int overlayPosition);
