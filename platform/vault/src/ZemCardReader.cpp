/*
 * Reads the card values of vault files and hands them to COM clients as variable objects, records
 * or text. CardValues::Find is the one place that chooses between a pending value and an archived
 * one, and both readers of values go through it. ReadVersionData settles on a version and hands
 * out CZemVariable objects bound to it; these hold ids only and look the rest up in the store when
 * asked. Whatever is needed after a Store().Read is copied out inside its callback.
 */
#include "ZemCardReader.h"

namespace CardValues {

// An empty name and "@" must end in the same key: "" gives "@", while "Default" stays "Default". A
// key built without this step would miss values stored under "@".
std::wstring ConfigurationKey(const std::wstring &configuration)
{
    return configuration.empty() ? L"@" : configuration;
}

// The pointer leads into state.values, so it is good only as long as the state may be read; a
// caller that needs the value later copies it. There is no fallback from a named configuration to
// "@".
const StoredValue *Find(const VaultState &state, long userId, long fileId, long version,
                        const std::wstring &configuration, long variableId)
{
    auto file = state.files.find(fileId);
    if (file == state.files.end())
        return nullptr;
    long latest = file->second.LatestVersion();
    // Resolved before the key is built, so that asking for 0 and asking for the latest number give
    // the same answer.
    if (version <= 0)
        version = latest;
    VaultValueKey key{ZemObj_File, fileId, 0, ConfigurationKey(configuration), variableId};
    // With latest version 3 and the file checked out by this user, asking for 0 or 3 tries the
    // pending key (version 0) first and then version 3; asking for 2 goes straight to version 2.
    // Other users get the value of version 3. Only the user is compared, not the computer.
    if (version == latest && file->second.checkOutUser == userId) {
        auto pending = state.values.find(key);
        if (pending != state.values.end())
            return &pending->second;
    }
    key.version = version;
    auto it = state.values.find(key);
    return it == state.values.end() ? nullptr : &it->second;
}

} // namespace CardValues

// Looks the variable up again on each call, so one removed from the vault since the object was
// made gives an error instead of old data.
template <class F>
HRESULT CZemVariable::ReadVariable(F &&body)
{
    return mSession->Store().Read([&](const VaultState &state) {
        auto it = state.variables.find(mId);
        return it == state.variables.end() ? E_ZEM_VARIABLE_NOT_FOUND : body(state, it->second);
    });
}

STDMETHODIMP CZemVariable::VariableId(long *plId)
{
    // Answered from the object itself, without the lookup that the other methods make.
    return Answer(L"VariableId", plId, mId);
}

STDMETHODIMP CZemVariable::VariableType(long *plType)
{
    return Call(L"VariableType", [&] {
        HRESULT hr = ClearOut(plType);
        return FAILED(hr) ? hr : ReadVariable([&](const VaultState &, const VaultVariable &v) {
            *plType = v.type;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemVariable::VariableFlags(long *plFlags)
{
    return Call(L"VariableFlags", [&] {
        HRESULT hr = ClearOut(plFlags);
        return FAILED(hr) ? hr : ReadVariable([&](const VaultState &, const VaultVariable &v) {
            *plFlags = v.flags;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemVariable::VariableName(BSTR *pbsName)
{
    return Call(L"VariableName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : ReadVariable([&](const VaultState &, const VaultVariable &v) {
            return CopyText(v.name, pbsName);
        });
    });
}

STDMETHODIMP CZemVariable::VariableValue(BSTR bsConfiguration, VARIANT *pvValue)
{
    return Call(L"VariableValue", [&] {
        HRESULT hr = ClearOut(pvValue);
        // A variable object made for the vault as a whole has file id 0 and so no value to give.
        if (SUCCEEDED(hr) && !mFileId)
            hr = E_ZEM_HAS_NO_CARD;
        return FAILED(hr) ? hr : ReadVariable([&](const VaultState &state, const VaultVariable &) {
            const StoredValue *value = CardValues::Find(state, mSession->UserId(), mFileId, mVersion,
                                                        TextOf(bsConfiguration), mId);
            // S_FALSE tells "nothing stored" apart from a failure; pvValue then stays as ClearOut
            // left it.
            return value ? value->ToVariant(pvValue) : S_FALSE;
        });
    });
}

HRESULT CZemCardReader::Make(const std::shared_ptr<VaultSession> &session, long fileId, IDispatch **out)
{
    return MakeZemObject<CZemCardReader>(session, out, [&](CZemCardReader &r) {
        r.mFileId = fileId;
        return S_OK;
    });
}

STDMETHODIMP CZemCardReader::ReadVersionData(VARIANT vVersion, long, SAFEARRAY **ppsaVariables,
                                             SAFEARRAY **ppsaConfigurations, VersionDataRecord *pData)
{
    return Call(L"ReadVersionData", [&] {
        // Both arrays are optional. They are cleared before the first check that can fail, so the
        // caller never finds an old pointer in them after an error.
        if (ppsaVariables)
            *ppsaVariables = nullptr;
        if (ppsaConfigurations)
            *ppsaConfigurations = nullptr;
        if (!pData)
            return E_POINTER;
        // Zeroed without freeing: strings that the caller still owns in the record would be lost.
        memset(pData, 0, sizeof *pData);
        long version = 0;
        if (FAILED(VersionOf(vVersion, version)))
            return E_INVALIDARG;
        std::vector<long> variableIds;
        std::vector<std::wstring> configurations;
        VaultVersion found;
        std::wstring stateName;
        HRESULT hr = mSession->Store().Read([&](const VaultState &state) {
            auto file = state.files.find(mFileId);
            if (file == state.files.end())
                return E_ZEM_FILE_NOT_FOUND;
            const VaultVersion *v = nullptr;
            // Only 0 stands for the latest version here: with versions 1 to 3, 0 finds 3 and 2
            // finds 2, while a number that matches none ends in the error below.
            for (const VaultVersion &candidate : file->second.versions)
                if (candidate.version == (version ? version : file->second.LatestVersion()))
                    v = &candidate;
            if (!v)
                return VaultFail(E_ZEM_INVALID_REVISION_NUMBER, L"The file has no version " + std::to_wstring(version) + L".");
            // A copy, since v points into the state and is of no use after the callback.
            found = *v;
            auto s = state.states.find(file->second.stateId);
            stateName = s == state.states.end() ? std::wstring() : s->second.name;
            // Lists the variables of the whole vault, whether or not this file has a value for
            // them.
            for (const auto &[id, var] : state.variables)
                variableIds.push_back(id);
            configurations = v->configurations;
            return S_OK;
        });
        if (FAILED(hr))
            return hr;
        if (ppsaVariables) {
            SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(variableIds.size()));
            if (!array)
                return E_OUTOFMEMORY;
            for (LONG i = 0; i < static_cast<LONG>(variableIds.size()); ++i) {
                VARIANT item;
                VariantInit(&item);
                // Bound to the number found, never to 0, so the objects stay with this version
                // when a later check-in adds another.
                hr = CZemVariable::Make(mSession, variableIds[i], mFileId, found.version, &V_DISPATCH(&item));
                if (FAILED(hr)) {
                    // Destroying an array of VARIANTs clears its elements too, which releases the
                    // variables already put in.
                    SafeArrayDestroy(array);
                    return hr;
                }
                V_VT(&item) = VT_DISPATCH;
                SafeArrayPutElement(array, &i, &item);
                // SafeArrayPutElement stored a copy with its own reference; this one has to be
                // released or the object leaks.
                VariantClear(&item);
            }
            *ppsaVariables = array;
        }
        if (ppsaConfigurations)
            MakeTextArray(configurations, ppsaConfigurations);
        // Filled in after the last step that returns an error, so a failed call leaves the record
        // zeroed. The caller owns the strings.
        pData->mlFileID = mFileId;
        pData->mlVersion = found.version;
        pData->mbsRevision = SysAllocString(found.revision.c_str());
        pData->mbsWorkflowState = SysAllocString(stateName.c_str());
        pData->mbsUser = SysAllocString(found.user.c_str());
        pData->mbsComment = SysAllocString(found.comment.c_str());
        pData->mdDate = found.date;
        return S_OK;
    });
}

STDMETHODIMP CZemCardReader::ReadCardValueText(BSTR bsVariable, BSTR bsConfiguration, long, VARIANT *pvValue,
                                               VARIANT_BOOL *pbFound)
{
    return Call(L"ReadCardValueText", [&] {
        HRESULT hr = ClearOut(pvValue);
        if (SUCCEEDED(hr))
            hr = ClearOut(pbFound);
        StoredValue value;
        bool found = false;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                std::wstring name = TextOf(bsVariable);
                for (const auto &[id, v] : state.variables) {
                    // The name must match exactly, case included.
                    if (v.name != name)
                        continue;
                    const StoredValue *stored = CardValues::Find(state, mSession->UserId(), mFileId, 0,
                                                                 TextOf(bsConfiguration), id);
                    if (stored) {
                        value = *stored;
                        found = true;
                    }
                    // The first variable of that name decides, even when it has no value: the
                    // result is then S_FALSE, not an unknown variable.
                    return S_OK;
                }
                return VaultFail(E_ZEM_VARIABLE_NOT_FOUND, L"The vault has no variable '" + name + L"'.");
            });
        if (FAILED(hr) || !found)
            return FAILED(hr) ? hr : S_FALSE;
        VARIANT raw;
        hr = value.ToVariant(&raw);
        if (SUCCEEDED(hr))
            hr = VariantChangeType(pvValue, &raw, 0, VT_BSTR);
        VariantClear(&raw);
        // Set only once the conversion to text has worked, so the flag never goes with a missing
        // text.
        if (SUCCEEDED(hr))
            *pbFound = VARIANT_TRUE;
        return hr;
    });
}
