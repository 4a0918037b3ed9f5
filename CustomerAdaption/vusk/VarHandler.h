// Expands the variables of a text for the current state of a run: action variables, the standard
// variables of the current file, folder, user and vault, data-card, registry and environment
// values, serial numbers, and then one string function.
#pragma once

#include <afx.h>
#include <atlcomcli.h>

#include <map>
#include <vector>

#include "CmdLineQuoting.h"
#include "ZemVault.h"

class ActionData;

// The value of a variable that cannot be resolved.
inline constexpr wchar_t gszNotAvailable[] = L"N/A";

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
    // The expanded text in its pieces, in order: the administrator's own text (the text given and
    // the static strings it names, expanded recursively) and values. A value (a name, path or card
    // value from the vault, a typed answer, an environment or registry value) is inserted as it
    // is: its "%", function words, parentheses, commas and line breaks are its own text. Only the
    // administrator's text holds a string function; its result is a value.
    std::vector<CmdLinePiece> moExpandPieces(const CString &sText, bool bDoubleAmpersand);
    // Expands a line for its reader (cmd, cmd's own parameters, a batch file or a program): the
    // text as written keeps the meaning the reader gives it, while every variable put into it (a
    // static string's text too) reaches the program as one literal argument, so that a file name, a
    // card value or a typed answer cannot change the command. Only the line's own text holds a
    // string function, evaluated before the values are quoted. cmd's parameters are read as cmd
    // reads its switches, and the line after its /C or /K is quoted for cmd. Without
    // bStaticAsValue a static string's text stays the administrator's text, its values still
    // values. A line whose values cannot reach the reader as they are gives an empty text and the
    // reason in sRefusal (else empty). sLeading, text that comes before sText as it is (a
    // shortcut's own arguments), is read with it. cmd looks for the program of its line in sFolder,
    // the folder it starts in (a shortcut's working folder), or in the current one.
    CString moExpandCommandLine(const CString &sLeading, const CString &sText, ArgumentRules rules,
                                bool bStaticAsValue, CString &sRefusal, const CString &sFolder = CString());
    // The value of one reference (a name between percent signs), not expanded further.
    CString moResolveVariable(const CString &sReference);
    // Evaluates the one string function of a text, or returns the text unchanged.
    CString moEvaluateFunction(const CString &sText);
    // The same over pieces: the word, parentheses and commas are looked for in the administrator's
    // text only, the arguments may hold values.
    static void mvEvaluateFunction(std::vector<CmdLinePiece> &pieces);
    // Sets the owner action's first variable of exactly that name; a static string set so holds a
    // value from then on, as a runtime variable does. bWholePath: the value is a path the command
    // has checked, which may root a path where it is used.
    void mvSetVariable(const CString &sName, const CString &sValue, bool bWholePath = false);
    // Sets the variable to a text the administrator wrote (a yes or no text, a choice), which the
    // user only picked: it is expanded where it is used, as a static string is, and the values it
    // names stay values.
    void mvSetAdministratorText(const CString &sName, const CString &sText);

    static bool mbParseRegistryPath(const CString &sPath, HKEY &hRoot, CString &sKeyPath, CString &sValueName);
    static CString moGetRegistryValue(const CString &sPath);
    CString moGetCardVariableValue(const CString &sName, const CString &sConfiguration);
    CString moGetNextSerialNumber(const CString &sReference);
    CString moReuseSerialNumber(const CString &sReference);
    ATL::CComPtr<IZemFile> moGetFileById(long lFileId);
    // The logged-in user's name through the vault's user manager; "N/A" on any failure.
    static CString moGetLoggedInUserName(IZemVault5 *pVault);

private:
    // What a name stands for: the administrator's text, to be expanded further, or a value.
    struct Resolution
    {
        CString sText;
        bool bValue;
        bool bWholePath;
        bool bLiteral = false;
        // The name is no variable of the action, no standard one and no card value: "N/A".
        bool bUndefined = false;
    };

    void mvBeginText();
    // Sets the first variable of the name; a text variable becomes of the kind given.
    void mvStore(const CString &sName, const CString &sText, int iKind, bool bWholePath);
    // With bOneValueEach every reference, a static string's text included, becomes one value.
    std::vector<CmdLinePiece> moExpand(const CString &sText, bool bDoubleAmpersand, int iDepth,
                                       bool bOneValueEach = false);
    std::vector<CmdLinePiece> moExpandReference(const CString &sName, int iDepth);
    Resolution moResolve(const CString &sName, int iDepth);
    // A card value as a value read as it stands; "N/A" when it cannot be read.
    Resolution moResolveCardValue(const CString &sName, const CString &sConfiguration);
    Resolution moResolveByType(const CString &sName, int iType, const CString &sValue, const CString &sExtra,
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
    // Each name is resolved once per text: a serial number named three times is one number.
    std::map<CString, Resolution> mResolved;
};
