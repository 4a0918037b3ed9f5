#pragma once
// Reading and writing the "__printer_*" task values of the print pages and the print dialog.
#include <atlbase.h>
#include <initializer_list>
#include <ZemVault.h>
#include "Str.h"
#include "TaskValues.h"
#include <afxstr.h>

// The names of the print values.
namespace PrintValue
{
constexpr wchar_t SelectionType[] = L"__printer_prseltype";
constexpr wchar_t PrinterNames[] = L"__printer_prnamelist";
using TaskValue::PrinterName;
using TaskValue::ShowPrintDialog;
constexpr wchar_t DefaultPaperSizeValue[] = L"__printer_defpapsize";
constexpr wchar_t UseDrawingInfo[] = L"__printer_usedrwnfo";
constexpr wchar_t UserSizeChange[] = L"__printer_usersizechange";
constexpr wchar_t DefaultOrientation[] = L"__printer_deforientation";
constexpr wchar_t UserOrientationChange[] = L"__printer_userorientchange";
constexpr wchar_t ScaleFit[] = L"__printer_scalefit";
constexpr wchar_t ScaleValue[] = L"__printer_scalevalue";
constexpr wchar_t UserScaleChange[] = L"__printer_userscalechange";
using TaskValue::RefVersionType;
constexpr wchar_t AutoSelect[] = L"__printer_autoselectrefstype";
constexpr wchar_t CopyCount[] = L"__printer_copycount";
} // namespace PrintValue

class CDataExchange;

// Writes a value of the task instance inside a data exchange. A failed write, or one that throws,
// shows the vault's text of its HRESULT and fails the exchange on the control prepared last.
void gvExchangeTaskValue(CDataExchange *pDX, IZemTaskInstance *instance, const wchar_t *name, const VARIANT &value);

struct TaskValueWrite
{
    const wchar_t *name;
    ATL::CComVariant value;
};

// Writes the values in order; stops at the first failing write and answers it, else answers the
// last write's result. Throws as goQueryTaskObject does.
HRESULT glWriteTaskValues(IUnknown *task, bool fromInstance, std::initializer_list<TaskValueWrite> values);

// A stored truth value, converted to VT_BOOL: any non-zero number is true. A value that does not
// convert throws its HRESULT.
bool gbTaskBool(const VARIANT &value);
// A stored truth value as the print set-up pages have always read it: a VT_BOOL or an integer
// counts by its low 16 bits only; any other type as gbTaskBool.
bool gbTaskBoolLow16(const VARIANT &value);
// A stored number as VT_I4 (converted when of another type); throws when it does not convert.
long glTaskLong(const VARIANT &value);
// A stored number as VT_R4 (converted when of another type); throws when it does not convert.
float gfTaskFloat(const VARIANT &value);
// A stored value as text, an empty value as empty text; throws when it does not convert.
CString gsTaskText(const VARIANT &value);

// The task instance's value as an integer: the default when it cannot be read, is empty or does
// not convert.
int giGetTaskInt(const wchar_t *name, IZemTaskInstance *instance, int defaultValue);
// The task instance's value as text: empty when it cannot be read or converted.
Str gsGetTaskText(const wchar_t *name, IZemTaskInstance *instance);
