#pragma once
// Task values: the named VARIANTs a vault task keeps for its set-up (in the task set-up object)
// and for each launched instance (in IZemTaskInstance). They are the contract between the
// set-up pages, the launch and the run.
#include <atlbase.h>
#include <comdef.h>
#include <ZemVault.h>
#include "ZemVaultCalls.h"

// Value of "__type". A definition without it is a general task.
enum e_taskType : unsigned long
{
    e_taskConvert = 1,
    e_taskPrint = 2,
    e_taskGeneral = 3,
};

// The values that the add-in's own code reads or writes; the pages keep further names of their own.
namespace TaskValue
{
constexpr wchar_t Type[] = L"__type";                       // VT_I4 e_taskType
constexpr wchar_t Script[] = L"__script";                   // BSTR macro text
constexpr wchar_t KxVersion[] = L"__kx_version";            // VT_I4 release year, 0 any
constexpr wchar_t ReplaceOutput[] = L"ReplaceOutput";       // VT_BOOL
constexpr wchar_t FileFormat[] = L"FileFormat";             // VT_I4 code, or an older BSTR name
constexpr wchar_t Asm3DPDFThemePath[] = L"Asm3DPDFThemePath"; // BSTR
constexpr wchar_t Part3DPDFThemePath[] = L"Part3DPDFThemePath"; // BSTR
constexpr wchar_t MapFilePath[] = L"MapFilePath";           // BSTR
constexpr wchar_t StlQuality[] = L"StlQuality";             // VT_I4, 3 custom
constexpr wchar_t StlCustomDeviation[] = L"StlCustomDeviation"; // VT_R8
constexpr wchar_t StlCustomAngle[] = L"StlCustomAngle";     // VT_R8 degrees
constexpr wchar_t SourceRefs[] = L"SourceRefs";             // VT_I4 1 as built, 2 latest, +4 user may change
constexpr wchar_t OutputPath[] = L"OutputPath";             // BSTR pattern
constexpr wchar_t OutputPath2[] = L"OutputPath2";           // BSTR pattern
constexpr wchar_t PromptOutput[] = L"PromptOutput";         // VT_BOOL user may change the output path
constexpr wchar_t ErrorLogPath[] = L"ErrorLogPath";         // BSTR folder below the vault root
constexpr wchar_t UsedVariables[] = L"UsedVariables";       // BSTR comma list
constexpr wchar_t RefToSource[] = L"RefToSource";           // VT_BOOL
constexpr wchar_t FileCardData[] = L"FileCardData";         // BSTR mapping lines
constexpr wchar_t FileConfs[] = L"FileConfs";               // VT_I4 bits
constexpr wchar_t OutputConfs[] = L"OutputConfs";           // VT_I4 bits
constexpr wchar_t FileSheets[] = L"FileSheets";             // VT_I4 bits
constexpr wchar_t OutputSheets[] = L"OutputSheets";         // VT_I4 bits
constexpr wchar_t NamedConf[] = L"NamedConf";               // BSTR
constexpr wchar_t NamedSheet[] = L"NamedSheet";             // BSTR
constexpr wchar_t SheetMetalExportAs[] = L"SheetMetalExportAs"; // integer, 1 on
constexpr wchar_t SelectionList[] = L"__selection_list";    // BSTR XML
constexpr wchar_t OutputList[] = L"__output_list";          // BSTR XML
constexpr wchar_t PrinterName[] = L"__printer_prname";      // BSTR
constexpr wchar_t ShowPrintDialog[] = L"__printer_showprintdlg"; // VT_BOOL
constexpr wchar_t RefVersionType[] = L"__printer_refversiontype"; // VT_I4 0 as built, 1 latest, 2 prompt
} // namespace TaskValue

// Reads a value of either a task set-up object or a task instance (the set-up object is asked
// first). False when no value of that name is stored; a failing read throws _com_error.
bool gbGetTaskValue(IUnknown *task, const wchar_t *name, VARIANT *value);

// Writes a value into either object; a failing write throws _com_error.
void gvSetTaskValue(IUnknown *task, const wchar_t *name, const VARIANT &value);

// A task object's set-up (IZemTaskSetup) or instance (IZemTaskInstance) interface. Throws a
// failed query's HRESULT, and E_POINTER when the object does not offer the interface.
template <class Interface>
ATL::CComPtr<Interface> goQueryTaskObject(IUnknown *task)
{
    ATL::CComPtr<Interface> object = goQueryOptional<Interface>(task);
    gpRequired(object.p);
    return object;
}

// The value read of a set-up object (fromInstance false) or of a task instance: S_OK, S_FALSE
// when the value is not stored, or the read's failure. Throws as goQueryTaskObject does.
HRESULT glReadTaskValue(IUnknown *task, bool fromInstance, const wchar_t *name, VARIANT *value);

// The value write of a set-up object (fromInstance false) or of a task instance: the write's
// HRESULT. Throws as goQueryTaskObject does.
HRESULT glWriteTaskValue(IUnknown *task, bool fromInstance, const wchar_t *name, const VARIANT &value);
