// The icons Windows shows for a file, found the way the shell finds them: the file type's entries
// under HKEY_CLASSES_ROOT (icon handler, DefaultIcon, the class's DefaultIcon), the file's own
// icons when the type says so, and at last the shell's icon of an empty sample file of the same
// extension. Icons returned belong to the caller.
#pragma once

#include <afx.h>

// Result codes of the icon functions.
enum
{
    e_shellIconsOfType = 0, // the same for every file of the type
    e_shellIconsNone = 1,
    e_shellIconsOfFile = 2, // this one file's icons
};

// A shell extension library loaded directly by its path; freed with the object.
class ComDll
{
public:
    ComDll() = default;
    ComDll(const ComDll &) = delete;
    ComDll &operator=(const ComDll &) = delete;
    virtual ~ComDll();

    // Loads the library by its absolute path (its own folder searched for what it needs) and finds
    // its class-object entry; false, and nothing held, when either fails.
    bool mbLoad(const CString &path);
    HRESULT mhrGetClassObject(REFCLSID clsid, REFIID iid, void **ppv) const;

    HMODULE mhModule = nullptr;
    LPFNGETCLASSOBJECT mpfnGetClassObject = nullptr;
};

// Every output may be null. Flags: 0, an icon handler's GetIconLocation flags, or 2 for the
// file's own icons.
int giGetShellIcons(const wchar_t *pszFileName, HICON *phSmall, HICON *phLarge, UINT *pFlags,
                    CString *pTypeDescription);
int giGetTypeIcons(const wchar_t *pszExtension, HICON *phSmall, HICON *phLarge, const wchar_t *pszFileName,
                   UINT *pFlags, CString *pTypeDescription);
int giGetHandlerIcons(const wchar_t *pszClassId, const wchar_t *pszFileName, HICON *phSmall, HICON *phLarge,
                      UINT *pFlags);
// "DAT File" for dat, "File" without an extension.
CString goFileTypeName(const wchar_t *pszExtension);
// "file,index" or "file"; a negative index names a resource id.
void gvExtractIconFromLocation(const wchar_t *pszLocation, HICON *phSmall, HICON *phLarge);
