/*
 * Gives clients the numbered text entries of one named dictionary, which live in the vault's state
 * and not in the object. The object holds just the name and looks the dictionary up on each access
 * to its entries, so two objects of one name work on the same entries. Reads copy their result out
 * inside Store().Read. Writes leave the state they are shown alone and add VaultChange records to
 * the list that Store().Change passes in.
 */
#include "ZemDictionary.h"

namespace {

HRESULT Removed(const std::wstring &name)
{
    return VaultFail(E_ZEM_KEY_NOT_FOUND, L"The dictionary '" + name + L"' was removed.");
}

} // namespace

HRESULT CZemDictionary::Make(const std::shared_ptr<VaultSession> &session, const std::wstring &name,
                             IZemDictionary **out)
{
    // Does not look whether the dictionary exists; a missing one shows at the first access to its
    // entries.
    return MakeZemObject<CZemDictionary>(session, out, [&](CZemDictionary &d) {
        d.mName = name;
        return S_OK;
    });
}

STDMETHODIMP CZemDictionary::DictionaryName(BSTR *pbsName)
{
    return Call(L"DictionaryName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : CopyText(mName, pbsName);
    });
}

STDMETHODIMP CZemDictionary::ReadText(long lKey, BSTR *pbsText, VARIANT_BOOL *pbFound)
{
    return Call(L"ReadText", [&] {
        HRESULT hr = ClearOut(pbsText);
        if (SUCCEEDED(hr))
            hr = ClearOut(pbFound);
        return FAILED(hr) ? hr : mSession->Store().Read([&](const VaultState &state) {
            auto dict = state.dictionaries.find(mName);
            if (dict == state.dictionaries.end())
                return Removed(mName);
            auto entry = dict->second.find(lKey);
            // A missing key is S_FALSE with no text, while a missing dictionary is an error.
            if (entry == dict->second.end())
                return S_FALSE;
            *pbFound = VARIANT_TRUE;
            return CopyText(entry->second, pbsText);
        });
    });
}

STDMETHODIMP CZemDictionary::WriteText(long lKey, BSTR bsText)
{
    return Call(L"WriteText", [&] {
        return mSession->Store().Change([&](const VaultState &state, std::vector<VaultChange> &changes) {
            if (!state.dictionaries.count(mName))
                return Removed(mName);
            // The same change is made for a new key and for one that has a text; use
            // TestAndSetText to leave an existing text alone.
            changes.push_back(VaultChange::Entry(mName, lKey, TextOf(bsText)));
            return S_OK;
        });
    });
}

STDMETHODIMP CZemDictionary::TestAndSetText(long lKey, BSTR bsText, VARIANT_BOOL *pbWasSet)
{
    return Call(L"TestAndSetText", [&] {
        HRESULT hr = ClearOut(pbWasSet);
        return FAILED(hr) ? hr : mSession->Store().Change([&](const VaultState &state, std::vector<VaultChange> &changes) {
            auto dict = state.dictionaries.find(mName);
            if (dict == state.dictionaries.end())
                return Removed(mName);
            // Test and change must stay in one callback. If two clients try key 5, the first finds
            // it free and sets it, and the second then finds it taken and gets S_FALSE. With a
            // separate read first, both could find it free.
            if (dict->second.count(lKey))
                return S_FALSE;
            changes.push_back(VaultChange::Entry(mName, lKey, TextOf(bsText)));
            *pbWasSet = VARIANT_TRUE;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemDictionary::RemoveKey(long lKey)
{
    return Call(L"RemoveKey", [&] {
        return mSession->Store().Change([&](const VaultState &state, std::vector<VaultChange> &changes) {
            auto dict = state.dictionaries.find(mName);
            if (dict == state.dictionaries.end())
                return Removed(mName);
            // Removing a key that is not there records no change and is no failure, so a repeated
            // removal does no harm.
            if (!dict->second.count(lKey))
                return S_FALSE;
            changes.push_back(VaultChange::Removal(mName, lKey));
            return S_OK;
        });
    });
}

STDMETHODIMP CZemDictionary::KeyCount(long *plCount)
{
    return Call(L"KeyCount", [&] {
        HRESULT hr = ClearOut(plCount);
        return FAILED(hr) ? hr : mSession->Store().Read([&](const VaultState &state) {
            auto dict = state.dictionaries.find(mName);
            if (dict == state.dictionaries.end())
                return Removed(mName);
            *plCount = static_cast<long>(dict->second.size());
            return S_OK;
        });
    });
}
