#pragma once
// Where the CAD application is installed on the task host, which version its program file has,
// and the registry facts that decide whether it must run in regression mode.
#include <afxstr.h>
#include <windows.h>

// HKLM "SOFTWARE\Kadrix\Kadrix <version>\Setup": "Kadrix Folder", else "Kadrix Location"; empty
// when neither is readable. access holds the registry view.
CString gsGetInstallFolder(long version, REGSAM access);

// The program to start. asRegistered is true for the class's LocalServer32 text, which is used as
// registered (it may carry arguments); a path built from the installation folder is a bare path.
struct CadProgram
{
    CString path;
    bool asRegistered = false;
};

// The installation folder's KRDX.EXE for a wanted version (64-bit view, then 32-bit), else the
// class registration; a registered ProgID ending in a point and digits sets the version to those
// digits + 1992.
CadProgram goGetExecutablePath(const CLSID &classId, long &version);

// HKCU "...\GeneralLast Run Kadrix" "Highest Package", else the mapped HKLM "Kadrix Office
// Installed", else 0.
long glGetPackageLevel(long version);

// The most significant file-version word of the program file; false when unreadable.
bool gbReadProgramVersion(const CString &path, unsigned short &major, unsigned short &minor);

// HKCU add-in key "ForceRegressionMode" (the key is created when missing); missing counts as 0.
bool gbForceRegressionMode();

// The command line: the program (quoted unless used as registered) with " /R" or " /B".
CString gsCommandLine(const CadProgram &program, bool regressionMode);

// Regression mode: without a package level and a known program version, below 21.3, after a
// product-type error, or when an administrator forces it.
bool gbNeedsRegressionMode(long packageLevel, bool versionRead, unsigned short major, unsigned short minor, bool forced,
                           bool productTypeError);
