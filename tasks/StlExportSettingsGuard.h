#pragma once
// The CAD application tessellates STL output by two values of its own export settings in the
// user's registry. For a task with custom STL quality the guard writes the task's deviation and
// angle there for the run and puts back what was there on every way out.
#include <afxstr.h>
#include <ZemVault.h>

namespace StlExportSettings
{
constexpr wchar_t Key[] = L"SOFTWARE\\Kadrix\\Kadrix 2025\\Export Settings";
constexpr wchar_t NumberValue[] = L"STL Tessellation Number";
constexpr wchar_t AngleValue[] = L"STL Tessellation Angle Tolerance";
} // namespace StlExportSettings

class StlExportSettingsGuard
{
public:
    // Throws _com_error when a value the task needs cannot be read.
    explicit StlExportSettingsGuard(IZemTaskInstance *instance);
    StlExportSettingsGuard(const StlExportSettingsGuard &) = delete;
    StlExportSettingsGuard &operator=(const StlExportSettingsGuard &) = delete;
    ~StlExportSettingsGuard();

private:
    // A value is changed only when what it held can be put back: its old content was read, or it
    // did not exist and is deleted again.
    void mvChangeNumber(DWORD number);
    void mvChangeAngle(const CString &text);
    void mvRestore();

    DWORD mlOldNumber = 0;
    bool mbNumberChanged = false;
    bool mbNumberExisted = false;
    bool mbAngleChanged = false;
    bool mbAngleExisted = false;
    CString msOldAngle;
};
