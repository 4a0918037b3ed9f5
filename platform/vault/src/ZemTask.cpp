/*
 * Reads and changes task definitions and their launched instances in the vault's store, through
 * one kind of COM object for each. An object finds its entry by key, a task name or an instance
 * id, and looks it up again on each store access, so a removed entry is noticed. Launching copies
 * the definition's values and variables into a new instance, after which the two change
 * separately. Reading methods clear their outputs first and answer S_FALSE for a value that is
 * merely absent. Published pages are the exception: they stay in the set-up object and do not
 * reach the store.
 */
#include "ZemTask.h"

namespace {

// An absent name answers S_FALSE and leaves out untouched. The callers have cleared it by then, so
// a client sees an empty VARIANT.
HRESULT ReadValue(const std::map<std::wstring, StoredValue> &values, BSTR name, VARIANT *out)
{
    if (!name)
        return E_INVALIDARG;
    auto it = values.find(TextOf(name));
    return it == values.end() ? S_FALSE : it->second.ToVariant(out);
}

// Converts before it touches the map, so a VARIANT that cannot be stored leaves an earlier value
// under that name as it was.
HRESULT WriteValue(std::map<std::wstring, StoredValue> &values, BSTR name, const VARIANT &value)
{
    if (!name || !*name)
        return E_INVALIDARG;
    StoredValue stored;
    HRESULT hr = StoredValue::FromVariant(value, stored);
    if (SUCCEEDED(hr))
        values[TextOf(name)] = stored;
    return hr;
}

// A card variable given by VT_I4 id or by name.
HRESULT VariableIdOf(const VaultState &state, const VARIANT &key, long &id)
{
    id = 0;
    // A text key is taken as a name, never as a number: the string "12" looks for a variable named
    // 12, while a VT_I2 of 12 is converted and looks for id 12.
    if (V_VT(&key) == VT_BSTR) {
        std::wstring name = TextOf(V_BSTR(&key));
        for (const auto &[vid, v] : state.variables)
            if (v.name == name)
                id = vid;
        // Id 0 means no match here, so the lookup by name relies on no variable having that id.
        return id ? S_OK : S_FALSE;
    }
    // A VT_I4 result owns no memory, so number needs no VariantClear.
    VARIANT number;
    VariantInit(&number);
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT *>(&key), 0, VT_I4)))
        return E_INVALIDARG;
    id = V_I4(&number);
    // The id is set even when this answers S_FALSE, so callers must compare with S_OK and not just
    // test for success.
    return state.variables.count(id) ? S_OK : S_FALSE;
}

std::wstring NewInstanceId()
{
    GUID guid;
    CoCreateGuid(&guid);
    // The text form has 38 characters with its braces and hyphens, plus the terminator: 39 of the
    // 40 places.
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

} // namespace

// Callers cast the raw data to a struct and read rgsabound[0] alone, so dimension count, element
// type, element size and record GUID must all match first. A null array is simply not a match.
bool IsRecordArray(SAFEARRAY *array, const GUID &record, ULONG size)
{
    VARTYPE vt = VT_EMPTY;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_RECORD
        || SafeArrayGetElemsize(array) != size)
        return false;
    IRecordInfo *info = nullptr;
    if (FAILED(SafeArrayGetRecordInfo(array, &info)) || !info)
        return false;
    GUID guid = GUID_NULL;
    info->GetGuid(&guid);
    // SafeArrayGetRecordInfo handed out a counted reference, which has to be given back.
    info->Release();
    return IsEqualGUID(guid, record);
}

// An unknown task fails before anything is changed, and id is written only on success.
HRESULT LaunchVaultTask(VaultState &state, const std::wstring &taskName, std::wstring &id)
{
    auto task = state.tasks.find(taskName);
    if (task == state.tasks.end())
        return VaultFail(E_ZEM_KEY_NOT_FOUND, L"The vault has no task '" + taskName + L"'.");
    VaultTaskInstance instance;
    instance.id = NewInstanceId();
    instance.taskName = taskName;
    instance.status = ZemTask_Waiting;
    // These are copies: later edits in the set-up object do not reach an instance already
    // launched, nor the other way round.
    instance.values = task->second.values;
    instance.variables = task->second.variables;
    id = instance.id;
    state.instances[id] = instance;
    return S_OK;
}

// ---------------------------------------------------------------- set-up object

HRESULT CZemTaskSetup::Make(const std::shared_ptr<VaultSession> &session, const std::wstring &taskName,
                            IZemTaskSetup **out)
{
    return MakeZemObject<CZemTaskSetup>(session, out, [&](CZemTaskSetup &t) {
        t.mName = taskName;
        return S_OK;
    });
}

// ATL calls this once, when the last reference is gone. The pages belong to this object, so they
// are freed here.
void CZemTaskSetup::FinalRelease()
{
    if (mPages)
        SafeArrayDestroy(mPages);
}

// Finds the task by name on each call and runs body on it; body's HRESULT becomes the result. No
// iterator is kept between calls, so a task removed in the meantime gives E_ZEM_KEY_NOT_FOUND.
template <class F>
HRESULT CZemTaskSetup::WithTask(bool write, F &&body)
{
    auto run = [&](VaultState &state) {
        auto it = state.tasks.find(mName);
        return it == state.tasks.end() ? VaultFail(E_ZEM_KEY_NOT_FOUND, L"The task '" + mName + L"' was removed.")
                                       : body(it->second);
    };
    if (write)
        return mSession->Store().Write(run);
    // One lambda serves both modes, so the read path casts const away. A body passed with write
    // set to false must change nothing in the task, and the compiler will not catch it if it does.
    return mSession->Store().Read([&](const VaultState &state) { return run(const_cast<VaultState &>(state)); });
}

STDMETHODIMP CZemTaskSetup::PrepareSetup(long lFlags)
{
    return Call(L"PrepareSetup", [&] {
        mPrepared = lFlags;
        // The empty body checks only that the task still exists.
        return WithTask(false, [](VaultTask &) { return S_OK; });
    });
}

STDMETHODIMP CZemTaskSetup::ReadTaskName(BSTR *pbsName)
{
    return Call(L"ReadTaskName", [&] {
        HRESULT hr = ClearOut(pbsName);
        // Answers from the object's own key without asking the store, so it works even after the
        // task was removed.
        return FAILED(hr) ? hr : CopyText(mName, pbsName);
    });
}

STDMETHODIMP CZemTaskSetup::ReadTaskDescription(BSTR *pbsText)
{
    return Call(L"ReadTaskDescription", [&] {
        HRESULT hr = ClearOut(pbsText);
        return FAILED(hr) ? hr : WithTask(false, [&](VaultTask &t) { return CopyText(t.description, pbsText); });
    });
}

STDMETHODIMP CZemTaskSetup::WriteTaskDescription(BSTR bsText)
{
    return Call(L"WriteTaskDescription", [&] {
        return WithTask(true, [&](VaultTask &t) {
            t.description = TextOf(bsText);
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskSetup::ReadAddInClassId(BSTR *pbsClsid)
{
    return Call(L"ReadAddInClassId", [&] {
        HRESULT hr = ClearOut(pbsClsid);
        return FAILED(hr) ? hr : WithTask(false, [&](VaultTask &t) { return CopyText(t.addInClassId, pbsClsid); });
    });
}

STDMETHODIMP CZemTaskSetup::WriteAddInClassId(BSTR bsClsid)
{
    return Call(L"WriteAddInClassId", [&] {
        CLSID clsid;
        // The id is parsed only to test its form; the text is stored as it was passed.
        if (!bsClsid || FAILED(CLSIDFromString(bsClsid, &clsid)))
            return E_INVALIDARG;
        return WithTask(true, [&](VaultTask &t) {
            t.addInClassId = TextOf(bsClsid);
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskSetup::ValueNames(SAFEARRAY **ppsaNames)
{
    return Call(L"ValueNames", [&] {
        HRESULT hr = ClearOut(ppsaNames);
        std::vector<std::wstring> names;
        if (SUCCEEDED(hr))
            hr = WithTask(false, [&](VaultTask &t) {
                // The values are a std::map, so the names come out in ascending order.
                for (const auto &[name, value] : t.values)
                    names.push_back(name);
                return S_OK;
            });
        return FAILED(hr) ? hr : MakeTextArray(names, ppsaNames);
    });
}

STDMETHODIMP CZemTaskSetup::RemoveSetupValue(BSTR bsName)
{
    return Call(L"RemoveSetupValue", [&] {
        // Removing a name that is not there counts as success, told apart by S_FALSE.
        return WithTask(true, [&](VaultTask &t) { return t.values.erase(TextOf(bsName)) ? S_OK : S_FALSE; });
    });
}

STDMETHODIMP CZemTaskSetup::ReadPublishedPages(SAFEARRAY **ppsaPages)
{
    return Call(L"ReadPublishedPages", [&] {
        HRESULT hr = ClearOut(ppsaPages);
        // S_FALSE with a null array means that no pages were published on this object.
        if (FAILED(hr) || !mPages)
            return FAILED(hr) ? hr : S_FALSE;
        // The caller gets a copy to free; the object's own array stays as it is.
        return SafeArrayCopy(mPages, ppsaPages);
    });
}

STDMETHODIMP CZemTaskSetup::ReadSetupVariable(long lVariableId, VARIANT *pvValue)
{
    return Call(L"ReadSetupVariable", [&] {
        HRESULT hr = ClearOut(pvValue);
        return FAILED(hr) ? hr : WithTask(false, [&](VaultTask &t) {
            auto it = t.variables.find(lVariableId);
            return it == t.variables.end() ? S_FALSE : it->second.ToVariant(pvValue);
        });
    });
}

STDMETHODIMP CZemTaskSetup::WriteSetupVariable(long lVariableId, VARIANT vValue)
{
    return Call(L"WriteSetupVariable", [&] {
        StoredValue stored;
        HRESULT hr = StoredValue::FromVariant(vValue, stored);
        // Goes to the store directly instead of through WithTask, because it needs the vault's
        // variables as well as the task. The variable is checked in the same write as the change,
        // so no entry is made for an id the vault does not know.
        return FAILED(hr) ? hr : mSession->Store().Write([&](VaultState &state) {
            if (!state.variables.count(lVariableId))
                return E_ZEM_VARIABLE_NOT_FOUND;
            auto it = state.tasks.find(mName);
            if (it == state.tasks.end())
                return E_ZEM_KEY_NOT_FOUND;
            it->second.variables[lVariableId] = stored;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskSetup::ReadSetupValue(BSTR bsName, VARIANT *pvValue)
{
    return Call(L"ReadSetupValue", [&] {
        HRESULT hr = ClearOut(pvValue);
        return FAILED(hr) ? hr : WithTask(false, [&](VaultTask &t) { return ReadValue(t.values, bsName, pvValue); });
    });
}

STDMETHODIMP CZemTaskSetup::WriteSetupValue(BSTR bsName, VARIANT vValue)
{
    return Call(L"WriteSetupValue", [&] {
        return WithTask(true, [&](VaultTask &t) { return WriteValue(t.values, bsName, vValue); });
    });
}

STDMETHODIMP CZemTaskSetup::PublishSetupPages(SAFEARRAY *psaPages)
{
    return Call(L"PublishSetupPages", [&] {
        // The call uses up the array either way: a good one becomes this object's, a rejected one
        // is destroyed. The caller must not free it afterwards.
        if (!IsRecordArray(psaPages, __uuidof(SetupPageRecord), sizeof(SetupPageRecord))) {
            if (psaPages)
                SafeArrayDestroy(psaPages);
            return E_INVALIDARG;
        }
        // Only a valid array replaces the earlier pages; a rejected one has already returned and
        // leaves them in place.
        if (mPages)
            SafeArrayDestroy(mPages);
        mPages = psaPages;
        return S_OK;
    });
}

STDMETHODIMP CZemTaskSetup::SetupValueCount(long *plCount)
{
    return Call(L"SetupValueCount", [&] {
        HRESULT hr = ClearOut(plCount);
        return FAILED(hr) ? hr : WithTask(false, [&](VaultTask &t) {
            *plCount = static_cast<long>(t.values.size());
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskSetup::StoreMenuCommands(SAFEARRAY *psaCommands)
{
    return Call(L"StoreMenuCommands", [&] {
        // As in PublishSetupPages, the array is used up by this call whether it is accepted or
        // not.
        if (!IsRecordArray(psaCommands, __uuidof(TaskMenuCommandRecord), sizeof(TaskMenuCommandRecord))) {
            if (psaCommands)
                SafeArrayDestroy(psaCommands);
            return E_INVALIDARG;
        }
        std::vector<VaultMenuCommand> commands;
        TaskMenuCommandRecord *records = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(psaCommands, reinterpret_cast<void **>(&records)))) {
            // IsRecordArray has made sure of a single dimension, so its element count is the
            // number of records. The texts are copied because destroying the array also frees the
            // strings inside its records.
            for (ULONG i = 0; i < psaCommands->rgsabound[0].cElements; ++i)
                commands.push_back(VaultMenuCommand{records[i].mlCmdID, TextOf(records[i].mbsMenuText),
                                                    records[i].mlFlags, TextOf(records[i].mbsStatusText)});
            SafeArrayUnaccessData(psaCommands);
        }
        SafeArrayDestroy(psaCommands);
        // Replaces the whole list; commands stored earlier are not merged in.
        return WithTask(true, [&](VaultTask &t) {
            t.menuCommands = commands;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskSetup::ReadMenuCommands(SAFEARRAY **ppsaCommands)
{
    return Call(L"ReadMenuCommands", [&] {
        HRESULT hr = ClearOut(ppsaCommands);
        std::vector<VaultMenuCommand> commands;
        if (SUCCEEDED(hr))
            hr = WithTask(false, [&](VaultTask &t) {
                // Copied out so that the strings and the array are made after the store read has
                // ended.
                commands = t.menuCommands;
                return S_OK;
            });
        std::vector<TaskMenuCommandRecord> records;
        for (const VaultMenuCommand &c : commands)
            records.push_back(TaskMenuCommandRecord{c.id, SysAllocString(c.text.c_str()), c.flags, SysAllocString(c.status.c_str())});
        if (SUCCEEDED(hr))
            hr = RecordsToArray(records, ppsaCommands);
        // A record does not free its strings by itself, so they are freed by hand when no array
        // went out to the caller.
        if (FAILED(hr))
            for (TaskMenuCommandRecord &r : records) {
                SysFreeString(r.mbsMenuText);
                SysFreeString(r.mbsStatusText);
            }
        return hr;
    });
}

// ---------------------------------------------------------------- task instance

HRESULT CZemTaskInstance::Make(const std::shared_ptr<VaultSession> &session, const std::wstring &id,
                               IZemTaskInstance **out)
{
    return MakeZemObject<CZemTaskInstance>(session, out, [&](CZemTaskInstance &t) {
        t.mId = id;
        return S_OK;
    });
}

// Counterpart of WithTask, keyed by the instance id. Body also gets the whole state, because the
// variable methods resolve their key against the vault's variables in the same access.
template <class F>
HRESULT CZemTaskInstance::WithInstance(bool write, F &&body)
{
    auto run = [&](VaultState &state) {
        auto it = state.instances.find(mId);
        return it == state.instances.end() ? VaultFail(E_ZEM_KEY_NOT_FOUND, L"The task instance " + mId + L" was removed.")
                                           : body(state, it->second);
    };
    if (write)
        return mSession->Store().Write(run);
    // As in WithTask, a body run for reading must leave the state unchanged.
    return mSession->Store().Read([&](const VaultState &state) { return run(const_cast<VaultState &>(state)); });
}

STDMETHODIMP CZemTaskInstance::ReadInstanceId(BSTR *pbsId)
{
    return Call(L"ReadInstanceId", [&] {
        HRESULT hr = ClearOut(pbsId);
        return FAILED(hr) ? hr : CopyText(mId, pbsId);
    });
}

STDMETHODIMP CZemTaskInstance::ReadTaskName(BSTR *pbsName)
{
    return Call(L"ReadTaskName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : WithInstance(false, [&](VaultState &, VaultTaskInstance &i) {
            // The name was copied at launch, so it can be read even when the task definition is
            // gone.
            return CopyText(i.taskName, pbsName);
        });
    });
}

STDMETHODIMP CZemTaskInstance::ReadInstanceStatus(long *plStatus)
{
    return Call(L"ReadInstanceStatus", [&] {
        HRESULT hr = ClearOut(plStatus);
        return FAILED(hr) ? hr : WithInstance(false, [&](VaultState &, VaultTaskInstance &i) {
            *plStatus = i.status;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskInstance::ReportInstanceStatus(long lStatus, long hrResult, BSTR bsText, VARIANT vAttachments, long)
{
    return Call(L"ReportInstanceStatus", [&] {
        // Both ends are allowed. The check depends on these two being the lowest and highest
        // status values.
        if (lStatus < ZemTask_Waiting || lStatus > ZemTask_ResumeRequested)
            return E_INVALIDARG;
        std::vector<VaultAttachment> attachments;
        if (V_VT(&vAttachments) & VT_ARRAY) {
            // The VARIANT may hold the array itself or a pointer to it. Either way the array stays
            // the caller's and is not destroyed here, unlike the one given to StoreMenuCommands.
            SAFEARRAY *array = V_ISBYREF(&vAttachments) ? *V_ARRAYREF(&vAttachments) : V_ARRAY(&vAttachments);
            if (!IsRecordArray(array, __uuidof(TaskAttachmentRecord), sizeof(TaskAttachmentRecord)))
                return E_INVALIDARG;
            TaskAttachmentRecord *records = nullptr;
            if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void **>(&records))))
                return E_INVALIDARG;
            for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
                attachments.push_back(VaultAttachment{records[i].mlFileID, records[i].mlKind, records[i].mlFolderID,
                                                      records[i].mlVersion});
            SafeArrayUnaccessData(array);
        } else if (V_VT(&vAttachments) != VT_EMPTY && V_VT(&vAttachments) != VT_ERROR) {
            // VT_EMPTY and VT_ERROR pass as no attachments, the latter being how an omitted
            // optional argument arrives. Other types that are not arrays are refused.
            return E_INVALIDARG;
        }
        // The arguments are checked before this write, and the four fields change together. The
        // list is replaced, so a report without attachments clears the previous one.
        return WithInstance(true, [&](VaultState &, VaultTaskInstance &i) {
            i.status = lStatus;
            i.result = hrResult;
            i.statusText = TextOf(bsText);
            i.attachments = attachments;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskInstance::StartProgress(long lTotal, long lCurrent, BSTR bsText)
{
    return Call(L"StartProgress", [&] {
        if (lTotal < 0 || lCurrent < 0)
            return E_INVALIDARG;
        return WithInstance(true, [&](VaultState &, VaultTaskInstance &i) {
            i.total = lTotal;
            i.current = lCurrent;
            i.progressText = TextOf(bsText);
            // Only a waiting or starting instance becomes a running one. Any other status is kept,
            // so a progress call cannot overwrite it.
            if (i.status == ZemTask_Waiting || i.status == ZemTask_Starting)
                i.status = ZemTask_Running;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskInstance::AdvanceProgress(long lCurrent, BSTR bsText)
{
    return Call(L"AdvanceProgress", [&] {
        if (lCurrent < 0)
            return E_INVALIDARG;
        // Leaves the total and the status alone; StartProgress sets those.
        return WithInstance(true, [&](VaultState &, VaultTaskInstance &i) {
            i.current = lCurrent;
            i.progressText = TextOf(bsText);
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskInstance::ReadInstanceVariable(VARIANT vKey, VARIANT *pvValue)
{
    return Call(L"ReadInstanceVariable", [&] {
        HRESULT hr = ClearOut(pvValue);
        return FAILED(hr) ? hr : WithInstance(false, [&](VaultState &state, VaultTaskInstance &i) {
            long id = 0;
            HRESULT hr = VariableIdOf(state, vKey, id);
            // S_FALSE covers two cases for the caller: the vault has no such variable, or the
            // instance has no entry for it.
            if (hr != S_OK)
                return hr;
            auto it = i.variables.find(id);
            return it == i.variables.end() ? S_FALSE : it->second.ToVariant(pvValue);
        });
    });
}

STDMETHODIMP CZemTaskInstance::WriteInstanceVariable(VARIANT vKey, VARIANT vValue)
{
    return Call(L"WriteInstanceVariable", [&] {
        StoredValue stored;
        HRESULT hr = StoredValue::FromVariant(vValue, stored);
        return FAILED(hr) ? hr : WithInstance(true, [&](VaultState &state, VaultTaskInstance &i) {
            long id = 0;
            HRESULT hr = VariableIdOf(state, vKey, id);
            // A read may answer S_FALSE for an unknown variable, but a write that stored nothing
            // must not look like a success, so it becomes an error here.
            if (hr != S_OK)
                return FAILED(hr) ? hr : E_ZEM_VARIABLE_NOT_FOUND;
            i.variables[id] = stored;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemTaskInstance::ReadProgress(long *plTotal, long *plCurrent, BSTR *pbsText)
{
    return Call(L"ReadProgress", [&] {
        // The three outputs are cleared before the store is read, so a failed lookup leaves no
        // stale values in them.
        HRESULT hr = ClearOut(plTotal);
        if (SUCCEEDED(hr))
            hr = ClearOut(plCurrent);
        if (SUCCEEDED(hr))
            hr = ClearOut(pbsText);
        return FAILED(hr) ? hr : WithInstance(false, [&](VaultState &, VaultTaskInstance &i) {
            *plTotal = i.total;
            *plCurrent = i.current;
            return CopyText(i.progressText, pbsText);
        });
    });
}

STDMETHODIMP CZemTaskInstance::ReadInstanceValue(BSTR bsName, VARIANT *pvValue)
{
    return Call(L"ReadInstanceValue", [&] {
        HRESULT hr = ClearOut(pvValue);
        return FAILED(hr) ? hr : WithInstance(false, [&](VaultState &, VaultTaskInstance &i) {
            return ReadValue(i.values, bsName, pvValue);
        });
    });
}

STDMETHODIMP CZemTaskInstance::WriteInstanceValue(BSTR bsName, VARIANT vValue)
{
    return Call(L"WriteInstanceValue", [&] {
        // Changes the instance's own copy; the task definition keeps its value.
        return WithInstance(true, [&](VaultState &, VaultTaskInstance &i) { return WriteValue(i.values, bsName, vValue); });
    });
}

STDMETHODIMP CZemTaskInstance::ReadStatusText(long *phrResult, BSTR *pbsText)
{
    return Call(L"ReadStatusText", [&] {
        // Two results are in play: the returned HRESULT says whether this read worked, while
        // phrResult receives the one the task reported.
        HRESULT hr = ClearOut(phrResult);
        if (SUCCEEDED(hr))
            hr = ClearOut(pbsText);
        return FAILED(hr) ? hr : WithInstance(false, [&](VaultState &, VaultTaskInstance &i) {
            *phrResult = i.result;
            return CopyText(i.statusText, pbsText);
        });
    });
}

STDMETHODIMP CZemTaskInstance::ReadStatusAttachments(SAFEARRAY **ppsaFiles)
{
    return Call(L"ReadStatusAttachments", [&] {
        HRESULT hr = ClearOut(ppsaFiles);
        std::vector<VaultAttachment> attachments;
        if (SUCCEEDED(hr))
            hr = WithInstance(false, [&](VaultState &, VaultTaskInstance &i) {
                attachments = i.attachments;
                return S_OK;
            });
        std::vector<TaskAttachmentRecord> records;
        // These records hold only numbers, so unlike in ReadMenuCommands there is nothing to free
        // on failure.
        for (const VaultAttachment &a : attachments)
            records.push_back(TaskAttachmentRecord{a.fileId, a.kind, a.folderId, a.version});
        return FAILED(hr) ? hr : RecordsToArray(records, ppsaFiles);
    });
}
