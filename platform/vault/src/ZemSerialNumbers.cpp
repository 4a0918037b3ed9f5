/*
 * Hands out numbered texts from the vault's named generators and lists those generators. The
 * counter is raised inside a store write, and the text built there is carried in locals to a new
 * value object. That object keeps its own copy, so reading it later neither touches the store nor
 * takes another number.
 */
#include "ZemSerialNumbers.h"

STDMETHODIMP CZemSerialNumberValue::SerialNumberText(BSTR *pbsValue)
{
    return Call(L"SerialNumberText", [&] {
        HRESULT hr = ClearOut(pbsValue);
        return FAILED(hr) ? hr : CopyText(text, pbsValue);
    });
}

STDMETHODIMP CZemSerialNumberValue::SerialNumberCounter(long *plValue)
{
    return Answer(L"SerialNumberCounter", plValue, counter);
}

// Each call takes a number for good: two clients never get the same one.
STDMETHODIMP CZemSerialNumbers::NextSerialNumber(BSTR bsGenerator, long, BSTR, long, long, long, long,
                                                 IZemSerialNumberValue **ppoValue)
{
    return Call(L"NextSerialNumber", [&] {
        HRESULT hr = ClearOut(ppoValue);
        std::wstring name = TextOf(bsGenerator), text;
        long counter = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Write([&](VaultState &state) {
                auto it = state.serialNumbers.find(name);
                if (it == state.serialNumbers.end())
                    return VaultFail(E_ZEM_INVALID_SERIAL_NUMBER_NAME, L"The vault has no serial number '" + name + L"'.");
                // Reads and raises the counter in the same write, so the number stays spent even
                // if making the value object below fails.
                counter = it->second.next++;
                std::wstring digits = std::to_wstring(counter);
                // Pads with zeros up to the generator's width and never cuts: with prefix DRW- and
                // width 4, 7 gives DRW-0007 and 12345 gives DRW-12345.
                if (static_cast<long>(digits.size()) < it->second.digits)
                    digits.insert(0, it->second.digits - digits.size(), L'0');
                text = it->second.prefix + digits;
                return S_OK;
            });
        return FAILED(hr) ? hr : MakeZemObject<CZemSerialNumberValue>(mSession, ppoValue, [&](CZemSerialNumberValue &v) {
            v.text = text;
            v.counter = counter;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemSerialNumbers::GeneratorNames(SAFEARRAY **ppsaNames)
{
    return Call(L"GeneratorNames", [&] {
        HRESULT hr = ClearOut(ppsaNames);
        std::vector<std::wstring> names;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                for (const auto &[name, generator] : state.serialNumbers)
                    names.push_back(name);
                return S_OK;
            });
        return FAILED(hr) ? hr : MakeTextArray(names, ppsaNames);
    });
}
