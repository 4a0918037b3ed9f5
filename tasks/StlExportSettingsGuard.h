#pragma once
// The CAD application tessellates STL output by two values of its own export settings in the
// user's registry. For a task with custom STL quality the guard writes the task's deviation and
// angle there for the run and puts back what was there on every way out, unless the user has
// changed it since or another host's run still exports with it.
#include <afxstr.h>
#include <ZemVault.h>
#include "RawRegistryValue.h"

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
    struct Setting
    {
        RawRegistryValue old;    // as stored before the run (absent: there was none)
        bool restorable = false; // the old value could be read
        bool changed = false;    // the task's value was written and is not put back yet
        RawRegistryValue written; // the task's value
    };
    void mvChange(Setting &setting, const wchar_t *name, const RawRegistryValue &value);
    void mvRestore();
    void mvRestore(Setting &setting, const wchar_t *name);

    // The run current when the guard was made, whose notes its end puts back.
    CString m_run;
    Setting m_number;
    Setting m_angle;
};
