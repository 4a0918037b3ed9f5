// CFileDialog: the system's open and save dialogs (explorer style).
#include "afxdlgs.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                         LPCWSTR lpszFilter, CWnd *pParentWnd, DWORD, BOOL)
    : CDialog(static_cast<UINT>(0), pParentWnd), m_ofn(), m_bOpenFileDialog(bOpenFileDialog)
{
    // The system reads this buffer as the initial file name, so it must hold a terminated string
    // even when no name is given. m_ofn points into the object's own buffers and strings, which
    // must therefore stay unchanged in place until the dialog has closed.
    m_szFileName[0] = L'\0';
    m_szFileTitle[0] = L'\0';
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = ARRAYSIZE(m_szFileName);
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = ARRAYSIZE(m_szFileTitle);
    // OFN_EXPLORER also makes a multiple choice come back separated by NULs, the layout
    // GetNextPathName relies on.
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
    m_ofn.hInstance = AfxGetResourceHandle();
    if (lpszDefExt) {
        m_strDefExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    if (lpszFileName)
        lstrcpynW(m_szFileName, lpszFileName, ARRAYSIZE(m_szFileName));
    // MFC's filter separates with '|'; the system wants NUL characters and a double NUL at the end.
    if (lpszFilter) {
        m_strFilter = lpszFilter;
        // "Text|*.txt||" becomes "Text", NUL, "*.txt", NUL, NUL.
        m_strFilter.Replace(L'|', L'\0');
        m_ofn.lpstrFilter = m_strFilter;
    }
}

INT_PTR CFileDialog::DoModal()
{
    m_ofn.hwndOwner = PreModal();
    BOOL bResult = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
    PostModal();
    // Cancelling and a dialog that failed to open both give IDCANCEL.
    return bResult ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const
{
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT))
        return m_ofn.lpstrFile;
    // With multiple selection allowed, this is the first chosen file.
    POSITION pos = GetStartPosition();
    return pos ? GetNextPathName(pos) : CString();
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    // Without a backslash ReverseFind gives -1, so Mid(0) returns the whole name.
    return path.Mid(path.ReverseFind(L'\\') + 1);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Left(dot) : name;
}

// A multiple choice is the folder, a NUL, then each name and a NUL; a single one is the path.
POSITION CFileDialog::GetStartPosition() const
{
    // A POSITION here is simply a pointer into the result buffer, null when nothing was chosen.
    return m_ofn.lpstrFile[0] ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

CString CFileDialog::GetNextPathName(POSITION &pos) const
{
    auto lpsz = reinterpret_cast<const wchar_t *>(pos);
    const wchar_t *first = m_ofn.lpstrFile;
    // A further string after the first one means the first is a folder; a lone path is followed
    // directly by the second NUL.
    bool multiple = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && first[lstrlenW(first) + 1] != L'\0';
    if (!multiple) {
        pos = nullptr;
        return first;
    }
    // With "C:\dir", "a.txt" and "b.txt" in the buffer, the first call skips the folder and
    // returns "C:\dir\a.txt", leaving pos at "b.txt". The second call finds the closing NUL and
    // sets pos to null.
    if (lpsz == first)
        lpsz += lstrlenW(lpsz) + 1;  // the folder comes first
    CString path = first;
    // A root folder such as "C:\" already ends in a backslash.
    if (path.Right(1) != L"\\")
        path += L'\\';
    path += lpsz;
    const wchar_t *next = lpsz + lstrlenW(lpsz) + 1;
    pos = *next ? reinterpret_cast<POSITION>(const_cast<wchar_t *>(next)) : nullptr;
    return path;
}
