/*
 * Deletes one file, either through the vault or directly on disk, as the stored flag says.
 * Failures of the deletion itself return false without a warning box from here, and the owner's
 * refresh flag is set only after success.
 */
#include "CmdDeleteFile.h"

#include <io.h>
#include <sys/stat.h>

#include "Action.h"
#include "ActionData.h"
#include "BenchmarkScenarioLoader.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/FileCommandDlgs.h"

using ATL::CComBSTR;
using ATL::CComPtr;

CmdDeleteFile::CmdDeleteFile(Action *pOwner)
    : Cmd(pOwner, e_CmdDeleteFile, 23, L"Delete file", 24, L"Deletes a file")
{
}

void CmdDeleteFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    // This order is the stream form; changing it would make stored commands load wrongly.
    gvSerializeFields(ar, msPath, mbAlsoFromVault);
}

bool CmdDeleteFile::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sPath;
    if (!gbExpandPath(handler, run, msPath, sPath))
        return false;
    if (mbAlsoFromVault) {
        CComPtr<IZemFolder> pFolder;
        CComPtr<IZemFile> pFile;
        long lFileId = 0;
        // The steps depend on each other: the lookup yields file and folder, the file its id, and
        // the folder removes that id. The lookup is compared with S_OK because S_FALSE would pass
        // a FAILED test.
        if (run.mpVault->LookUpFileByPath(CComBSTR(sPath), &pFolder, &pFile) != S_OK ||
            FAILED(gpRequire(pFile)->FileId(&lFileId)) ||
            FAILED(gpRequire(pFolder)->RemoveFileFromFolder(reinterpret_cast<LONG_PTR>(run.mhParent), lFileId, 1)))
            return false;
        if (ChronelRecorder *pRecorder = BenchmarkScenarioLoader().mpEnabledRecorder())
            pRecorder->LogDeleteScenario(L"Deleting file through Dispatch", BenchmarkScenarioLoader::moPaths(sPath),
                                         goVaultRootPath(run.mpVault).GetString(), true);
    } else {
        // DeleteFileW refuses read-only files, so the attribute is cleared first; the result is
        // not checked, since the deletion itself decides.
        _wchmod(sPath, _S_IWRITE);
        if (!DeleteFileW(sPath))
            return false;
    }
    mpGetOwner()->mbRefreshNeeded = true;
    return true;
}

bool CmdDeleteFile::mbEdit(CWnd *pParent)
{
    CDeleteFileDlg dlg(msPath, mbAlsoFromVault ? 1 : 0, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msPath = dlg.msPath;
    mbAlsoFromVault = dlg.miFromVault != 0;
    // With the default texts, C:\a.txt gives "DELETE C:\a.txt", followed by " FROM_VAULT" when the
    // flag is set.
    msText = goVuskText(25, L"DELETE ") + msPath;
    if (mbAlsoFromVault)
        msText += goVuskText(113, L" FROM_VAULT");
    return true;
}
