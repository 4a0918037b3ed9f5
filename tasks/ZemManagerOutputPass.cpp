// Adding and checking in the outputs of a run, their references to their sources, and the single
// check-in of the task's log file.
#include "ZemManager.h"
#include "CheckInCallback.h"
#include "TaskValues.h"
#include "VaultErrorLog.h"
#include "ZemVaultCalls.h"
#include <VaultRecords.h>
#include <shlwapi.h>
#include <algorithm>

namespace
{
constexpr wchar_t CheckInComment[] = L"KADRIX Task Add-in";

bool samePath(const wchar_t *a, const wchar_t *b)
{
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

bool localFileExists(const CString &path)
{
    return !path.IsEmpty() && PathFileExistsW(path);
}

// A set of files as the vault's id pairs.
class IdPairs : public SafeArr<VaultIdPairRecord>
{
public:
    explicit IdPairs(const std::vector<VaultIdPairRecord> &pairs) : SafeArr(static_cast<ULONG>(pairs.size()))
    {
        for (size_t i = 0; i < pairs.size(); ++i)
            (*this)[static_cast<long>(i)] = pairs[i];
    }
};

// Comment, files, preparation and commit, stopping at the first failure.
HRESULT checkIn(IZemBatchCheckIn *batch, IDispatch *vault, SafeArr<VaultIdPairRecord> &files, long flags,
                IZemUnlockOpCallback *callback)
{
    HRESULT hr = gpRequired(batch)->SetCheckInComment(_bstr_t(CheckInComment));
    SAFEARRAY *array = files.mpGetArray();
    if (SUCCEEDED(hr))
        hr = batch->AddFilesToCheckIn(vault, &array);
    long prepared = 0;
    if (SUCCEEDED(hr))
        hr = batch->PrepareCheckIn(0, flags, 0, &prepared);
    if (SUCCEEDED(hr))
        hr = batch->CommitCheckIn(0, callback);
    return hr;
}

void logText(VaultErrorLog &log, HRESULT hr, const wchar_t *text)
{
    log.mvLogVaultError(hr, CString(text));
}
} // namespace

HRESULT ZemManager::mlAddOutputFilesToVault(IZemVault5 *vault, IZemTaskInstance *instance, VaultErrorLog &log)
{
    HRESULT hr = mlAddOutputs(vault, instance, log);
    mvRemoveOutputsNotAdded(log);
    // An output left out of the vault work fails the pass as a failed add would.
    return SUCCEEDED(hr) && FAILED(m_skippedOutput) ? m_skippedOutput : hr;
}

// A new output below the vault root that the vault did not take (a full disk, no right to add)
// would stay behind as a local file the vault does not know.
void ZemManager::mvRemoveOutputsNotAdded(VaultErrorLog &log)
{
    for (const File &output : m_outputs) {
        if (output.informational || output.separate || output.checkedOut || output.fileId || !output.underVaultRoot
            || !localFileExists(output.path))
            continue;
        SetFileAttributesW(output.path, FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(output.path)) {
            CString text;
            text.Format(L"Removed '%s': it could not be added to the vault.", static_cast<const wchar_t *>(output.path));
            log.mvLogVaultError(E_ZEM_IO_ERROR, text);
        }
    }
}

HRESULT ZemManager::mlAddOutputs(IZemVault5 *vault, IZemTaskInstance *instance, VaultErrorLog &log)
{
    ATL::CComPtr<IZemVaultEx> vaultEx = goQueryOptional<IZemVaultEx>(vault);
    if (m_outputs.empty())
        return S_OK;
    ATL::CComPtr<IZemBatchAdd> add;
    HRESULT hr = glOpenUtility(vaultEx.p, ZemUtil_BatchAdd, add);
    if (FAILED(hr)) {
        logText(log, hr, L"Creating ZemUtil_BatchAdd interface.");
        return hr;
    }
    long queued = 0;
    hr = mlQueueNewOutputs(add, log, queued);
    if (queued == 0 && FAILED(hr))
        return hr;
    if (queued > 0) {
        SafeArr<BatchAddResultRecord> results;
        hr = add->CommitAdd(0, SafeArrOut<BatchAddResultRecord>(results), 0, 0, &queued);
        if (FAILED(hr)) {
            logText(log, hr, L"Adding files to the vault. No permission to add files to the destination folder?");
            return hr;
        }
        hr = mlMarkAddedOutputs(results, log);
        if (FAILED(hr))
            return hr;
    }
    if (std::none_of(m_outputs.begin(), m_outputs.end(), [](const File &output) { return output.checkedOut; }))
        return hr;
    if (m_taskType == e_taskConvert) {
        hr = mlUpdateOutputCards(instance);
        if (SUCCEEDED(hr))
            hr = mlAddSourceReferences(instance);
        if (FAILED(hr)) {
            logText(log, hr, L"Error creating references from source to destination file.");
            return hr;
        }
    }
    return mlCheckInOutputs(vaultEx, instance, log);
}

HRESULT ZemManager::mlQueueNewOutputs(IZemBatchAdd *add, VaultErrorLog &log, long &queued)
{
    HRESULT hr = S_OK;
    for (const File &output : m_outputs) {
        // The log file, checked in on its own, is never added again with the outputs.
        if (output.informational || output.separate || output.checkedOut || !localFileExists(output.path)
            || !mbIsUnderVaultRoot(output.path) || !output.underVaultRoot)
            continue;
        hr = gpRequired(add)->QueueLocalFile(_bstr_t(output.path), _bstr_t(goParentPath(output.path)), 0, nullptr, 1);
        if (FAILED(hr)) {
            CString text;
            text.Format(L"Adding file '%s' from path.", static_cast<const wchar_t *>(output.path));
            log.mvLogVaultError(hr, text);
            continue;
        }
        ++queued;
    }
    return hr;
}

HRESULT ZemManager::mlMarkAddedOutputs(SafeArr<BatchAddResultRecord> &results, VaultErrorLog &log)
{
    HRESULT hr = S_OK;
    long count = results.mpGetData() ? results.mlGetCount() : 0;
    for (long i = 0; i < count; ++i) {
        const BatchAddResultRecord &result = results[i];
        long fileId = result.mlFileID, folderId = result.mlFolderID;
        if (FAILED(result.mhResult) && result.mhResult != E_ZEM_NAME_ALREADY_EXISTS) {
            logText(log, result.mhResult, L"Error adding a file to the vault.");
            continue;
        }
        CString path = result.mbsPath ? CString(result.mbsPath) : CString();
        if (result.mhResult == E_ZEM_NAME_ALREADY_EXISTS) {
            ATL::CComPtr<IZemFolder> folder;
            ATL::CComPtr<IZemFile> file;
            hr = mlLookUpFile(path, folder, file);
            if (FAILED(hr))
                return hr;
            if (hr == S_OK && file && fileId <= 0 && FAILED(hr = file->FileId(&fileId)))
                return hr;
            if (hr == S_OK && folder && folderId <= 0 && FAILED(hr = folder->FolderId(&folderId)))
                return hr;
        }
        for (File &output : m_outputs) {
            if (output.informational || !output.underVaultRoot || !samePath(output.path, path))
                continue;
            output.fileId = static_cast<unsigned long>(fileId);
            output.folderId = static_cast<unsigned long>(folderId);
            output.checkedOut = true;
        }
    }
    return hr;
}

HRESULT ZemManager::mlCheckInOutputs(IZemVaultEx *vault, IZemTaskInstance *instance, VaultErrorLog &log)
{
    ATL::CComPtr<IZemBatchCheckIn> batch;
    HRESULT hr = glOpenUtility(vault, ZemUtil_BatchCheckIn, batch);
    if (FAILED(hr)) {
        logText(log, hr, L"Checking in all checked out docs.");
        return hr;
    }
    std::vector<VaultIdPairRecord> pairs;
    for (const File &output : m_outputs)
        if (output.checkedOut)
            pairs.push_back(VaultIdPairRecord{static_cast<long>(output.fileId), static_cast<long>(output.folderId)});
    IdPairs files(pairs);
    _variant_t refToSource;
    gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::RefToSource), &refToSource);
    long flags = 1 | (gbIsVariantTrue(refToSource) ? 0x10000 : 0);
    RefPtr<CheckInCallback> callback(new CheckInCallback);
    hr = checkIn(batch, vault, files, flags, callback);
    if (FAILED(hr))
        logText(log, hr, L"Unlocking files.");
    return hr;
}

HRESULT ZemManager::mlCheckInFile(const CString &path)
{
    if (!localFileExists(path))
        return S_FALSE;
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    long fileId = 0, folderId = 0;
    HRESULT hr = mlLookUpFile(path, folder, file);
    if (hr == S_OK) {
        if (FAILED(hr = gpRequired(folder.p)->FolderId(&folderId)) || FAILED(hr = gpRequired(file.p)->FileId(&fileId)))
            return hr;
    } else {
        ATL::CComPtr<IZemBatchAdd> add;
        if (FAILED(hr = glOpenUtility(m_vault.p, ZemUtil_BatchAdd, add)))
            return hr;
        if (FAILED(hr = gpRequired(add.p)->QueueLocalFile(_bstr_t(path), _bstr_t(goParentPath(path)), 0, nullptr, 0)))
            return hr;
        long count = 1;
        SafeArr<BatchAddResultRecord> results;
        if (FAILED(hr = add->CommitAdd(0, SafeArrOut<BatchAddResultRecord>(results), 0, 0, &count)))
            return hr;
        // The ids are only read from a result that says the file was added.
        if (!results.mpGetData() || results.mlGetCount() < 1)
            return E_UNEXPECTED;
        if (FAILED(results[0].mhResult))
            return results[0].mhResult;
        fileId = results[0].mlFileID;
        folderId = results[0].mlFolderID;
    }
    ATL::CComPtr<IZemBatchCheckIn> batch;
    if (FAILED(hr = glOpenUtility(m_vault.p, ZemUtil_BatchCheckIn, batch)))
        return hr;
    IdPairs files({VaultIdPairRecord{fileId, folderId}});
    hr = checkIn(gpRequired(batch.p), m_vault, files, 1, nullptr);
    File record;
    record.path = path;
    record.fileId = static_cast<unsigned long>(fileId);
    record.folderId = static_cast<unsigned long>(folderId);
    record.separate = true;
    record.underVaultRoot = true;
    m_outputs.push_back(record);
    return hr;
}

HRESULT ZemManager::mlAddSourceReferences(IZemTaskInstance *instance)
{
    _variant_t value;
    HRESULT hr = gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::RefToSource), &value);
    if (hr == S_FALSE || FAILED(hr))
        return hr == S_FALSE ? S_OK : hr;
    if (hr == S_OK && !gbIsVariantTrue(value))
        return S_OK;
    ATL::CComPtr<IZemBatchReferenceAdder> references;
    if (FAILED(hr = glOpenUtility(m_vault.p, ZemUtil_BatchReferenceAdder, references)))
        return hr;
    for (const File &output : m_outputs) {
        if (!mbTakesSourceData(output))
            continue;
        IdPairs source({VaultIdPairRecord{static_cast<long>(output.owner->fileId),
                                          static_cast<long>(output.owner->folderId)}});
        SAFEARRAY *array = source.mpGetArray();
        if (FAILED(hr = gpRequired(references.p)->AddReferencesToFile(static_cast<long>(output.fileId), &array)))
            return hr;
    }
    VARIANT_BOOL hasWork = VARIANT_FALSE;
    hr = gpRequired(references.p)->PrepareReferences(0, &hasWork);
    if (SUCCEEDED(hr) && hasWork)
        hr = references->CommitReferences(&hasWork);
    return hr;
}
