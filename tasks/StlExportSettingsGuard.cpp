#include "StlExportSettingsGuard.h"
#include "TaskValues.h"
#include "ZemVaultCalls.h"
#include <Registry.h>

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

enum class ValueState
{
    Missing,
    Present,
    Unknown
};

ValueState stateOf(Registry &key, const wchar_t *name)
{
    LONG result = RegQueryValueExW(key.mhGetKey(), name, nullptr, nullptr, nullptr, nullptr);
    return result == ERROR_SUCCESS ? ValueState::Present
        : result == ERROR_FILE_NOT_FOUND ? ValueState::Missing : ValueState::Unknown;
}

bool openForWriting(Registry &key)
{
    return key.mbOpen(HKEY_CURRENT_USER, Key, KEY_WRITE, FALSE);
}

bool writeNumber(Registry &key, const wchar_t *name, DWORD number)
{
    return RegSetValueExW(key.mhGetKey(), name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number)
        == ERROR_SUCCESS;
}
} // namespace

StlExportSettingsGuard::StlExportSettingsGuard(IZemTaskInstance *instance)
{
    _variant_t quality;
    gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::StlQuality), &quality);
    if (quality.vt == VT_EMPTY || FAILED(VariantChangeType(&quality, &quality, 0, VT_I4))
        || quality.lVal != CustomQuality)
        return;
    // A constructor that throws gets no destructor: it puts back what it wrote itself.
    try {
        double deviation = readValue(instance, TaskValue::StlCustomDeviation, VT_R8).dblVal;
        mvChangeNumber(static_cast<DWORD>(static_cast<long>(deviation * 9.66 + 42.0)));
        double angle = readValue(instance, TaskValue::StlCustomAngle, VT_R8).dblVal;
        CString text;
        text.Format(L"%0.8lf", angle / 57.295779513082195);
        mvChangeAngle(text);
    } catch (...) {
        mvRestore();
        throw;
    }
}

void StlExportSettingsGuard::mvChangeNumber(DWORD number)
{
    Registry key;
    if (!key.mbOpen(HKEY_CURRENT_USER, Key, KEY_READ, FALSE))
        return;
    ValueState state = stateOf(key, NumberValue);
    if (state == ValueState::Unknown || (state == ValueState::Present && !key.mbQueryDWord(NumberValue, &mlOldNumber)))
        return;
    mbNumberExisted = state == ValueState::Present;
    if (openForWriting(key) && writeNumber(key, NumberValue, number))
        mbNumberChanged = true;
}

void StlExportSettingsGuard::mvChangeAngle(const CString &text)
{
    Registry key;
    if (!key.mbOpen(HKEY_CURRENT_USER, Key, KEY_READ, FALSE))
        return;
    ValueState state = stateOf(key, AngleValue);
    if (state == ValueState::Unknown || (state == ValueState::Present && !key.mbQueryString(AngleValue, msOldAngle)))
        return;
    mbAngleExisted = state == ValueState::Present;
    if (openForWriting(key) && key.mbSetString(AngleValue, text))
        mbAngleChanged = true;
}

StlExportSettingsGuard::~StlExportSettingsGuard()
{
    mvRestore();
}

void StlExportSettingsGuard::mvRestore()
{
    Registry key;
    if ((mbNumberChanged || mbAngleChanged) && !openForWriting(key))
        return;
    if (mbNumberChanged && (mbNumberExisted ? writeNumber(key, NumberValue, mlOldNumber)
                                            : RegDeleteValueW(key.mhGetKey(), NumberValue) == ERROR_SUCCESS))
        mbNumberChanged = false;
    if (mbAngleChanged && (mbAngleExisted ? key.mbSetString(AngleValue, msOldAngle)
                                          : RegDeleteValueW(key.mhGetKey(), AngleValue) == ERROR_SUCCESS))
        mbAngleChanged = false;
}
