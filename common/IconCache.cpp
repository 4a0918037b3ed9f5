/*
 * Finds or makes the icon of a file name and stores its images in one image list per pixel size,
 * under an id that is also the position in the list. A file is looked up by extension, then by
 * full name, and only then put to the shell; stock icons come from the workflow-icon library
 * beside this module. Variants are composed from a plain image and an overlay and kept in the same
 * reference-counted record. miGetIconForFileName, miGetNamedIcon and moGetImageList take the lock
 * themselves; the other lookup and load methods rely on their caller holding it.
 */
#include "IconCache.h"

#include "ShellIcons.h"
#include "WorkflowIcons.h"

#include <CDPIHelper.h>
#include <gdiplus.h>
#include <msi.h>
#include <shlobj.h>

#include <atomic>

namespace {

// The stock icons every cache loads on its first stock-icon lookup.
const struct
{
    WfIconID id;
    const wchar_t *png;
} kStockIcons[] = {
    {127, L"PNG_UNKNOWN"},          {121, L"PNG_FOLDER_VAULT"},   {126, L"PNG_FOLDER_VAULT"},
    {122, L"PNG_FOLDER_GRAY"},      {123, L"PNG_OPEN_FOLDER_GRAY"}, {125, L"PNG_FOLDER_OFFLINE"},
    {120, L"PNG_OPEN_OFFLINE"},     {124, L"PNG_OVERLAY_SHARED"}, {128, L"PNG_COMPUTER"},
    {130, L"PNG_LINK"},             {986, L"PNG_OVERLAY_LNK_ARROW"}, {131, L"PNG_WORKFLOW"},
    {314, L"PNG_IGNORE_PREV_STATE_PARAM"},
};

const WfIconID kUnknownFileIcon = 851;
const wchar_t kUnknownFilePng[] = L"PNG_UNKNOWN";
const int kLargeIconKind = 4;
const int kSmallIconKind = 3;

// The variant's overlay; variants other than 1, 2 and 4 show the previous state.
struct Overlay
{
    WfIconID id;
    const wchar_t *png;
};
Overlay overlayOf(int variant)
{
    switch (variant) {
    case 1:
        return {124, L"PNG_OVERLAY_SHARED"};
    case 2:
        return {130, L"PNG_LINK"};
    case 4:
        return {986, L"PNG_OVERLAY_LNK_ARROW"};
    default:
        return {314, L"PNG_IGNORE_PREV_STATE_PARAM"};
    }
}

// Records have five slots; a variant outside them takes the previous-state slot like its overlay.
int slotOf(int variant)
{
    return variant >= 0 && variant <= 4 ? variant : 3;
}

void destroyIcons(HICON a, HICON b)
{
    if (a)
        DestroyIcon(a);
    if (b)
        DestroyIcon(b);
}

// Installer codes of the vault client's deployment: its product, the workflow-icon library's
// component, and the upgrade codes of the product family, tried in order.
const wchar_t kClientProductCode[] = L"{5C7A2E31-8F4D-4B62-9D1E-3A6F0B8C4D27}";
const wchar_t kWorkflowIconsComponent[] = L"{B1E94C7D-2A35-4F08-8C6B-7D9E1F3A5B60}";
const wchar_t *const kClientUpgradeCodes[] = {L"{0E4B7A92-6C1D-4E85-A3F7-29B8D5C61E04}",
                                              L"{7F2C9D14-B5E8-43A6-9071-C4D3E8A2F5B9}"};

// Asks first with the known product code. Only if the installer does not know that product is an
// installed member of the family looked up, by the second upgrade code when the first has none;
// other results go straight back.
UINT installMissingLibrary()
{
    UINT result = MsiInstallMissingComponentW(kClientProductCode, kWorkflowIconsComponent, INSTALLSTATE_DEFAULT);
    if (result != ERROR_UNKNOWN_PRODUCT)
        return result;
    wchar_t product[39] = {};
    result = MsiEnumRelatedProductsW(kClientUpgradeCodes[0], 0, 0, product);
    if (result == ERROR_NO_MORE_ITEMS)
        result = MsiEnumRelatedProductsW(kClientUpgradeCodes[1], 0, 0, product);
    if (result != ERROR_SUCCESS)
        return result;
    return MsiInstallMissingComponentW(product, kWorkflowIconsComponent, INSTALLSTATE_DEFAULT);
}

// The folder of the module this code is linked into, with a trailing backslash; empty when its
// name cannot be read.
CString ownModuleFolder()
{
    // Looks the module up by this function's own address, which finds the DLL when the code is
    // linked into one. The reference count is left unchanged, so there is nothing to free.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ownModuleFolder), &module))
        return CString();
    wchar_t name[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
    // A length of MAX_PATH means the name was cut short, which could give a wrong folder.
    if (length == 0 || length >= MAX_PATH)
        return CString();
    CString folder(name);
    return folder.Left(folder.ReverseFind(L'\\') + 1);
}

// Each table entry holds one reference to its record.
template <class Key, class ArgKey>
void releaseAll(CMap<Key, ArgKey, IconCache::IconData *, IconCache::IconData *> &table)
{
    POSITION pos = table.GetStartPosition();
    while (pos) {
        Key key;
        IconCache::IconData *data;
        table.GetNextAssoc(pos, key, data);
        data->mvRelease();
    }
    table.RemoveAll();
}

} // namespace

UINT guRepairWorkflowLibraryOnce()
{
    static std::atomic<bool> tried(false);
    // The exchange lets exactly one thread through, even when several arrive together; the others
    // return at once without waiting for the installer.
    if (tried.exchange(true))
        return ERROR_ALREADY_INITIALIZED;
    return installMissingLibrary();
}

IconCache::IconCache() = default;

IconCache::~IconCache()
{
    if (m_hLibrary)
        FreeLibrary(m_hLibrary);
    POSITION pos = m_views.GetStartPosition();
    while (pos) {
        ViewID id;
        ViewData *view;
        m_views.GetNextAssoc(pos, id, view);
        releaseAll(*view);
        delete view;
    }
    releaseAll(m_extensions);
    releaseAll(m_namedIcons);
    m_imageLists.clear();
}

int IconCache::giPixelSize(int imageUseKind)
{
    return CDPIHelper::get()->getDesiredBitmapImageSz(imageUseKind);
}

int IconCache::miGetIconForFileName(const wchar_t *pszFileName)
{
    CString name(pszFileName);
    // The extension is whatever follows the last dot. In C:\a.b\readme that is b\readme, and the
    // backslash shows that the dot belongs to a folder, so the file counts as having no extension;
    // so does a name ending in a dot.
    int dot = name.ReverseFind(L'.');
    CString extension = dot < 0 ? CString() : name.Mid(dot + 1);
    if (extension.IsEmpty() || extension.Find(L'\\') >= 0)
        return miGetNamedIcon(kUnknownFileIcon, 0, kUnknownFilePng, m_defaultImageUseKind);

    CSingleLock lock(&m_lock, TRUE);
    extension.MakeLower();
    IconData *data = nullptr;
    // Shortcuts skip the extension table because each can show its own icon; they are looked up by
    // full name in view 0 below.
    if (extension != L"lnk" && m_extensions.Lookup(extension, data))
        return data->maImage[0];
    CString fullName(name);
    fullName.MakeLower();
    ViewData *view = nullptr;
    m_views.Lookup(0, view);
    if (view && view->Lookup(fullName, data))
        return data->maImage[0];
    return miGetFileIcon(extension, fullName, 0, 0, view, nullptr);
}

IconCache::ViewData *IconCache::mpView(ViewID viewId, ViewData *pView)
{
    if (pView)
        return pView;
    if (!m_views.Lookup(viewId, pView)) {
        pView = new ViewData;
        m_views[viewId] = pView;
    }
    return pView;
}

// The table's reference to a record it held before under the key goes.
void IconCache::mvPut(ViewData &table, const CString &key, IconData *pData)
{
    IconData *old = nullptr;
    if (table.Lookup(key, old) && old != pData)
        old->mvRelease();
    table[key] = pData;
}

// Shares another view's record if there is one, and otherwise asks the shell. The extension must
// be in lower case, because it becomes the table key unchanged. Returns the variant's image id, or
// -1 when an image could not be made.
int IconCache::miGetFileIcon(const CString &extension, const CString &fullName, int variant, ViewID viewId,
                             ViewData *pView, CString *pTypeDescription)
{
    int found = miFindInOtherViews(fullName, variant, viewId, pView, pTypeDescription);
    if (found >= 0)
        return found;

    IconData *data = new IconData;
    HICON small = nullptr, large = nullptr;
    UINT flags = 0;
    int shell = giGetShellIcons(fullName, &small, &large, &flags, &data->msTypeDescription);
    if (pTypeDescription)
        *pTypeDescription = data->msTypeDescription;

    CString name(fullName);
    name.MakeLower();
    // A shortcut, or a file whose icon the shell marks as its own or not to be cached, is kept
    // under its full name; other icons serve all files with the extension. From here on the table
    // owns the record, so the returns below need not release it.
    if (extension.CompareNoCase(L"lnk") == 0 || (flags & (GIL_PERINSTANCE | GIL_DONTCACHE)))
        mvPut(*mpView(viewId, pView), name, data);
    else
        mvPut(m_extensions, extension, data);

    if (shell == e_shellIconsNone) {
        destroyIcons(small, large);
        // The record shares the stock icon of unknown files and its variants.
        for (int v = 0; v < 5; ++v)
            data->maImage[v] = miGetNamedIcon(kUnknownFileIcon, v, kUnknownFilePng, m_defaultImageUseKind);
        return miGetNamedIcon(kUnknownFileIcon, variant, kUnknownFilePng, m_defaultImageUseKind);
    }
    int id = miNewImageId();
    bool added = mbAddIcon(id, large ? large : small, giPixelSize(kLargeIconKind)) &&
                 mbAddIcon(id, small ? small : large, giPixelSize(kSmallIconKind));
    destroyIcons(small, large);
    if (!added)
        return -1;
    data->maImage[0] = id;
    return variant == 0 ? id : miAddOverlay(variant, data);
}

// Searches the views other than the caller's for the full name and, on a hit, enters the same
// record in the caller's view, which saves a second shell query and a second set of images.
// Returns -1 when none has it.
int IconCache::miFindInOtherViews(const CString &fullName, int variant, ViewID viewId, ViewData *pView,
                                  CString *pTypeDescription)
{
    CString name(fullName);
    name.MakeLower();
    IconData *data = nullptr;
    POSITION pos = m_views.GetStartPosition();
    while (pos && !data) {
        ViewID id;
        ViewData *view;
        m_views.GetNextAssoc(pos, id, view);
        if (id != viewId)
            view->Lookup(name, data);
    }
    if (!data) {
        if (pTypeDescription)
            pTypeDescription->Empty();
        return -1;
    }
    if (pTypeDescription)
        *pTypeDescription = data->msTypeDescription;
    data->mvAddRef();
    // mpView may add a view to m_views, so this must come after the walk over that map. The
    // reference taken above belongs to the new entry.
    mvPut(*mpView(viewId, pView), name, data);
    int id = data->maImage[slotOf(variant)];
    return id != -1 ? id : miAddOverlay(variant, data);
}

int IconCache::miGetNamedIcon(WfIconID id, int variant, const wchar_t *pszPngName, int imageUseKind)
{
    CSingleLock lock(&m_lock, TRUE);
    if (!m_stockIconsLoaded) {
        // Set whatever the loads below bring: a stock icon that fails here is tried again when its
        // own id is asked for.
        m_stockIconsLoaded = true;
        for (const auto &stock : kStockIcons)
            miLoadNamedIcon(stock.id, 0, nullptr, stock.png, m_defaultImageUseKind);
    }
    IconData *data = nullptr;
    if (m_namedIcons.Lookup(id, data) && data->maImage[slotOf(variant)] != -1)
        return data->maImage[slotOf(variant)];
    return miLoadNamedIcon(id, variant, data, pszPngName, imageUseKind);
}

// Loads the plain image by PNG name if there is one, otherwise by resource id, then composes the
// variant from it. pData must be the record already stored under id, or null when there is none: a
// new record enters the table without releasing an old one.
int IconCache::miLoadNamedIcon(WfIconID id, int variant, IconData *pData, const wchar_t *pszPngName,
                               int imageUseKind)
{
    if (!m_hLibrary && !mbLoadWorkflowLibrary())
        return -1;
    int imageId = miNewImageId();
    if (pszPngName && *pszPngName) {
        HICON icon = ghLoadWorkflowPngIcon(pszPngName, imageUseKind);
        HICON large = ghLoadWorkflowPngIcon(pszPngName, kLargeIconKind);
        if (!icon || !large) {
            destroyIcons(icon, large);
            return -1;
        }
        mbAddIcon(imageId, large, giPixelSize(kLargeIconKind));
        bool added = mbAddIcon(imageId, icon, giPixelSize(imageUseKind));
        destroyIcons(icon, large);
        if (!added)
            return -1;
    } else if (!mbAddResourceIcon(id, giPixelSize(kSmallIconKind), imageId) ||
               !mbAddResourceIcon(id, giPixelSize(kLargeIconKind), imageId)) {
        return -1;
    }
    if (!pData) {
        pData = new IconData;
        m_namedIcons[id] = pData;
    }
    pData->maImage[0] = imageId;
    return variant == 0 ? imageId : miAddOverlay(variant, pData);
}

// Composes the plain image with the overlay in each existing list, so that the new id is valid in
// all of them. The overlay is fetched as variant 0, which needs no overlay itself and so ends the
// recursion through miGetNamedIcon. If one composition fails, the slot is left as it was.
int IconCache::miAddOverlay(int variant, IconData *pData)
{
    Overlay overlay = overlayOf(variant);
    int overlayId = miGetNamedIcon(overlay.id, 0, overlay.png, m_defaultImageUseKind);
    int imageId = miNewImageId();
    int baseId = pData->maImage[0];
    if (baseId < 0 || overlayId < 0)
        return -1;
    for (auto &entry : m_imageLists) {
        // Ids are passed as positions, which works because mbAddIcon keeps the two equal. That
        // call finds its list already in the map, so the map does not change under this loop.
        CIcon composed(entry.second->GetSafeHandle(), baseId, overlayId);
        if (!composed.m_hIcon || !mbAddIcon(imageId, composed.m_hIcon, entry.first))
            return -1;
    }
    pData->maImage[slotOf(variant)] = imageId;
    return imageId;
}

bool IconCache::mbAddResourceIcon(int resourceId, int pixelSize, int imageId)
{
    HICON icon = nullptr;
    // Both ends count: 400 and 950 go to ghLoadWorkflowIconById, while 399 and 951 come from
    // m_hLibrary at the requested size.
    if (resourceId >= 400 && resourceId <= 950)
        icon = static_cast<HICON>(ghLoadWorkflowIconById(resourceId, 1, 0x8000, 0, 0));
    else if (m_hLibrary)
        icon = static_cast<HICON>(
            LoadImageW(m_hLibrary, MAKEINTRESOURCEW(resourceId), IMAGE_ICON, pixelSize, pixelSize, 0));
    if (!icon)
        return false;
    bool added = mbAddIcon(imageId, icon, pixelSize);
    DestroyIcon(icon);
    return added;
}

bool IconCache::mbAddIcon(int imageId, HICON hIcon, int pixelSize)
{
    std::shared_ptr<IconImageList> list = moGetImageList(pixelSize);
    if (!list)
        return false;
    // With miCovered 3 and imageId 5, positions 3, 4 and 5 are appended with this icon and
    // miCovered becomes 6. When id 4 is added later it is already covered, so only its image is
    // replaced.
    if (imageId >= list->miCovered) {
        // Skipped ids get the same image, so that positions stay equal to ids.
        while (list->miCovered <= imageId) {
            int position = ImageList_ReplaceIcon(list->GetSafeHandle(), -1, hIcon);
            if (position < 0)
                return false;
            list->maPositions[list->miCovered++] = position;
        }
        return true;
    }
    int position = imageId;
    list->maPositions.Lookup(imageId, position);
    return ImageList_ReplaceIcon(list->GetSafeHandle(), position, hIcon) >= 0;
}

std::shared_ptr<IconImageList> IconCache::moGetImageList(int pixelSize)
{
    CSingleLock lock(&m_lock, TRUE);
    auto found = m_imageLists.find(pixelSize);
    if (found != m_imageLists.end())
        return found->second;
    // Read once per cache. An unreadable depth counts as 4; depths below 8 give 4-bit lists and
    // others 32-bit ones, so even a 16-bit display gets lists with room for alpha.
    if (m_colourDepth == 0) {
        HDC dc = CreateCompatibleDC(nullptr);
        m_colourDepth = dc ? GetDeviceCaps(dc, BITSPIXEL) : 0;
        if (dc)
            DeleteDC(dc);
        if (m_colourDepth == 0)
            m_colourDepth = 4;
    }
    auto list = std::make_shared<IconImageList>();
    UINT colour = m_colourDepth < 8 ? ILC_COLOR4 : ILC_COLOR32;
    if (!list->Create(pixelSize, pixelSize, ILC_MASK | colour, 0, 10))
        return nullptr;
    m_imageLists[pixelSize] = list;
    return list;
}

bool IconCache::mbLoadWorkflowLibrary()
{
    if (m_hLibrary)
        return true;
    CString folder = ownModuleFolder();
    // An empty folder would leave a bare name, which LoadLibraryW looks for along the search
    // order, so the load is given up instead.
    if (folder.IsEmpty())
        return false;
    CString path = folder + L"Trellicon.dll";
    m_hLibrary = LoadLibraryW(path);
    // The installer is asked once per process: a library it could not bring back stays missing.
    if (!m_hLibrary && guRepairWorkflowLibraryOnce() == ERROR_SUCCESS)
        m_hLibrary = LoadLibraryW(path);
    return m_hLibrary != nullptr;
}

// Draws with alpha for 32-bit lists, and falls back to ImageList_Merge when the list has another
// depth or that attempt gave nothing. m_hIcon stays null on failure, so users must test it.
CIcon::CIcon(HIMAGELIST hImageList, int basePosition, int overlayPosition)
{
    IMAGEINFO info = {};
    BITMAP bitmap = {};
    if (!ImageList_GetImageInfo(hImageList, basePosition, &info) ||
        !GetObjectW(info.hbmImage, sizeof bitmap, &bitmap))
        return;
    if (bitmap.bmBitsPixel == 32) {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        // GDI+ runs only for this composition; ghComposeOverlayIcon has destroyed its GDI+ objects
        // when it returns, as they must be before the shutdown.
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
            HICON base = ImageList_GetIcon(hImageList, basePosition, ILD_NORMAL);
            if (base) {
                m_hIcon = ghComposeOverlayIcon(base, hImageList, overlayPosition);
                DestroyIcon(base);
            }
            Gdiplus::GdiplusShutdown(token);
        }
    }
    if (m_hIcon)
        return;
    HIMAGELIST merged = ImageList_Merge(hImageList, basePosition, hImageList, overlayPosition, 0, 0);
    if (merged) {
        m_hIcon = ImageList_GetIcon(merged, 0, ILD_NORMAL);
        ImageList_Destroy(merged);
    }
}

CIcon::~CIcon()
{
    if (m_hIcon)
        DestroyIcon(m_hIcon);
}

// Fills in missing alpha in the icon's pixels, draws the overlay over them and makes a new icon,
// which the caller must destroy.
HICON ghComposeOverlayIcon(HICON hIcon, HIMAGELIST hImageList, int overlayPosition)
{
    ICONINFO info = {};
    if (!GetIconInfo(hIcon, &info))
        return nullptr;
    HICON result = nullptr;
    {
        Gdiplus::Bitmap colour(info.hbmColor, nullptr);
        Gdiplus::Bitmap mask(info.hbmMask, nullptr);
        UINT width = colour.GetWidth(), height = colour.GetHeight();
        Gdiplus::Rect all(0, 0, width, height);
        Gdiplus::BitmapData pixels = {}, maskPixels = {};
        if (colour.GetLastStatus() == Gdiplus::Ok && mask.GetLastStatus() == Gdiplus::Ok &&
            colour.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite, PixelFormat32bppRGB,
                            &pixels) == Gdiplus::Ok) {
            if (mask.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppRGB, &maskPixels) == Gdiplus::Ok) {
                // Opaque pixels that came without alpha get it; the rest keep theirs.
                for (UINT y = 0; y < height; ++y) {
                    auto *row = reinterpret_cast<UINT32 *>(static_cast<BYTE *>(pixels.Scan0) + y * pixels.Stride);
                    auto *maskRow = static_cast<BYTE *>(maskPixels.Scan0) + y * maskPixels.Stride;
                    // An alpha byte of zero makes a value below 0x01000000, and a black mask pixel
                    // marks the icon as opaque there. So 0x00336699 under a black mask pixel
                    // becomes 0xFF336699, while 0x80336699 stays as it is.
                    for (UINT x = 0; x < width; ++x)
                        if (row[x] < 0x01000000 && maskRow[4 * x] == 0)
                            row[x] |= 0xFF000000;
                }
                mask.UnlockBits(&maskPixels);
                // Uses the locked pixels directly instead of a copy, so it must be finished with
                // before colour is unlocked.
                Gdiplus::Bitmap composed(width, height, pixels.Stride, PixelFormat32bppARGB,
                                         static_cast<BYTE *>(pixels.Scan0));
                {
                    Gdiplus::Graphics graphics(&composed);
                    HDC dc = graphics.GetHDC();
                    ImageList_Draw(hImageList, overlayPosition, dc, 0, 0, ILD_TRANSPARENT);
                    graphics.ReleaseHDC(dc);
                }
                if (composed.GetHICON(&result) != Gdiplus::Ok)
                    result = nullptr;
            }
            colour.UnlockBits(&pixels);
        }
    }
    // GetIconInfo creates both bitmaps for its caller. The block above has already ended the GDI+
    // objects made from them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return result;
}
