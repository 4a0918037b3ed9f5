// Writes a value into a data-card variable of a file or folder (target kind 0 selected file, 1 file
// with path, 2 folder with path).
#pragma once

#include <atlcomcli.h>

#include "Cmd.h"
#include "StreamFields.h"
#include "ZemVault.h"

enum CardTargetKind
{
    e_CardTargetSelectedFile = 0,
    e_CardTargetFile = 1,
    e_CardTargetFolder = 2,
};
#include "StreamFields.h"

class CmdSetCardVar : public Cmd
{
public:
    explicit CmdSetCardVar(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;
    // The ask flags start on at every run; only OK to All turns them off.
    void mvReset() override { mbAskCheckOut = mbAskNotInVault = true; }

    // The boxes of this command: the action's name above the text, an error's text and code, and
    // a box with OK and OK to All (the flag tells which was pressed).
    static void mvShowActionMessage(HWND hParent, const CString &sText, const ActionData *pRun = nullptr);
    static void mvShowError(HWND hParent, HRESULT hr, const CString &sText, const ActionData *pRun = nullptr);
    static void mvShowErrorOkToAll(HWND hParent, const CString &sText, const ActionData *pRun, bool *pbOkToAll = nullptr);

    enum { e_OkToAllId = 101 };

private:
    int miTargetKind = 0;
    CString msFilePath;
    CString msFolderPath;
    CString msValue;
    CString msVariable;
    int miVariableType = 0;
    OwnedStringList mConfigs;

    // Run state
    long mlVariableFlags = 0;
    bool mbAskCheckOut = true;
    bool mbAskNotInVault = true;

    bool mbPrepareValue(ActionData &run, ATL::CComVariant &vValue, long &lVariableId);
    bool mbCollectTargets(ActionData &run, CList<long> &fileIds, CList<long> &folderIds);
    bool mbIsSelectedVaultFile(ActionData &run, const CString &sName);
    bool mbIsWritable(ActionData &run, IZemFile *pFile, bool &bWritable);
    bool mbSetValues(ActionData &run, const CList<long> &fileIds, const CList<long> &folderIds, long lVariableId,
                     const VARIANT &vValue);
    static CString moDescribeBatchError(ActionData &run, const BatchErrorRecord &record);
};
