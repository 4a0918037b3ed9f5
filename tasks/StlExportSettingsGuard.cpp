#include "StlExportSettingsGuard.h"
#include "TaskValues.h"
#include "ZemVaultCalls.h"
#include <Registry.h>
#include "RawRegistryValue.h"
#include "RunJournal.h"

using namespace StlExportSettings;

namespace
{
constexpr long CustomQuality = 3;

// The value as the type asked for; a failed read or conversion raises.
_variant_t readValue(IZemTaskInstance *instance, const wchar_t *name, VARTYPE type)
{
    _variant_t value;
    gvCheckVaultCall(gpRequired(instance)->ReadInstanceValue(_bstr_t(name), &value));
    value.ChangeType(type);
    return value;
}

bool openForWriting(Registry &key)
{
    return key.mbOpen(HKEY_CURRENT_USER, Key, KEY_WRITE, FALSE);
}

// What a value held before the run, as it was stored; false when it could not be read.
bool readOldValue(const wchar_t *name, RawRegistryValue &old)
{
    Registry key;
    return key.mbOpen(HKEY_CURRENT_USER, Key, KEY_READ, FALSE) && RawRegistryValue::mbRead(key.mhGetKey(), name, old);
}
} // namespace

StlExportSettingsGuard::StlExportSettingsGuard(IZemTaskInstance *instance) : m_run(RunJournal::gsCurrentRunName())
{
    _variant_t quality;
    gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::StlQuality), &quality);
    if (quality.vt == VT_EMPTY || FAILED(VariantChangeType(&quality, &quality, 0, VT_I4))
        || quality.lVal != CustomQuality)
        return;
    // A constructor that throws gets no destructor: it puts back what it wrote itself.
    try {
        double deviation = readValue(instance, TaskValue::StlCustomDeviation, VT_R8).dblVal;
        mvChange(m_number, NumberValue,
                 RawRegistryValue::moNumber(static_cast<DWORD>(static_cast<long>(deviation * 9.66 + 42.0))));
        double angle = readValue(instance, TaskValue::StlCustomAngle, VT_R8).dblVal;
        CString text;
        text.Format(L"%0.8lf", angle / 57.295779513082195);
        mvChange(m_angle, AngleValue, RawRegistryValue::moText(text));
    } catch (...) {
        mvRestore();
        throw;
    }
}

// The task's value is written whatever the old one was; only an old value that could be read is
// put back afterwards.
void StlExportSettingsGuard::mvChange(Setting &setting, const wchar_t *name, const RawRegistryValue &value)
{
    // No other run's end or recovery comes between what is read here and what is written.
    RunJournal::Lock lock;
    setting.written = value;
    setting.restorable = readOldValue(name, setting.old);
    // Another host's run may have the value changed already: what it puts back is the user's.
    RawRegistryValue usersValue;
    if (setting.restorable && RunJournal::gbFindLiveRestore(Key, name, setting.old, usersValue))
        setting.old = usersValue;
    // Noted first, so that a host killed mid-run still gets the old value back at the next run.
    if (setting.restorable)
        RunJournal::gvNoteRegistryChange(Key, name, setting.old, value);
    Registry key;
    if (openForWriting(key) && value.mbWrite(key.mhGetKey(), name))
        setting.changed = true;
    else if (setting.restorable)
        RunJournal::gvForgetRegistryChange(Key, name);
}

StlExportSettingsGuard::~StlExportSettingsGuard()
{
    mvRestore();
}

void StlExportSettingsGuard::mvRestore()
{
    mvRestore(m_number, NumberValue);
    mvRestore(m_angle, AngleValue);
}

// Another host's run may still export: what it holds is handed over, not put back under it.
void StlExportSettingsGuard::mvRestore(Setting &setting, const wchar_t *name)
{
    if (setting.changed
        && (!setting.restorable || RunJournal::gbPutBackRegistryChange(m_run, Key, name, setting.old, setting.written)))
        setting.changed = false;
}
