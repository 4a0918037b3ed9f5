// Card values of the outputs of a convert run: "FileCardData" maps source texts, the conversion
// time, free texts and the source's own card values to variables of each output, written by one
// batch value updater in one commit.
#include "ZemManager.h"
#include "TaskValues.h"
#include "ZemVaultCalls.h"
#include <VaultRecords.h>
#include <cstdlib>

namespace
{
// Fills card variables of a convert run's outputs from a stored mapping text. mlUpdateOutputCards
// drives it: the text is parsed into mappings with variable names already resolved to ids, then
// mlWriteSourceCards reads the source's version data for one output at a time and queues a value
// per mapping in a shared updater. The source record is refreshed before its values are made,
// because mlMakeCardValue takes the revision, state and version from it. S_FALSE from a value
// maker means "nothing to write, skip this mapping", while a failure ends the run before the
// single commit.
enum FileCardSourceKind : long
{
    e_cardSourcePath = 1,
    e_cardSourceFolder = 2,
    e_cardConfiguration = 3,
    e_cardRevision = 4,
    e_cardVersion = 5,
    e_cardWorkflowState = 6,
    e_cardConversionTime = 7,
    e_cardFreeText = 8,
    e_cardLatestRevision = 9,
    e_cardSourceVariable = 100,
};

// Overwrites the variant without clearing it, so the caller must pass one that owns nothing yet,
// such as a new _variant_t.
void setText(VARIANT *value, const CString &text)
{
    V_VT(value) = VT_BSTR;
    V_BSTR(value) = SysAllocStringLen(text, static_cast<UINT>(text.GetLength()));
    if (!V_BSTR(value)) {
        // Back to VT_EMPTY before the throw, so the variant's owner is not left with a string type
        // that has no string.
        V_VT(value) = VT_EMPTY;
        _com_issue_error(E_OUTOFMEMORY);
    }
}

// A null BSTR counts as empty too, as SysStringLen gives 0 for it. Blanks or VT_NULL do not count.
bool isEmptyValue(const VARIANT &value)
{
    return V_VT(&value) == VT_EMPTY || (V_VT(&value) == VT_BSTR && SysStringLen(V_BSTR(&value)) == 0);
}

// The texts of a version record are the caller's to free.
class VersionData : public VersionDataRecord
{
public:
    VersionData() : VersionDataRecord() {}
    // A copy would hold the same string pointers, and the second destructor would free them again.
    VersionData(const VersionData &) = delete;
    VersionData &operator=(const VersionData &) = delete;
    ~VersionData()
    {
        SysFreeString(mbsRevision);
        SysFreeString(mbsWorkflowState);
        SysFreeString(mbsUser);
        SysFreeString(mbsComment);
    }
};

CString textOf(BSTR text)
{
    return text ? CString(text) : CString();
}
} // namespace

// Reads one mapping per line as name, kind and a third part. Only the first two semicolons split,
// so "Title;8;a;b" gives the name "Title", kind 8 and the free text "a;b". A line whose name is
// not in ids is dropped without an error.
std::vector<ZemManager::CardMapping> ZemManager::gvParseFileCardData(const CString &text, const CardVariableIds &ids)
{
    std::vector<CardMapping> mappings;
    int start = 0;
    while (start < text.GetLength()) {
        int end = text.Find(L'\n', start);
        if (end < 0)
            end = text.GetLength();
        CString line = text.Mid(start, end - start);
        start = end + 1;
        if (line.IsEmpty())
            continue;
        int first = line.Find(L';');
        int second = first < 0 ? -1 : line.Find(L';', first + 1);
        CString name = first < 0 ? CString() : line.Left(first);
        CString kindText = second < 0 ? CString() : line.Mid(first + 1, second - first - 1);
        CString third = second < 0 ? CString() : line.Mid(second + 1);
        auto destination = ids.find(name);
        if (destination == ids.end())
            continue;
        CardMapping mapping;
        mapping.destinationId = destination->second;
        // _wtoi gives 0 when the kind is missing or not a number. The mapping is still stored, and
        // mlMakeCardValue later answers S_FALSE for it.
        mapping.kind = _wtoi(kindText);
        // For this kind the third part names a variable to read from; an unknown name drops the
        // whole mapping.
        if (mapping.kind == e_cardSourceVariable) {
            auto source = ids.find(third);
            if (source == ids.end())
                continue;
            mapping.sourceId = source->second;
        } else if (mapping.kind == e_cardFreeText) {
            mapping.text = third;
        }
        mappings.push_back(mapping);
    }
    return mappings;
}

HRESULT ZemManager::mlLoadFileCardMapping(IZemTaskInstance *instance, std::vector<CardMapping> &mappings)
{
    mappings.clear();
    _variant_t value;
    HRESULT hr = gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::FileCardData), &value);
    // S_FALSE is handed on with the list empty, which mlUpdateOutputCards treats as nothing to do.
    if (hr != S_OK)
        return hr;
    value.ChangeType(VT_BSTR);
    if (SysStringLen(value.bstrVal) == 0)
        return S_OK;
    CardVariableIds ids;
    hr = mlLoadCardVariableIds(ids);
    if (FAILED(hr))
        return hr;
    mappings = gvParseFileCardData(CString(value.bstrVal), ids);
    return hr;
}

HRESULT ZemManager::mlLoadCardVariableIds(CardVariableIds &ids)
{
    ATL::CComPtr<IZemVariableManager> manager = goQueryOptional<IZemVariableManager>(m_vault);
    if (!manager)
        return E_POINTER;
    ATL::CComPtr<IZemPosition> position;
    HRESULT hr = manager->FirstVariablePosition(&position);
    if (FAILED(hr))
        return hr;
    VARIANT_BOOL atEnd = VARIANT_TRUE;
    // Only S_FALSE keeps the loop going; the flag in atEnd is not read.
    while (position && position->PositionIsNull(&atEnd) == S_FALSE) {
        ATL::CComPtr<IZemVariable> variable;
        if (FAILED(hr = manager->NextVariable(position, &variable)))
            return hr;
        _bstr_t name;
        long id = 0;
        if (FAILED(hr = gpRequired(variable.p)->VariableName(name.GetAddress())) || FAILED(hr = variable->VariableId(&id)))
            return hr;
        // If a name comes twice, the later id replaces the earlier one.
        ids[textOf(name.GetBSTR())] = id;
    }
    return hr;
}

HRESULT ZemManager::mlMakeCardValue(const File &source, const File &output, const CardMapping &mapping, VARIANT *value)
{
    switch (mapping.kind) {
    case e_cardSourcePath: setText(value, source.path); return S_OK;
    case e_cardSourceFolder: setText(value, goParentPath(source.path)); return S_OK;
    case e_cardConfiguration: setText(value, output.label); return S_OK;
    case e_cardRevision: setText(value, source.revision); return S_OK;
    case e_cardWorkflowState: setText(value, source.workflowState); return S_OK;
    case e_cardFreeText: setText(value, mapping.text); return S_OK;
    case e_cardLatestRevision: setText(value, source.latestRevision); return S_OK;
    case e_cardVersion: {
        long version = static_cast<long>(source.version);
        V_VT(value) = VT_I4;
        // Versions 0 and -1 give no number to show, so the version read from the vault stands in:
        // version 0 with listedVersion 7 writes 7, while version 3 writes 3.
        V_I4(value) = version == 0 || version == -1 ? source.listedVersion : version;
        return S_OK;
    }
    case e_cardConversionTime: {
        // Local time, taken anew for each mapping and output, so outputs of one run can carry
        // slightly different times.
        SYSTEMTIME now;
        GetLocalTime(&now);
        now.wMilliseconds = 0;
        V_VT(value) = VT_DATE;
        SystemTimeToVariantTime(&now, &V_DATE(value));
        return S_OK;
    }
    default:
        return S_FALSE;
    }
}

// Looks the variable up by id among those read with the source's version, then asks it for a
// value. Returns S_FALSE when the output has no owner or the variable is not in the array.
HRESULT ZemManager::mlGetSourceCardValue(SafeArr<VARIANT> &variables, long sourceId, const File &output, VARIANT *value)
{
    if (!output.owner)
        return S_FALSE;
    bool nativeCad = output.owner->nativeCad;
    _bstr_t configuration(nativeCad ? static_cast<const wchar_t *>(output.label) : L"");
    long count = variables.mpGetData() ? variables.mlGetCount() : 0;
    ATL::CComPtr<IZemCardVariable> found;
    for (long i = 0; i < count && !found; ++i) {
        _variant_t element(variables[i]);
        // Either interface type can be read through punkVal, since IDispatch derives from
        // IUnknown. Any other type has to convert first, and ChangeType throws if it cannot.
        if (element.vt != VT_DISPATCH && element.vt != VT_UNKNOWN)
            element.ChangeType(VT_UNKNOWN);
        ATL::CComPtr<IZemCardVariable> variable = goQueryOptional<IZemCardVariable>(element.punkVal);
        long id = 0;
        HRESULT hr = gpRequired(variable.p)->VariableId(&id);
        if (FAILED(hr))
            return hr;
        if (id == sourceId)
            found = variable;
    }
    if (!found)
        return S_FALSE;
    VariantClear(value);
    HRESULT hr = found->VariableValue(configuration, value);
    // For native CAD sources the output's configuration goes first, and "@" is asked only if that
    // gave S_FALSE or an empty value. A configuration holding "" therefore takes the "@" value,
    // but one holding 0 keeps its 0.
    if (nativeCad && (hr == S_FALSE || (hr == S_OK && isEmptyValue(*value)))) {
        // Frees the empty string of the first answer before the second call writes to the same
        // variant.
        VariantClear(value);
        hr = found->VariableValue(_bstr_t(L"@"), value);
    }
    return hr;
}

HRESULT ZemManager::mlUpdateOutputCards(IZemTaskInstance *instance)
{
    std::vector<CardMapping> mappings;
    HRESULT hr = mlLoadFileCardMapping(instance, mappings);
    if (FAILED(hr))
        return hr;
    // Leaves before the updater is opened, so a task without mappings commits nothing.
    if (mappings.empty())
        return S_OK;
    ATL::CComPtr<IZemBatchValueUpdater> updater;
    if (FAILED(hr = glOpenUtility(m_vault.p, ZemUtil_BatchValueUpdater, updater)))
        return hr;
    for (const File &output : m_outputs) {
        if (!mbTakesSourceData(output))
            continue;
        // Returning here skips CommitValues, so values queued for earlier outputs are not
        // committed either.
        if (FAILED(hr = mlWriteSourceCards(output, updater, mappings)))
            return hr;
    }
    SafeArr<BatchErrorRecord> errors;
    return gpRequired(updater.p)->CommitValues(SafeArrOut<BatchErrorRecord>(errors), 0);
}

HRESULT ZemManager::mlWriteSourceCards(const File &output, IZemBatchValueUpdater *updater,
                                       const std::vector<CardMapping> &mappings)
{
    // The owner is dereferenced untested, so an output must have one to get here. It is a
    // reference to the owner's own record: what is stored below stays there after the call.
    File &source = *output.owner;
    ATL::CComPtr<IZemFile> file;
    HRESULT hr = mpRequireVault()->LookUpFileByPath(_bstr_t(source.path), nullptr, &file);
    if (FAILED(hr))
        return hr;
    ATL::CComPtr<IDispatch> readerObject;
    if (FAILED(hr = gpRequired(file.p)->OpenCardReader(nullptr, &readerObject)))
        return hr;
    ATL::CComPtr<IZemCardReader> reader = goQueryOptional<IZemCardReader>(readerObject);
    SafeArr<VARIANT> variables;
    SafeArr<BSTR> configurations;
    VersionData data;
    hr = gpRequired(reader.p)->ReadVersionData(_variant_t(static_cast<long>(source.version)),
                                               static_cast<long>(source.folderId), SafeArrOut<VARIANT>(variables),
                                               SafeArrOut<BSTR>(configurations), &data);
    if (FAILED(hr))
        return hr;
    // These fields must be set before the mapping loop, which copies them into the values.
    source.listedVersion = data.mlVersion;
    source.revision = textOf(data.mbsRevision);
    source.workflowState = textOf(data.mbsWorkflowState);
    _bstr_t latest;
    // A failure here does not stop the cards; latestRevision keeps the text it had.
    if (SUCCEEDED(file->LatestRevision(latest.GetAddress())))
        source.latestRevision = textOf(latest.GetBSTR());
    for (const CardMapping &mapping : mappings) {
        // A new variant per mapping, as setText and the number and date cases overwrite without
        // clearing.
        _variant_t value;
        hr = mapping.kind == e_cardSourceVariable ? mlGetSourceCardValue(variables, mapping.sourceId, output, &value)
                                                  : mlMakeCardValue(source, output, mapping, &value);
        if (FAILED(hr))
            return hr;
        if (hr == S_FALSE)
            continue;
        if (FAILED(hr = gpRequired(updater)->SetFileValue(static_cast<long>(output.fileId), mapping.destinationId, value,
                                                          nullptr, 1)))
            return hr;
    }
    // Can be S_FALSE when the last mapping was skipped; the caller tests with FAILED, so that
    // still counts as success.
    return hr;
}
