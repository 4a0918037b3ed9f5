// Fetching the selected files of a task: the selection's files and the files of its folders
// become records, one batch get brings them to local disk, one batch listing reports versions.
#include "ZemManager.h"
#include "CZemManagerGetOpCallbackImpl.h"
#include "KnownExtensions.h"
#include "TaskValues.h"
#include "VaultErrorLog.h"
#include "ZemVaultCalls.h"
#include <ComError.h>
#include <VaultRecords.h>
#include <ZemErrorCodes.h>
#include <shlwapi.h>

namespace
{
bool hasMore(IZemPosition *position)
{
    VARIANT_BOOL atEnd = VARIANT_TRUE;
    return position && position->PositionIsNull(&atEnd) == S_FALSE;
}

CString textOf(BSTR text)
{
    return text ? CString(text) : CString();
}

// The selection array checked for its layout and locked for reading; it stays the caller's.
class SelectionAccess
{
public:
    explicit SelectionAccess(SAFEARRAY *array) : m_array(array)
    {
        if (!array)
            return;
        gvCheckSafeArrLayout<ZemCmdEntry>(array);
        m_count = glGetSafeArrCount(array);
        void *data = nullptr;
        HRESULT hr = SafeArrayAccessData(array, &data);
        if (FAILED(hr))
            gvThrowAutomationError(hr, L"Could not lock safe array.");
        if (!data) {
            SafeArrayUnaccessData(array);
            m_count = 0;
            return;
        }
        m_items = static_cast<const ZemCmdEntry *>(data);
    }
    SelectionAccess(const SelectionAccess &) = delete;
    SelectionAccess &operator=(const SelectionAccess &) = delete;
    ~SelectionAccess()
    {
        if (m_items)
            SafeArrayUnaccessData(m_array);
    }

    long count() const { return m_count; }
    const ZemCmdEntry &operator[](long index) const { return m_items[index]; }

private:
    SAFEARRAY *m_array;
    const ZemCmdEntry *m_items = nullptr;
    long m_count = 0;
};

// The reference option of the batch get: "SourceRefs" bit 0 when stored, else 1 when the print
// set-up asks for the versions as built.
long referenceOption(IZemTaskInstance *instance)
{
    _variant_t value;
    if (gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::SourceRefs), &value) == S_OK) {
        value.ChangeType(VT_I4);
        return value.lVal & 1;
    }
    value.Clear();
    if (instance->ReadInstanceValue(_bstr_t(TaskValue::RefVersionType), &value) == S_OK) {
        value.ChangeType(VT_I4);
        return value.lVal == 0 ? 1 : 0;
    }
    return 0;
}
} // namespace

void ZemManager::mvGetFiles(IZemVault5 *vault, IZemTaskInstance *instance, SAFEARRAY *selection, FileList &files,
                            bool get)
{
    SelectionAccess items(selection);
    unsigned long taskType = 0;
    if (m_taskType == 0 && SUCCEEDED(mlGetTaskType(instance, &taskType)))
        m_taskType = taskType;
    for (long i = 0; i < items.count(); ++i) {
        const ZemCmdEntry &item = items[i];
        CString path = textOf(item.mbsPath);
        // No vault file or folder has a path longer than the vault's path calls take: the entry
        // is skipped with a line in the run's log, and a run that logged ends as failed.
        if ((item.mlKind == 1 || item.mlKind == 2) && path.GetLength() >= MAX_PATH) {
            mvLogTooLongPath(path);
            continue;
        }
        if (item.mlKind == 1) {
            // No application opens a file by an empty path or without an extension: the entry
            // is left out, and the run says so.
            if (path.IsEmpty()) {
                mvLogSkippedFile(E_ZEM_INVALID_NAME, L"A selected file has no path and was skipped.");
                continue;
            }
            if (gbHasNoExtension(path)) {
                CString text;
                text.Format(L"The file '%s' has no extension and was skipped.", path.GetString());
                mvLogSkippedFile(E_ZEM_INVALID_TYPE, text);
                continue;
            }
            auto record = std::make_shared<File>();
            record->path = path;
            record->fileId = static_cast<unsigned long>(item.mlObjectID);
            record->folderId = static_cast<unsigned long>(item.mlFolderID);
            record->version = static_cast<unsigned long>(item.mlVersion);
            record->configuration = textOf(item.mbsPath2);
            record->nativeCad = mbIsNativeCadFile(path);
            files.push_back(record);
        } else if (item.mlKind == 2) {
            ATL::CComPtr<IZemFolder> folder;
            HRESULT hr = gpRequired(vault)->LookUpFolderByPath(_bstr_t(path), &folder);
            gvCheckVaultCall(hr);
            if (hr == S_OK)
                mvAddFolderFiles(folder, files);
        }
    }
    if (!get)
        return;

    IZemVault5 *ownVault = mpRequireVault();
    ATL::CComPtr<IZemBatchGet> batch;
    gvCheckVaultCall(glOpenUtility(ownVault, ZemUtil_BatchGet, batch));
    // A selected file removed from the vault since the launch fails only itself.
    std::vector<size_t> removed;
    for (size_t i = 0; i < files.size(); ++i) {
        long version = static_cast<long>(files[i]->version);
        HRESULT hr = gpRequired(batch.p)->AddFileToGet(ownVault, static_cast<long>(files[i]->fileId),
                                                       static_cast<long>(files[i]->folderId),
                                                       _variant_t(version < 0 ? 0L : version));
        if (hr == E_ZEM_FILE_NOT_FOUND)
            removed.push_back(i);
        else
            gvCheckVaultCall(hr);
    }
    mvSkipMissingFiles(files, removed);
    gpRequired(batch.p)->PrepareGet(0, referenceOption(instance));

    ATL::CComObject<CZemManagerGetOpCallbackImpl> *callback = nullptr;
    gvCheckVaultCall(CZemManagerGetOpCallbackImpl::mlCreate(&callback));
    ATL::CComPtr<IZemGetOpCallback> callbackHolder(callback);
    callback->mvSetComputerName(goGetComputerName());
    callback->mvSetVault(goQueryOptional<IZemVault5>(ownVault));
    gvCheckVaultCall(batch->RunGet(0, callbackHolder));
    if (!callback->mvGetErrors().empty())
        _com_issue_error(callback->mvGetErrors().front().result);

    std::vector<File> listed;
    for (const FilePtr &record : files)
        listed.push_back(*record);
    // The listing looks files up by the launch's path: a file renamed or moved since is not
    // found there, and the macro could not open it by that path either.
    std::vector<size_t> notFound;
    gvCheckVaultCall(mlListFiles(listed, &notFound));
    for (size_t i = 0; i < files.size(); ++i)
        files[i]->listedVersion = listed[i].listedVersion;
    mvSkipMissingFiles(files, notFound);
}

// The files at the indexes (in order) leave the run, each named in its log. When none would be
// left, the get fails as a whole and the records stay.
void ZemManager::mvSkipMissingFiles(FileList &files, const std::vector<size_t> &indexes)
{
    if (!indexes.empty() && indexes.size() == files.size())
        _com_issue_error(E_ZEM_FILE_NOT_FOUND);
    for (size_t skipped = 0; skipped < indexes.size(); ++skipped) {
        auto file = files.begin() + static_cast<std::ptrdiff_t>(indexes[skipped] - skipped);
        CString text;
        text.Format(L"The file '%s' was not found in the vault and was skipped.", (*file)->path.GetString());
        mvLogSkippedFile(E_ZEM_FILE_NOT_FOUND, text);
        files.erase(file);
    }
}

// A selected file or an output left out of the run is named in the run's log, and the run ends as
// failed.
void ZemManager::mvLogSkippedFile(HRESULT hr, const CString &text)
{
    if (m_log)
        m_log->mvLogVaultError(hr, text);
    if (SUCCEEDED(m_skippedOutput))
        m_skippedOutput = hr;
}

void ZemManager::mvAddFolderFiles(IZemFolder *folder, FileList &files)
{
    long folderId = 0;
    gvCheckVaultCall(gpRequired(folder)->FolderId(&folderId));
    ATL::CComPtr<IZemPosition> position;
    gvCheckVaultCall(folder->FirstFilePosition(&position));
    while (hasMore(position)) {
        ATL::CComPtr<IZemFile> file;
        gvCheckVaultCall(folder->NextFile(position, &file));
        _bstr_t localPath;
        long fileId = 0, version = 0;
        gvCheckVaultCall(gpRequired(file.p)->LocalPathInFolder(folderId, localPath.GetAddress()));
        gvCheckVaultCall(file->FileId(&fileId));
        gvCheckVaultCall(file->CurrentVersion(&version));
        auto record = std::make_shared<File>();
        record->path = localPath.length() ? static_cast<const wchar_t *>(localPath) : L"";
        record->fileId = static_cast<unsigned long>(fileId);
        record->version = static_cast<unsigned long>(version);
        record->folderId = static_cast<unsigned long>(folderId);
        record->nativeCad = mbIsNativeCadFile(record->path);
        if (m_taskType != e_taskConvert || gbIsSupportedSourceFile(record->path, e_taskConvert))
            files.push_back(record);
    }
    ATL::CComPtr<IZemPosition> subPosition;
    gvCheckVaultCall(folder->FirstSubFolderPosition(&subPosition));
    while (hasMore(subPosition)) {
        ATL::CComPtr<IZemFolder> subFolder;
        gvCheckVaultCall(folder->NextSubFolder(subPosition, &subFolder));
        mvAddFolderFiles(subFolder, files);
    }
}

HRESULT ZemManager::mlListFiles(std::vector<File> &files, std::vector<size_t> *notFound)
{
    ATL::CComPtr<IZemBatchListing> listing;
    HRESULT hr = glOpenUtility(m_vault.p, ZemUtil_BatchListing, listing);
    if (FAILED(hr))
        return hr;
    for (size_t i = 0; i < files.size(); ++i) {
        hr = gpRequired(listing.p)->AddFileToList(_variant_t(static_cast<const wchar_t *>(files[i].path)), 0.0, 0, 0);
        if (hr == E_ZEM_FILE_NOT_FOUND && notFound) {
            notFound->push_back(i);
            continue;
        }
        if (FAILED(hr))
            return hr;
    }
    SafeArr<BatchListColumnRecord> columns;
    hr = gpRequired(listing.p)->CreateList(_bstr_t(L""), SafeArrOut<BatchListColumnRecord>(columns));
    if (FAILED(hr))
        return hr;
    SafeArr<BatchListRowRecord> rows;
    hr = listing->GetListRows(SafeArrOut<BatchListRowRecord>(rows));
    if (FAILED(hr))
        return hr;
    long count = rows.mpGetData() ? rows.mlGetCount() : 0;
    for (File &record : files) {
        for (long i = 0; i < count; ++i) {
            if (static_cast<unsigned long>(rows[i].mlFileID) == record.fileId) {
                record.listedVersion = rows[i].mlVersion;
                break;
            }
        }
    }
    return S_OK;
}
