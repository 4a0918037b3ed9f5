/*
 * Finds a small and a large icon for a file name by trying one source after another until icons
 * turn up. giGetShellIcons cuts off the extension and passes it to giGetTypeIcons, which goes from
 * the extension to its class name and tries the icon handler, DefaultIcon and the class id's
 * DefaultIcon in that order. The result code travels back with the icons. An "of file" code
 * without icons sends giGetShellIcons to the file itself, a "none" code to a temporary sample
 * file. Handler objects come from COM or from a library held by ComDll, which has to outlive them.
 */
#include "ShellIcons.h"

#include "AbsolutePath.h"
#include "Registry.h"

#include <comdef.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

_COM_SMARTPTR_TYPEDEF(IExtractIconW, IID_IExtractIconW);
_COM_SMARTPTR_TYPEDEF(IExtractIconA, IID_IExtractIconA);
_COM_SMARTPTR_TYPEDEF(IPersistFile, IID_IPersistFile);
_COM_SMARTPTR_TYPEDEF(IClassFactory, IID_IClassFactory);

namespace {

// The CAD types answer quickly from their DefaultIcon; their handlers would open every file.
const wchar_t kNoHandlerExtensions[] = L"|kdxprt|prt|kdxasm|asm|kdxdrw|drw|mat|";

// Clears the handle as well, so that a later hasIcon does not take a destroyed icon for a live
// one.
void destroyIcon(HICON *icon)
{
    if (icon && *icon) {
        DestroyIcon(*icon);
        *icon = nullptr;
    }
}

bool hasIcon(HICON *icon)
{
    return icon && *icon;
}

// A default value that is present but empty counts as missing, so callers move on to their next
// source.
bool readDefault(Registry &key, const CString &subKey, CString &value)
{
    return key.mbOpen(HKEY_CLASSES_ROOT, subKey, KEY_READ, FALSE) && key.mbQueryString(L"", value) &&
           !value.IsEmpty();
}

// Asks the shell about an empty file of the extension in the temporary folder, then removes it.
int sampleFileIcons(const CString &extension, HICON *phSmall, HICON *phLarge)
{
    // Any of these would put the sample outside the temporary folder, or into a stream.
    if (extension.FindOneOf(L":/\\") >= 0)
        return e_shellIconsNone;
    wchar_t folder[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH, folder))
        return e_shellIconsNone;
    CString name;
    // GetTempPathW returns the folder with its trailing backslash, so the name format needs none.
    for (int n = 0; n < 0x7FFFFFFF; ++n) {
        name.Format(L"%s%d.%s", folder, n, static_cast<const wchar_t *>(extension));
        if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    // CREATE_NEW fails if another process took the name after the check above, so a file created
    // by someone else is neither used nor deleted here. Access 0 is enough because the file only
    // has to exist.
    HANDLE file = CreateFileW(name, 0, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return e_shellIconsNone;
    CloseHandle(file);
    SHFILEINFOW large = {}, small = {};
    SHGetFileInfoW(name, 0, &large, sizeof large, SHGFI_ICON);
    SHGetFileInfoW(name, 0, &small, sizeof small, SHGFI_ICON | SHGFI_SMALLICON);
    // The icons are handles of their own and stay valid once the sample is gone.
    DeleteFileW(name);
    *phLarge = large.hIcon;
    *phSmall = small.hIcon;
    // Both icons or nothing: a single one is destroyed, so the "none" code leaves the caller
    // nothing to free.
    if (*phLarge && *phSmall)
        return e_shellIconsOfFile;
    destroyIcon(phLarge);
    destroyIcon(phSmall);
    return e_shellIconsNone;
}

bool parseClassId(const wchar_t *text, CLSID &clsid)
{
    // %X writes a full unsigned int, so the fields are scanned into this array and narrowed
    // afterwards. The last eight are single bytes: a fourth group of C000 gives Data4[0] = 0xC0
    // and Data4[1] = 0.
    unsigned int f[11] = {};
    if (swscanf(text, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", &f[0], &f[1], &f[2], &f[3], &f[4],
                &f[5], &f[6], &f[7], &f[8], &f[9], &f[10]) != 11)
        return false;
    clsid.Data1 = f[0];
    clsid.Data2 = static_cast<USHORT>(f[1]);
    clsid.Data3 = static_cast<USHORT>(f[2]);
    for (int i = 0; i < 8; ++i)
        clsid.Data4[i] = static_cast<BYTE>(f[3 + i]);
    return true;
}

// The handler's object, wide or narrow, from COM or else straight from its library.
struct IconHandler
{
    ComDll library; // declared first: freed after the interfaces are released
    IExtractIconWPtr wide;
    IExtractIconAPtr narrow;

    // Asks COM for the wide interface, then for the narrow one. If both fail, it loads the library
    // named under InProcServer32 and asks its class factory in the same order. After success one
    // of the two pointers is set, and the other methods rely on that.
    bool create(const CLSID &clsid, const wchar_t *classIdText)
    {
        const DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
        if (SUCCEEDED(wide.CreateInstance(clsid, nullptr, context)) ||
            SUCCEEDED(narrow.CreateInstance(clsid, nullptr, context)))
            return true;
        CString path, key;
        key.Format(L"CLSID\\%s\\InProcServer32", classIdText);
        Registry server;
        if (!readDefault(server, key, path) || !library.mbLoad(path))
            return false;
        IClassFactoryPtr factory;
        if (SUCCEEDED(library.mhrGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory))) &&
            SUCCEEDED(factory->CreateInstance(nullptr, IID_IExtractIconW, reinterpret_cast<void **>(&wide))))
            return true;
        factory = nullptr;
        return SUCCEEDED(library.mhrGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory))) &&
               SUCCEEDED(factory->CreateInstance(nullptr, IID_IExtractIconA, reinterpret_cast<void **>(&narrow)));
    }

    // The pointer is borrowed, without a reference of its own, and needs a successful create
    // first.
    IUnknown *object() const
    {
        return wide ? static_cast<IUnknown *>(wide) : static_cast<IUnknown *>(narrow);
    }

    bool location(CString &text, int &index, UINT &flags)
    {
        if (wide) {
            wchar_t buffer[MAX_PATH] = {};
            if (FAILED(wide->GetIconLocation(GIL_FORSHELL, buffer, MAX_PATH, &index, &flags)))
                return false;
            text = buffer;
            return true;
        }
        char buffer[MAX_PATH] = {};
        if (FAILED(narrow->GetIconLocation(GIL_FORSHELL, buffer, MAX_PATH, &index, &flags)))
            return false;
        // CString converts from the ANSI code page, so callers get wide text from either
        // interface.
        text = CString(buffer);
        return true;
    }

    // Large 32 and small 16 pixels, packed as the interface wants them.
    bool extract(const CString &text, int index, HICON *phLarge, HICON *phSmall)
    {
        // The low word is the large size and the high word the small one, which gives 0x00100020.
        const UINT sizes = MAKELONG(32, 16);
        if (wide)
            return SUCCEEDED(wide->Extract(text, index, phLarge, phSmall, sizes));
        // Length -1 makes the count include the closing NUL, so "a.ico" needs 6 bytes. A failed
        // count of 0 still leaves a valid one-byte empty string.
        int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string narrowText(bytes > 0 ? bytes : 1, '\0');
        WideCharToMultiByte(CP_ACP, 0, text, -1, &narrowText[0], bytes, nullptr, nullptr);
        return SUCCEEDED(narrow->Extract(narrowText.c_str(), index, phLarge, phSmall, sizes));
    }
};

} // namespace

ComDll::~ComDll()
{
    if (mhModule)
        FreeLibrary(mhModule);
}

bool ComDll::mbLoad(const CString &path)
{
    // One object holds one library: a second load is refused, as it would overwrite the handle
    // that the destructor has to free.
    if (mhModule || !gbIsAbsolutePath(path))
        return false;
    // The altered search path finds the library's own dependencies beside it without touching
    // the process's current directory.
    mhModule = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!mhModule)
        return false;
    mpfnGetClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(mhModule, "DllGetClassObject"));
    if (mpfnGetClassObject)
        return true;
    // Without the entry point the library cannot supply objects. Clearing the handle also keeps
    // the destructor from freeing it twice.
    FreeLibrary(mhModule);
    mhModule = nullptr;
    return false;
}

HRESULT ComDll::mhrGetClassObject(REFCLSID clsid, REFIID iid, void **ppv) const
{
    if (!mpfnGetClassObject)
        return E_UNEXPECTED;
    return mpfnGetClassObject(clsid, iid, ppv);
}

CString goFileTypeName(const wchar_t *pszExtension)
{
    CString extension(pszExtension);
    if (extension.IsEmpty())
        return L"File";
    extension.MakeUpper();
    CString name;
    name.Format(L"%s File", static_cast<const wchar_t *>(extension));
    return name;
}

void gvExtractIconFromLocation(const wchar_t *pszLocation, HICON *phSmall, HICON *phLarge)
{
    CString location(pszLocation);
    int comma = location.Find(L',');
    CString file = comma < 0 ? location : location.Left(comma);
    // "app.dll,-5" gives the file "app.dll" and index -5. Without a comma the index is 0, the
    // first icon.
    int index = comma < 0 ? 0 : _wtoi(location.Mid(comma + 1));
    ExtractIconExW(file, index, phLarge, phSmall, 1);
}

// Binds the handler to the file through IPersistFile before asking for the icon location, since
// the answer can depend on the file. When the file does not exist, the code is returned without
// icons, so callers must look at the outputs too.
int giGetHandlerIcons(const wchar_t *pszClassId, const wchar_t *pszFileName, HICON *phSmall, HICON *phLarge,
                      UINT *pFlags)
{
    CLSID clsid;
    if (!pszClassId || !parseClassId(pszClassId, clsid))
        return e_shellIconsNone;
    IconHandler handler;
    if (!handler.create(clsid, pszClassId))
        return e_shellIconsNone;
    // Declared after the handler and so released before it, while the handler's library is still
    // loaded.
    IPersistFilePtr persist;
    if (FAILED(handler.object()->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&persist))) ||
        FAILED(persist->Load(pszFileName, STGM_READ)))
        return e_shellIconsNone;
    CString location;
    int index = 0;
    UINT flags = 0;
    if (!handler.location(location, index, flags) || location.IsEmpty())
        return e_shellIconsNone;
    if (pFlags)
        *pFlags = flags;
    // A handler that reports per-instance or uncacheable icons speaks for this file alone;
    // otherwise its answer holds for the whole type.
    int result = (flags & (GIL_PERINSTANCE | GIL_DONTCACHE)) ? e_shellIconsOfFile : e_shellIconsOfType;
    if (_waccess(pszFileName, 0) != 0)
        return result;
    // With GIL_NOTFILENAME the location is the handler's private text, which only the handler can
    // turn into icons. Otherwise it names an icon file, and index 5 or -5 both become resource id
    // 5, passed as -5.
    if (flags & GIL_NOTFILENAME) {
        if (!handler.extract(location, index, phLarge, phSmall))
            return e_shellIconsNone;
    } else if (ExtractIconExW(location, -std::abs(index), phLarge, phSmall, 1) == 0) {
        // The index is always a resource id here, so 0 stays the first icon.
        return e_shellIconsNone;
    }
    return result;
}

int giGetTypeIcons(const wchar_t *pszExtension, HICON *phSmall, HICON *phLarge, const wchar_t *pszFileName,
                   UINT *pFlags, CString *pTypeDescription)
{
    // The outputs are cleared first because the later steps judge success by whether a handle is
    // set.
    if (phSmall)
        *phSmall = nullptr;
    if (phLarge)
        *phLarge = nullptr;
    if (pFlags)
        *pFlags = 0;
    CString extension(pszExtension);
    Registry key;
    CString progId;
    // For "txt" this reads the default value of ".txt", typically "txtfile", and the keys below
    // are looked up under that name.
    if (!readDefault(key, L"." + extension, progId)) {
        if (pTypeDescription)
            *pTypeDescription = goFileTypeName(extension);
        return e_shellIconsNone;
    }
    if (pTypeDescription && !readDefault(key, progId, *pTypeDescription))
        *pTypeDescription = goFileTypeName(extension);

    int remembered = e_shellIconsOfType;
    CString value;
    // The bars force whole matches: "|prt|" is found in the list, but "|rt|" is not.
    if (readDefault(key, progId + L"\\shellex\\IconHandler", value) &&
        !wcsstr(kNoHandlerExtensions, L"|" + extension + L"|")) {
        int result = giGetHandlerIcons(value, pszFileName, phSmall, phLarge, pFlags);
        if (result != e_shellIconsNone) {
            if (hasIcon(phSmall) || hasIcon(phLarge))
                return result;
            // The handler answered without giving icons, for instance for a file that does not
            // exist. Its code is kept for icons that the class id step may still find.
            remembered = result;
        }
    }
    if (readDefault(key, progId + L"\\DefaultIcon", value)) {
        // "%1" means that each file carries its own icon. Nothing is extracted here;
        // giGetShellIcons does that when it sees this code with empty outputs.
        if (value == L"%1") {
            if (pFlags)
                *pFlags = 2;
            return e_shellIconsOfFile;
        }
        gvExtractIconFromLocation(value, phSmall, phLarge);
        // Every output asked for must be filled, and a null output does not count against it. A
        // lone icon is destroyed before the class id step writes to the same outputs.
        if ((!phSmall || *phSmall) && (!phLarge || *phLarge))
            return e_shellIconsOfType;
        destroyIcon(phSmall);
        destroyIcon(phLarge);
    }
    CString classIconKey;
    if (readDefault(key, progId + L"\\CLSID", value) &&
        readDefault(key, L"CLSID\\" + value + L"\\DefaultIcon", classIconKey))
        gvExtractIconFromLocation(classIconKey, phSmall, phLarge);
    return hasIcon(phSmall) || hasIcon(phLarge) ? remembered : e_shellIconsNone;
}

int giGetShellIcons(const wchar_t *pszFileName, HICON *phSmall, HICON *phLarge, UINT *pFlags,
                    CString *pTypeDescription)
{
    CString name(pszFileName);
    int dot = name.ReverseFind(L'.');
    // A dot before the last backslash belongs to a folder: in "C:\a.b\file" the dot is at 4 and
    // the backslash at 6, so the file has no extension.
    if (dot < 0 || dot < name.ReverseFind(L'\\')) {
        if (pTypeDescription)
            pTypeDescription->Empty();
        return e_shellIconsNone;
    }
    CString extension = name.Mid(dot + 1);
    int result = giGetTypeIcons(extension, phSmall, phLarge, name, pFlags, pTypeDescription);
    if (result == e_shellIconsOfFile && !hasIcon(phSmall) && !hasIcon(phLarge)) {
        // The type says that the icon is in the file itself.
        if (pFlags)
            *pFlags = 2;
        return ExtractIconExW(name, 0, phLarge, phSmall, 1) > 0 && (hasIcon(phSmall) || hasIcon(phLarge))
                   ? e_shellIconsOfFile
                   : e_shellIconsNone;
    }
    // The sample step writes both outputs, so it runs only when both were asked for and both are
    // still empty.
    if (result == e_shellIconsNone && phSmall && phLarge && !*phSmall && !*phLarge)
        return sampleFileIcons(extension, phSmall, phLarge);
    return result;
}
