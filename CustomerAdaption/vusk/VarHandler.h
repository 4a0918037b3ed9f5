// Expands the variables of a text for the current state of a run: action variables, the standard
// variables of the current file, folder, user and vault, data-card, registry and environment
// values, serial numbers, and then one string function.
#pragma once

#include <afx.h>
#include <atlcomcli.h>

#include <vector>

#include "CmdLineQuoting.h"
#include "ZemVault.h"

class ActionData;

// A data-card value as text: empty, decimal integers, doubles with 6 significant digits, dates,
// texts; "Unknown format" for any other type.
CString goCardValueText(VARIANT &v);

class VarHandler
{
public:
    explicit VarHandler(ActionData &run);
    virtual ~VarHandler() = default;
    VarHandler(const VarHandler &) = delete;
    VarHandler &operator=(const VarHandler &) = delete;

    // With bDoubleAmpersand every "&" of a resolved value is doubled once, so that a dialog
    // prompt does not take it as a mnemonic.
    CString moExpandVariables(const CString &sText, bool bDoubleAmpersand);
    // Expands a line for cmd.exe: the text as written keeps the meaning cmd gives it, while every
    // value put into it reaches the program as one literal argument, so that a file name, a card
    // value or a typed answer cannot change the command. A "/c " line becomes cmd's parameters.
    CString moExpandCommandLine(const CString &sText);
    // The value of one reference (a name between percent signs), not expanded further.
    CString moResolveVariable(const CString &sReference);
    // Evaluates the one string function of a text, or returns the text unchanged.
    CString moEvaluateFunction(const CString &sText);
    // Sets the owner action's first variable of exactly that name.
    void mvSetVariable(const CString &sName, const CString &sValue);

    static bool mbParseRegistryPath(const CString &sPath, HKEY &hRoot, CString &sKeyPath, CString &sValueName);
    static CString moGetRegistryValue(const CString &sPath);
    CString moGetCardVariableValue(const CString &sName, const CString &sConfiguration);
    CString moGetNextSerialNumber(const CString &sReference);
    CString moReuseSerialNumber(const CString &sReference);
    ATL::CComPtr<IZemFile> moGetFileById(long lFileId);
    // The logged-in user's name through the vault's user manager; "N/A" on any failure.
    static CString moGetLoggedInUserName(IZemVault5 *pVault);

private:
    CString moExpand(const CString &sText, bool bDoubleAmpersand, int iDepth);
    void mvSplitCommandLine(const CString &sText, std::vector<CmdLinePiece> &pieces);
    CString moResolve(const CString &sName, int iDepth);
    CString moResolveByType(const CString &sName, int iType, const CString &sValue, const CString &sExtra,
                            int iDepth);
    CString moGetEnvironmentValue(const CString &sName, int iDepth);
    // The value of a standard variable, by the action-variable type of the same meaning.
    CString moGetStandardValue(int iType);
    ATL::CComPtr<IZemFile> moGetCurrentFile();
    ATL::CComPtr<IZemFolder> moGetFolder(long lFolderId);

    ActionData &mRun;
    ATL::CComPtr<IZemFile> mpCachedFile;
    long mlCachedFileId = 0;
    // Resolutions left for one top-level expansion: values that refer to each other end in "N/A".
    int miResolutionsLeft = 0;
};
