// What the common-controls tests share: a host window that MFC owns (so that the list's
// notifications are reflected to it), icons of a known colour and a look at an icon's colour.
#pragma once

#include <afxwin.h>

#include <string>

// The colour of an icon's centre pixel, drawn on white; CLR_INVALID without an icon.
COLORREF gcIconColour(HICON icon, int size = 16);
// The colour at an image list's image.
COLORREF gcImageColour(HIMAGELIST list, int index);
// A solid icon of the colour in the size.
HICON ghSolidIcon(COLORREF colour, int size = 16);
// Runs the thread's messages for about that long.
void gvPumpMessages(DWORD milliseconds);
// A file in a fresh folder of the temporary folder; the folder goes with the process.
std::wstring gsTempFile(const wchar_t *name);

#include <vector>

// A top-level MFC window for controls to live in; it records the notification codes it hears.
class HostWnd : public CWnd
{
public:
    HostWnd();
    ~HostWnd() override;

    std::vector<UINT> notifications;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
};

// Puts a key of HKEY_CLASSES_ROOT in place for the test and removes it again.
class ClassesKey
{
public:
    // Sets the default value of the key (created with its parents).
    ClassesKey(const std::wstring &key, const std::wstring &value);
    ~ClassesKey();
    ClassesKey(const ClassesKey &) = delete;
    ClassesKey &operator=(const ClassesKey &) = delete;

private:
    std::wstring m_key;
};
