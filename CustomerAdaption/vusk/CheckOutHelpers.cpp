/*
 * Answers who holds a vault file and turns failed vault calls into warning boxes. The check-out
 * test first asks for the current user's id, then compares holder, folder and computer, and stops
 * at the first call that fails. The computer name is kept in a variable of this module between
 * calls.
 */
#include "CheckOutHelpers.h"

#include <comdef.h>

#include "ActionData.h"
#include "CmdSupport.h"
#include "VuskText.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;

namespace
{
CString gsLocalComputerName;

// The two messages of the check-out test carry the vault's text of the failing call.
void showFailure(const ActionData &run, const CString &sFormat, const CString &sPath, HRESULT hr)
{
    CString sError, sText;
    gvGetVaultErrorText(run, hr, sError);
    // The format needs one %s without a path and two with one, the path first, since the arguments
    // must match it.
    if (sPath.IsEmpty())
        sText.Format(sFormat, sError.GetString());
    else
        sText.Format(sFormat, sPath.GetString(), sError.GetString());
    gvShowCmdWarning(run, sText);
}
} // namespace

void gvGetVaultErrorText(const ActionData &run, HRESULT hr, CString &sText)
{
    if (hr >= 0) {
        sText = goVuskText(130, L"Unknown or unspecified error.");
        return;
    }
    CComBSTR bsName, bsDescription;
    if (run.mpVault && SUCCEEDED(run.mpVault->DescribeErrorCode(hr, &bsName, &bsDescription)))
        sText.Format(L"%s\n%s", goFromBstr(bsName).GetString(), goFromBstr(bsDescription).GetString());
    else
        sText = _com_error(hr).ErrorMessage();
}

long giGetCurrentUserId(const ActionData &run)
{
    CComPtr<IZemUserManager> pUsers;
    CComPtr<IZemUser> pUser;
    long lId = 0;
    HRESULT hr = run.mpVault ? run.mpVault->QueryInterface(&pUsers) : E_POINTER;
    if (SUCCEEDED(hr))
        hr = pUsers->LoggedInUser(&pUser);
    if (SUCCEEDED(hr))
        hr = gpRequire(pUser)->UserId(&lId);
    // Ids below 2 do not count as a logged-in user: an id of 1 becomes E_FAIL, so the caller gets
    // the box and -1.
    if (SUCCEEDED(hr) && lId < 2)
        hr = E_FAIL;
    if (FAILED(hr)) {
        showFailure(run,
                    goVuskText(129, L"Error generating parameter file.\n\n Failed to get id of current user.\n\n%s"),
                    CString(), hr);
        return -1;
    }
    return lId;
}

bool gbIsFileCheckedOut(const ActionData &run, IZemFolder *pFolder, IZemFile *pFile, const CString &sPath,
                        bool &bCheckedOut, bool &bCheckedOutHere)
{
    bCheckedOut = bCheckedOutHere = false;
    long lUser = giGetCurrentUserId(run);
    // The box for this failure has already been shown.
    if (lUser < 0)
        return false;
    const CString sFormat = goVuskText(
        124, L"Error generating parameter file.\n\n Failed to check if the file '%s' is checked out.\n\n%s");
    long lFolderId = 0, lCheckOutFolder = 0, lHolder = 0;
    HRESULT hr = pFolder->FolderId(&lFolderId);
    if (SUCCEEDED(hr))
        hr = pFile->CheckedOutInFolder(&lCheckOutFolder);
    if (SUCCEEDED(hr))
        hr = pFile->CheckedOutByUser(&lHolder);
    if (FAILED(hr)) {
        showFailure(run, sFormat, sPath, hr);
        return false;
    }
    // A holder id below 2 means that nobody has the file; both flags are still false.
    if (lHolder < 2)
        return true;
    bCheckedOut = true;
    // If user 7 is logged in and holds the file through folder 12, the computer matters only when
    // pFolder is also 12; for another folder or holder bCheckedOutHere stays false without asking.
    if (lHolder == lUser && lCheckOutFolder == lFolderId) {
        CComBSTR bsComputer;
        if (FAILED(hr = pFile->CheckedOutOnComputer(&bsComputer))) {
            showFailure(run, sFormat, sPath, hr);
            return false;
        }
        bCheckedOutHere = gbIsLocalComputerName(goFromBstr(bsComputer));
    }
    return true;
}

bool gbIsLocalComputerName(const CString &sComputer)
{
    // If the name cannot be read, the variable stays empty and the next call tries again.
    if (gsLocalComputerName.IsEmpty()) {
        wchar_t szName[100] = L"";
        DWORD cch = 100;
        if (GetComputerNameW(szName, &cch))
            gsLocalComputerName = szName;
    }
    return gsLocalComputerName.CompareNoCase(sComputer) == 0;
}
