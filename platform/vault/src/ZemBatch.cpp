/*
 * Implements the batch objects of the vault: queues that clients fill call by call and then have
 * carried out for many files at once. Adding calls validate their input and append to a member
 * list; a later commit, run or create call works through that list against the session's store.
 * Check-in and references demand a prepare step in between, tracked by mPrepared, and adding more
 * entries cancels it. Where files can fail separately, one failure is recorded in a result array
 * or told to a callback while the others go on. Lambdas given to the store read or change the
 * vault state; COM arrays are built outside them.
 */
#include "ZemBatch.h"
#include "ZemCardReader.h"
#include "ZemFile.h"
#include "ZemFolder.h"
#include "ZemTask.h"
#include <algorithm>

using namespace VaultRules;

namespace {

// The elements of an [in] array of VaultIdPairRecord.
HRESULT ReadIdPairs(SAFEARRAY **array, std::vector<VaultIdPairRecord> &out)
{
    // The record type and size are checked before the raw data is viewed as VaultIdPairRecord,
    // because the cast below has no check of its own.
    if (!array || !IsRecordArray(*array, __uuidof(VaultIdPairRecord), sizeof(VaultIdPairRecord)))
        return E_INVALIDARG;
    VaultIdPairRecord *records = nullptr;
    if (FAILED(SafeArrayAccessData(*array, reinterpret_cast<void **>(&records))))
        return E_INVALIDARG;
    // The pairs are copied out, so the array is locked only for this line and the caller's data is
    // not needed afterwards.
    out.assign(records, records + (*array)->rgsabound[0].cElements);
    SafeArrayUnaccessData(*array);
    return S_OK;
}

// The variant type a value must have before it is stored. Yes/no variables share VT_I4 with
// integers, and types not named here are kept as text.
VARTYPE TypeOfVariable(long type)
{
    switch (type) {
    case CardVar_Integer: case CardVar_YesNo: return VT_I4;
    case CardVar_Float: return VT_R8;
    case CardVar_Date: return VT_DATE;
    default: return VT_BSTR;
    }
}

} // namespace

// ---------------------------------------------------------------- card values

HRESULT CZemBatchValueUpdater::Queue(long kind, long id, long variable, const VARIANT &value, BSTR configuration,
                                     long flags)
{
    // The variable's type is looked up first because it decides the conversion below. An unknown
    // variable is refused here, at queue time, and never reaches the commit.
    VARTYPE type = VT_EMPTY;
    HRESULT hr = mSession->Store().Read([&](const VaultState &state) {
        auto it = state.variables.find(variable);
        if (it == state.variables.end())
            return VaultFail(E_ZEM_VARIABLE_NOT_FOUND, L"The vault has no variable " + std::to_wstring(variable) + L".");
        type = TypeOfVariable(it->second.type);
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    VARIANT converted;
    VariantInit(&converted);
    // An empty value skips the conversion and is passed on as empty. Others must convert: the text
    // "12" for an integer variable becomes the number 12, while "abc" is refused as a type
    // mismatch.
    if (V_VT(&value) != VT_EMPTY) {
        hr = VariantChangeType(&converted, const_cast<VARIANT *>(&value), 0, type);
        if (FAILED(hr))
            return VaultFail(DISP_E_TYPEMISMATCH, L"The value does not fit the variable's type.");
    }
    Item item{kind, id, variable, StoredValue(), TextOf(configuration), flags};
    // FromVariant fills the value inside the item, and the item joins the queue only if that
    // worked, so the queue holds no half-built entries.
    hr = StoredValue::FromVariant(converted, item.value);
    VariantClear(&converted);
    if (SUCCEEDED(hr))
        mItems.push_back(item);
    return hr;
}

STDMETHODIMP CZemBatchValueUpdater::SetFileValue(long lFileId, long lVariableId, VARIANT vValue, BSTR bsConfiguration,
                                                 long lFlags)
{
    return Call(L"SetFileValue", [&] {
        // Only the two lowest flag bits are accepted, so 0 to 3 pass and 4 is refused.
        // CommitValues gives the combination 3 its own meaning.
        if (lFileId <= 0 || (lFlags & ~3))
            return E_INVALIDARG;
        return Queue(ZemObj_File, lFileId, lVariableId, vValue, bsConfiguration, lFlags);
    });
}

STDMETHODIMP CZemBatchValueUpdater::SetFolderValue(long lFolderId, long lVariableId, VARIANT vValue, long lFlags)
{
    return Call(L"SetFolderValue", [&] {
        if (lFolderId <= 0)
            return E_INVALIDARG;
        // The configuration is passed as null because CommitValues writes folder values under the
        // fixed key "@", whatever the item carries.
        return Queue(ZemObj_Folder, lFolderId, lVariableId, vValue, nullptr, lFlags);
    });
}

// Values of files checked out by the user wait for the check-in; a variable that allows it is
// written straight into the latest version of a file nobody has checked out.
STDMETHODIMP CZemBatchValueUpdater::CommitValues(SAFEARRAY **ppsaErrors, long)
{
    return Call(L"CommitValues", [&] {
        HRESULT hr = ClearOut(ppsaErrors);
        std::vector<BatchErrorRecord> errors;
        // Change receives the state read-only and collects the wanted changes in a list. An item
        // that cannot be written adds a record to errors instead, and the lambda still returns
        // S_OK so that the other items are saved.
        if (SUCCEEDED(hr))
            hr = mSession->Store().Change([&](const VaultState &state, std::vector<VaultChange> &changes) {
                for (const Item &item : mItems) {
                    // Fills either the file id or the folder id of the error record and leaves the
                    // other 0, which tells the caller which kind of object failed.
                    auto fail = [&](HRESULT result) {
                        errors.push_back(BatchErrorRecord{item.kind == ZemObj_File ? item.id : 0,
                                                          item.kind == ZemObj_Folder ? item.id : 0, item.variable, result});
                    };
                    // Folder values need no check-out, only the folder's existence and write
                    // permission. They are keyed with version 0 and the configuration "@".
                    if (item.kind == ZemObj_Folder) {
                        if (!state.folders.count(item.id))
                            fail(E_ZEM_FOLDER_NOT_FOUND);
                        else if (IsDenied(state, item.id, mSession->UserId(), ZemPerm_Write))
                            fail(E_ZEM_PERMISSION_DENIED);
                        else
                            changes.push_back(VaultChange::Value(VaultValueKey{ZemObj_Folder, item.id, 0, L"@", item.variable}, item.value));
                        continue;
                    }
                    auto file = state.files.find(item.id);
                    if (file == state.files.end()) {
                        fail(E_ZEM_FILE_NOT_FOUND);
                        continue;
                    }
                    // Version 0 marks a value that waits for the check-in. It stays 0 when the
                    // session's user has the file checked out; otherwise the number of the latest
                    // version replaces it, say 4, provided the direct write is allowed.
                    long version = 0;
                    if (file->second.checkOutUser != mSession->UserId()) {
                        // Both conditions are needed: nobody has the file checked out, and the
                        // variable carries at least one of the two flags.
                        bool free = !file->second.checkOutUser
                            && (state.variables.at(item.variable).flags & (CardVarFlag_UpdateWithoutCheckOut | CardVarFlag_UpdateAllConfigurations));
                        if (!free) {
                            // The error tells the two cases apart: someone else holds the file, or
                            // nobody does and the variable does not allow a direct write.
                            fail(file->second.checkOutUser ? E_ZEM_LOCKED_BY_ANOTHER_USER : E_ZEM_FILE_NOT_LOCKED_BY_YOU);
                            continue;
                        }
                        version = file->second.LatestVersion();
                    }
                    std::vector<std::wstring> configurations;
                    // Flags 3 spread the value over every configuration of the latest version and
                    // "@". With configurations "Default" and "Large" one item becomes three
                    // changes; with other flags it is a single change under the item's own
                    // configuration.
                    if (item.flags == 3) {
                        configurations = file->second.versions.back().configurations;
                        configurations.push_back(L"@");
                    } else {
                        configurations.push_back(CardValues::ConfigurationKey(item.configuration));
                    }
                    for (const std::wstring &configuration : configurations)
                        changes.push_back(VaultChange::Value(VaultValueKey{ZemObj_File, item.id, version, configuration, item.variable}, item.value));
                }
                return S_OK;
            });
        if (SUCCEEDED(hr)) {
            // The queue is emptied once the changes are saved, including items that ended up in
            // errors; those must be queued again. If saving fails, the queue is kept and the
            // commit can be repeated.
            mItems.clear();
            hr = RecordsToArray(errors, ppsaErrors);
        }
        return hr;
    });
}

// ---------------------------------------------------------------- check-in

STDMETHODIMP CZemBatchCheckIn::SetCheckInComment(BSTR bsComment)
{
    return Call(L"SetCheckInComment", [&] {
        mComment = TextOf(bsComment);
        return S_OK;
    });
}

STDMETHODIMP CZemBatchCheckIn::AddFilesToCheckIn(IDispatch *, SAFEARRAY **ppsaFiles)
{
    return Call(L"AddFilesToCheckIn", [&] {
        std::vector<VaultIdPairRecord> files;
        HRESULT hr = ReadIdPairs(ppsaFiles, files);
        if (SUCCEEDED(hr)) {
            mFiles.insert(mFiles.end(), files.begin(), files.end());
            // New files make an earlier preparation stale, so PrepareCheckIn has to run again
            // before CommitCheckIn accepts the batch.
            mPrepared = false;
        }
        return hr;
    });
}

STDMETHODIMP CZemBatchCheckIn::PrepareCheckIn(long, long, long, long *plFileCount)
{
    return Call(L"PrepareCheckIn", [&] {
        if (plFileCount)
            *plFileCount = 0;
        // Counts the queued files that exist and are checked out by this user. Others are not
        // counted, but they stay queued and do not make the preparation fail; CommitCheckIn deals
        // with them one by one.
        long ready = 0;
        HRESULT hr = mSession->Store().Read([&](const VaultState &state) {
            for (const VaultIdPairRecord &f : mFiles) {
                auto file = state.files.find(f.mlFileID);
                if (file != state.files.end() && file->second.checkOutUser == mSession->UserId())
                    ++ready;
            }
            return S_OK;
        });
        if (SUCCEEDED(hr) && plFileCount)
            *plFileCount = ready;
        // Preparation depends only on the vault having been read, so a count of 0 still allows a
        // commit.
        mPrepared = SUCCEEDED(hr);
        return hr;
    });
}

// Checks one file in within the commit's transaction; released: no new version was needed.
HRESULT CZemBatchCheckIn::CheckInOne(VaultState &state, const VaultIdPairRecord &f, bool &released)
{
    auto file = state.files.find(f.mlFileID);
    if (file == state.files.end())
        return E_ZEM_FILE_NOT_FOUND;
    // The latest version number is noted before the check-in because the call may raise it. If it
    // was 4 and is still 4 after a success, the file was only released; if it is 5, a new version
    // was made.
    long latest = file->second.LatestVersion();
    HRESULT hr = CheckInVaultFile(*mSession, state, file->second, mComment);
    released = SUCCEEDED(hr) && file->second.LatestVersion() == latest;
    return hr;
}

// The callback is asked before the transaction and told after it: a client that writes to the
// vault from it would otherwise be lost to the batch's save, and one that waits holds every
// process's lock meanwhile.
STDMETHODIMP CZemBatchCheckIn::CommitCheckIn(long, IZemUnlockOpCallback *poCallback)
{
    return Call(L"CommitCheckIn", [&] {
        if (!mPrepared)
            return VaultFail(E_UNEXPECTED, L"The check-in was not prepared.");
        if (poCallback)
            poCallback->UnlockOpNotifyA(static_cast<long>(mFiles.size()));
        // The local copies of the files that need no new version: the callback decides on them.
        std::vector<std::wstring> unchanged(mFiles.size());
        // Without a callback there is nobody to ask, so the comparison is skipped and all entries
        // of unchanged stay empty. With one, only files checked out by this user are compared with
        // the archived copy of their latest version.
        HRESULT hr = !poCallback ? S_OK : mSession->Store().Read([&](const VaultState &state) {
            for (size_t i = 0; i < mFiles.size(); ++i) {
                auto file = state.files.find(mFiles[i].mlFileID);
                if (file == state.files.end() || file->second.checkOutUser != mSession->UserId())
                    continue;
                std::wstring local = FileLocalPath(mSession->Store(), state, file->second);
                if (SameContents(local, mSession->Store().ArchivePath(file->first, file->second.LatestVersion())))
                    unchanged[i] = local;
            }
            return S_OK;
        });
        if (FAILED(hr))
            return hr;
        struct Outcome
        {
            // S_FALSE means the file is not to be touched, S_OK before the transaction means it is
            // to be checked in, and after the transaction the field holds the file's own result.
            HRESULT hr = S_FALSE;  // S_FALSE: left as it is
            bool released = false;
        };
        std::vector<Outcome> outcomes(mFiles.size());
        for (size_t i = 0; i < mFiles.size(); ++i) {
            long answer = 0;
            // A non-empty path also proves that poCallback is not null, since the paths are filled
            // in only when there is a callback. That is why the pointer is used here without a
            // check.
            if (!unchanged[i].empty()) {
                BSTR path = SysAllocString(unchanged[i].c_str());
                poCallback->UnlockOpMessage(3, mFiles[i].mlFileID, mFiles[i].mlFolderID, path, S_OK, &answer);
                SysFreeString(path);
            }
            // Only an answer of -1 leaves the file checked out. The answer starts at 0, so a
            // callback that does not set it, or a file that raised no question, goes on to the
            // check-in.
            if (answer != -1)
                outcomes[i].hr = S_OK;
        }
        // One transaction for all files: each file answers for itself, the state is written once.
        HRESULT saved = mSession->Store().Write([&](VaultState &state) {
            // CheckInOne's result replaces the S_OK marker. The lambda returns S_OK even if single
            // files failed, so that the check-ins that worked are still saved.
            for (size_t i = 0; i < mFiles.size(); ++i)
                if (outcomes[i].hr == S_OK)
                    outcomes[i].hr = CheckInOne(state, mFiles[i], outcomes[i].released);
            return S_OK;
        });
        HRESULT first = S_OK;
        for (size_t i = 0; i < mFiles.size(); ++i) {
            const VaultIdPairRecord &f = mFiles[i];
            // If the save itself failed, files that had seemed to succeed get the save's error. A
            // file with an error of its own keeps it, and one left alone keeps S_FALSE, which
            // triggers neither of the notifications below.
            HRESULT result = FAILED(saved) && outcomes[i].hr == S_OK ? saved : outcomes[i].hr;
            if (FAILED(result) && poCallback) {
                long answer = 0;
                poCallback->UnlockOpMessage(1, f.mlFileID, f.mlFolderID, nullptr, result, &answer);
                poCallback->UnlockOpNotifyD(f.mlFileID);
            } else if (poCallback && result == S_OK) {
                // A file released without a new version is reported through UnlockOpNotifyC, one
                // that got a new version through UnlockOpNotifyB.
                outcomes[i].released ? poCallback->UnlockOpNotifyC(f.mlFileID) : poCallback->UnlockOpNotifyB(f.mlFileID);
            }
            // The first error in queue order becomes the return value, although other files of the
            // batch may have been checked in.
            if (FAILED(result) && SUCCEEDED(first))
                first = result;
        }
        // After a failed save the queue and its preparation survive, so CommitCheckIn can be
        // called again as it is. After a successful one both are reset, even for files that failed
        // on their own; those must be added again.
        if (FAILED(saved))
            return saved;
        mFiles.clear();
        mPrepared = false;
        return first;
    });
}

// ---------------------------------------------------------------- references

STDMETHODIMP CZemBatchReferenceAdder::AddReferencesToFile(long lFileId, SAFEARRAY **ppsaReferenced)
{
    return Call(L"AddReferencesToFile", [&] {
        std::vector<VaultIdPairRecord> referenced;
        HRESULT hr = ReadIdPairs(ppsaReferenced, referenced);
        // All pairs are checked before one is queued: a single unknown file, or the file naming
        // itself, rejects the whole array and leaves the queue as it was. Only the file ids of the
        // pairs are used.
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                if (!state.files.count(lFileId))
                    return E_ZEM_FILE_NOT_FOUND;
                for (const VaultIdPairRecord &r : referenced) {
                    if (!state.files.count(r.mlFileID))
                        return E_ZEM_FILE_NOT_FOUND;
                    if (r.mlFileID == lFileId)
                        return E_ZEM_CIRCULAR_XREF;
                }
                return S_OK;
            });
        if (SUCCEEDED(hr)) {
            for (const VaultIdPairRecord &r : referenced)
                mReferences.emplace_back(lFileId, r.mlFileID);
            // References added later have not been through the check-out test of
            // PrepareReferences, so it must run again.
            mPrepared = false;
        }
        return hr;
    });
}

STDMETHODIMP CZemBatchReferenceAdder::PrepareReferences(long, VARIANT_BOOL *pbHasWork)
{
    return Call(L"PrepareReferences", [&] {
        HRESULT hr = ClearOut(pbHasWork);
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                // The first file that is missing or not checked out by this user fails the whole
                // preparation. A file with several queued references is simply tested once for
                // each of them.
                for (const auto &[file, referenced] : mReferences) {
                    auto it = state.files.find(file);
                    if (it == state.files.end())
                        return E_ZEM_FILE_NOT_FOUND;
                    if (it->second.checkOutUser != mSession->UserId())
                        return VaultFail(E_ZEM_FILE_NOT_LOCKED_BY_YOU, L"The file '" + it->second.name
                                                                           + L"' must be checked out by you to get references.");
                }
                return S_OK;
            });
        if (SUCCEEDED(hr)) {
            // An empty queue counts as prepared but reports no work, and CommitReferences then
            // answers S_FALSE when given that flag.
            mPrepared = true;
            *pbHasWork = mReferences.empty() ? VARIANT_FALSE : VARIANT_TRUE;
        }
        return hr;
    });
}

STDMETHODIMP CZemBatchReferenceAdder::CommitReferences(VARIANT_BOOL *pbHasWork)
{
    return Call(L"CommitReferences", [&] {
        // The flag is input as well as output here: the caller hands back what PrepareReferences
        // reported. It must therefore be read before it is changed.
        if (!pbHasWork)
            return E_POINTER;
        if (!mPrepared)
            return VaultFail(E_UNEXPECTED, L"The references were not prepared.");
        if (!*pbHasWork)
            return S_FALSE;
        HRESULT hr = mSession->Store().Write([&](VaultState &state) {
            for (const auto &[file, referenced] : mReferences) {
                auto it = state.files.find(file);
                if (it == state.files.end())
                    return E_ZEM_FILE_NOT_FOUND;
                // References are added in place to the newest version of the file; no new version
                // is made for them.
                auto &refs = it->second.versions.back().references;
                // Version 0 in a reference means no fixed version. PrepareGet and Build both
                // resolve it to the referenced file's latest version at the time they run.
                std::pair<long, long> ref(referenced, 0);
                // File and version are compared together. An existing (12, 0) makes a second one
                // unnecessary, but (12, 3) is a different entry and (12, 0) is added beside it.
                if (std::find(refs.begin(), refs.end(), ref) == refs.end())
                    refs.push_back(ref);
            }
            return S_OK;
        });
        if (SUCCEEDED(hr)) {
            // The queue is emptied and the caller's flag cleared only after the save, so a failed
            // commit keeps its work.
            mReferences.clear();
            *pbHasWork = VARIANT_FALSE;
        }
        return hr;
    });
}

// ---------------------------------------------------------------- get

STDMETHODIMP CZemBatchGet::AddFileToGet(IDispatch *, long lFileId, long lFolderId, VARIANT vVersion)
{
    return Call(L"AddFileToGet", [&] {
        long version = 0;
        if (FAILED(VersionOf(vVersion, version)))
            return E_INVALIDARG;
        // Only the file's existence is tested here. Whether the requested version exists is not
        // looked at until the file is fetched.
        HRESULT hr = mSession->Store().Read([&](const VaultState &state) {
            auto it = state.files.find(lFileId);
            return it == state.files.end() ? E_ZEM_FILE_NOT_FOUND : S_OK;
        });
        if (SUCCEEDED(hr))
            mItems.push_back(Item{lFileId, lFolderId, version});
        return hr;
    });
}

STDMETHODIMP CZemBatchGet::PrepareGet(long, long lOptions)
{
    return Call(L"PrepareGet", [&] {
        // References are followed only if the lowest option bit is set. Without it the queue stays
        // exactly as AddFileToGet built it.
        if (!(lOptions & 1))
            return S_OK;
        return mSession->Store().Read([&](const VaultState &state) {
            // The loop goes by index and reads the size anew each time because items are appended
            // to the same vector while it runs. This follows chains: if A references B and B
            // references C, the queue grows from A to A, B and then A, B, C.
            for (size_t i = 0; i < mItems.size(); ++i) {
                auto file = state.files.find(mItems[i].file);
                if (file == state.files.end())
                    continue;
                for (const VaultVersion &v : file->second.versions) {
                    // Version 0 in a queued item stands for the latest version. References are
                    // taken from the matching version alone, as other versions may reference other
                    // files.
                    if (v.version != (mItems[i].version ? mItems[i].version : file->second.LatestVersion()))
                        continue;
                    for (const auto &[ref, refVersion] : v.references) {
                        // The test goes by file id alone. It ends the loop when references form a
                        // circle, and it means that a version the client queued itself wins over
                        // the one recorded in a reference.
                        bool queued = std::any_of(mItems.begin(), mItems.end(), [&](const Item &q) { return q.file == ref; });
                        auto target = state.files.find(ref);
                        if (!queued && target != state.files.end())
                            mItems.push_back(Item{ref, target->second.folderId, refVersion});
                    }
                }
            }
            return S_OK;
        });
    });
}

STDMETHODIMP CZemBatchGet::RunGet(long, IZemGetOpCallback *poCallback)
{
    return Call(L"RunGet", [&] {
        if (poCallback)
            poCallback->GetOpNotifyA(static_cast<long>(mItems.size()));
        // Holds the first error met when there is no callback to take it. A failing file does not
        // stop the ones after it.
        HRESULT first = S_OK;
        for (const Item &item : mItems) {
            std::wstring path;
            // The path is read in a short access of its own, so that the callback's questions
            // below are asked while no store operation of this method is running.
            mSession->Store().Read([&](const VaultState &state) {
                auto file = state.files.find(item.file);
                if (file != state.files.end())
                    path = FileLocalPath(mSession->Store(), state, file->second);
                return S_OK;
            });
            BSTR text = SysAllocString(path.c_str());
            // Without a callback both answers stay true: each file is fetched and an existing
            // local copy does not hold it back.
            VARIANT_BOOL get = VARIANT_TRUE, overwrite = VARIANT_TRUE;
            if (poCallback) {
                poCallback->GetOpQueryFlag(item.file, item.folder, text, &get);
                // The overwrite question is put only if the client wants the file and a local copy
                // is already there.
                if (get && LocalFileExists(path))
                    poCallback->GetOpQueryFile(item.file, text, &overwrite);
            }
            if (!get || !overwrite) {
                if (poCallback)
                    poCallback->GetOpNotifyC(item.file);
                SysFreeString(text);
                continue;
            }
            // Two attempts at most. The second takes place only if the callback asks for a retry
            // after the first error; a retry requested after the second has no effect.
            for (int attempt = 0; attempt < 2; ++attempt) {
                // Each file gets a store operation of its own, unlike the check-in. The file is
                // looked up again because the vault may have changed while the client was being
                // asked.
                HRESULT hr = mSession->Store().Write([&](VaultState &state) {
                    auto file = state.files.find(item.file);
                    if (file == state.files.end())
                        return E_ZEM_FILE_NOT_FOUND;
                    return FetchVaultFile(*mSession, state, file->second, item.version, path);
                });
                if (SUCCEEDED(hr)) {
                    if (poCallback)
                        poCallback->GetOpNotifyB(item.file);
                    break;
                }
                VARIANT_BOOL retry = VARIANT_FALSE;
                if (poCallback) {
                    std::wstring name, description;
                    DescribeVaultError(hr, name, description);
                    BSTR text2 = SysAllocString(description.c_str());
                    // With a callback the error is reported here and does not reach the return
                    // value, so RunGet can return S_OK although files failed. Only the callback
                    // can tell.
                    poCallback->GetOpReportError(item.file, text, hr, text2, &retry);
                    SysFreeString(text2);
                } else if (SUCCEEDED(first)) {
                    first = hr;
                }
                if (!retry)
                    break;
            }
            SysFreeString(text);
        }
        // The queue is emptied whatever the outcome, so files that failed or were declined must be
        // added again for another run.
        mItems.clear();
        return first;
    });
}

// ---------------------------------------------------------------- listing

void CZemBatchListing::FinalRelease()
{
    // The object owns the row array made by Build, and callers only receive copies, so it is
    // destroyed here with the object.
    if (mRows)
        SafeArrayDestroy(mRows);
}

HRESULT CZemBatchListing::AddPath(const VARIANT &path, const std::wstring &configuration)
{
    if (V_VT(&path) != VT_BSTR)
        return E_INVALIDARG;
    long fileId = 0;
    // The path is turned into a file id at once and only the id is kept. A file that leaves the
    // vault before the list is created is passed over by Build.
    HRESULT hr = mSession->Store().Read([&](const VaultState &state) {
        fileId = FileByPath(mSession->Store(), state, TextOf(V_BSTR(&path)), nullptr);
        return fileId ? S_OK : VaultFail(E_ZEM_FILE_NOT_FOUND, L"'" + TextOf(V_BSTR(&path)) + L"' is no vault file.");
    });
    if (SUCCEEDED(hr))
        mFiles.emplace_back(fileId, configuration);
    return hr;
}

STDMETHODIMP CZemBatchListing::AddFileToList(VARIANT vPath, DATE, long, long)
{
    return Call(L"AddFileToList", [&] { return AddPath(vPath, std::wstring()); });
}

STDMETHODIMP CZemBatchListing::AddFileToListEx(VARIANT vPath, DATE, long, BSTR bsConfiguration, long)
{
    return Call(L"AddFileToListEx", [&] { return AddPath(vPath, TextOf(bsConfiguration)); });
}

STDMETHODIMP CZemBatchListing::AddFolderToList(VARIANT vFolder, long lDepth, long)
{
    return Call(L"AddFolderToList", [&] {
        return mSession->Store().Read([&](const VaultState &state) {
            long folder = 0;
            // Text is taken as a folder path, even if it consists of digits. Other variant types
            // must convert to a number, which is used as the folder id.
            if (V_VT(&vFolder) == VT_BSTR) {
                folder = FolderByPath(mSession->Store(), state, TextOf(V_BSTR(&vFolder)));
            } else {
                VARIANT id;
                VariantInit(&id);
                if (FAILED(VariantChangeType(&id, &vFolder, 0, VT_I4)))
                    return E_INVALIDARG;
                folder = V_I4(&id);
            }
            if (!state.folders.count(folder))
                return E_ZEM_FOLDER_NOT_FOUND;
            // Folders still to be visited, each with its distance from the start folder. This list
            // takes the place of recursion.
            std::vector<std::pair<long, long>> pending{{folder, 0}};
            while (!pending.empty()) {
                // The pair is copied out before pop_back removes it, and the copy is needed for
                // both loops below.
                auto [current, depth] = pending.back();
                pending.pop_back();
                for (const auto &[id, f] : state.files)
                    if (f.folderId == current)
                        mFiles.emplace_back(id, std::wstring());
                // A negative depth goes through the whole tree. Depth 0 lists only the files of
                // the folder itself, and depth 1 adds those of its direct subfolders, whose own
                // subfolders are then not queued.
                if (lDepth < 0 || depth < lDepth)
                    for (const auto &[id, f] : state.folders)
                        if (f.parentId == current)
                            pending.emplace_back(id, depth + 1);
            }
            return S_OK;
        });
    });
}

STDMETHODIMP CZemBatchListing::CreateList(BSTR bsColumns, SAFEARRAY **ppsaColumns)
{
    return Call(L"CreateList", [&] {
        HRESULT hr = ClearOut(ppsaColumns);
        // The value 8 contains none of the bits 2, 4 and 16 that Build tests, so this variant
        // lists just the added files in their latest versions.
        return FAILED(hr) ? hr : Build(bsColumns, 8, ppsaColumns);
    });
}

STDMETHODIMP CZemBatchListing::CreateListEx(BSTR bsColumns, long lVersionFlags, SAFEARRAY **ppsaColumns, long)
{
    return Call(L"CreateListEx", [&] {
        HRESULT hr = ClearOut(ppsaColumns);
        return FAILED(hr) ? hr : Build(bsColumns, lVersionFlags, ppsaColumns);
    });
}

// Rows: every listed file, then (flag 2) the files each one references and (flag 4) the
// drawings that reference it, with the listed file as parent.
HRESULT CZemBatchListing::Build(BSTR columns, long versionFlags, SAFEARRAY **columnsOut)
{
    static const struct { const wchar_t *name; long type; } Known[] = {
        {L"ZemCol_Name", ZemCol_Name}, {L"ZemCol_Path", ZemCol_Path}, {L"ZemCol_Version", ZemCol_Version},
        {L"ZemCol_Configuration", ZemCol_Configuration}, {L"ZemCol_ParentFileID", ZemCol_ParentFileID},
        {L"ZemCol_ParentFileConfiguration", ZemCol_ParentFileConfiguration},
        {L"ZemCol_ZemListRetFileFlag", ZemCol_ZemListRetFileFlag}, {L"ZemCol_AttachedVersion", ZemCol_AttachedVersion},
    };
    std::vector<std::pair<std::wstring, long>> wanted;
    std::wstring columnList = TextOf(columns);
    // Splits the column list at line feeds and skips empty lines. "ZemCol_Name", an empty line and
    // "#ZemCol_Path" give two columns, in that order.
    for (size_t pos = 0; pos < columnList.size();) {
        size_t end = columnList.find(L'\n', pos);
        std::wstring name = columnList.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos);
        pos = end == std::wstring::npos ? columnList.size() : end + 1;
        if (name.empty())
            continue;
        // A leading "#" is dropped before the lookup, so the column record carries the name
        // without it.
        if (name[0] == L'#')
            name.erase(0, 1);
        auto known = std::find_if(std::begin(Known), std::end(Known), [&](const auto &k) { return name == k.name; });
        // An unknown column ends the call before the vault is read, and rows from an earlier list
        // stay available.
        if (known == std::end(Known))
            return VaultFail(E_INVALIDARG, L"The listing has no column '" + name + L"'.");
        wanted.emplace_back(name, known->type);
    }
    // Rows are collected as plain values while the state is readable. The COM arrays are built
    // from them afterwards, outside the store access.
    struct Row { long file, folder, parent, version, latest, flags; std::wstring name, path, configuration, parentConfiguration; };
    std::vector<Row> rows;
    HRESULT hr = mSession->Store().Read([&](const VaultState &state) {
        auto makeRow = [&](long fileId, long version, long parent, const std::wstring &configuration,
                           const std::wstring &parentConfiguration) {
            // at() throws for an unknown id, so callers make sure first that the file exists.
            const VaultFile &f = state.files.at(fileId);
            // A name without a dot gives an empty extension, because substr then starts at the end
            // of the name.
            std::wstring extension = f.name.substr(f.name.find_last_of(L'.') == std::wstring::npos ? f.name.size() : f.name.find_last_of(L'.'));
            bool drawing = CompareStringOrdinal(extension.c_str(), -1, L".kdxdrw", -1, TRUE) == CSTR_EQUAL;
            rows.push_back(Row{fileId, f.folderId, parent, version ? version : f.LatestVersion(), f.LatestVersion(),
                               drawing ? 1 : 0, f.name, FileLocalPath(mSession->Store(), state, f), configuration,
                               parentConfiguration});
        };
        for (const auto &[fileId, configuration] : mFiles) {
            auto file = state.files.find(fileId);
            if (file == state.files.end())
                continue;
            // The listed file's own row has parent 0 and, through version 0, the number of its
            // latest version.
            makeRow(fileId, 0, 0, configuration, std::wstring());
            // Bit 16 decides which version a referenced file shows. For a reference to version 3
            // of a file whose latest is 5, flags 18 give 3 and flags 2 give 5; a recorded version
            // 0 gives 5 in both cases. References to files no longer in the vault get no row.
            if (versionFlags & 2)
                for (const auto &[ref, refVersion] : file->second.versions.back().references)
                    if (state.files.count(ref))
                        makeRow(ref, versionFlags & 16 ? refVersion : 0, fileId, std::wstring(), configuration);
            // References are stored only with the referencing file, so the reverse direction takes
            // a pass over all files for each listed one, looking at their newest versions.
            if (versionFlags & 4)
                for (const auto &[id, other] : state.files) {
                    const auto &refs = other.versions.back().references;
                    bool uses = std::any_of(refs.begin(), refs.end(), [&](const auto &r) { return r.first == fileId; });
                    std::wstring lower = other.name;
                    // 7 is the length of ".kdxdrw". The size must exceed it, which keeps the
                    // pointer arithmetic inside the string and demands at least one character
                    // before the extension. Case is ignored.
                    if (uses && lower.size() > 7
                        && CompareStringOrdinal(lower.c_str() + lower.size() - 7, -1, L".kdxdrw", -1, TRUE) == CSTR_EQUAL)
                        makeRow(id, 0, fileId, std::wstring(), configuration);
                }
        }
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    std::vector<BatchListColumnRecord> columnRecords;
    for (size_t i = 0; i < wanted.size(); ++i)
        columnRecords.push_back(BatchListColumnRecord{SysAllocString(wanted[i].first.c_str()), static_cast<long>(i),
                                                      wanted[i].second, 0, 100, 0});
    hr = RecordsToArray(columnRecords, columnsOut);
    if (FAILED(hr)) {
        // The names belong to the array only once it has been built; after a failure they are
        // still owned here and must be freed.
        for (BatchListColumnRecord &c : columnRecords)
            SysFreeString(c.mbsName);
        return hr;
    }
    SAFEARRAY *rowArray = nullptr;
    hr = MakeRecordArray(__uuidof(BatchListRowRecord), static_cast<ULONG>(rows.size()), &rowArray);
    BatchListRowRecord *data = nullptr;
    if (SUCCEEDED(hr) && !rows.empty() && SUCCEEDED(SafeArrayAccessData(rowArray, reinterpret_cast<void **>(&data)))) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row &r = rows[i];
            BatchListRowRecord &out = data[i];
            out.mlFileID = r.file;
            out.mlFolderID = r.folder;
            out.mlParentFileID = r.parent;
            out.mlVersion = r.version;
            out.mlLatestVersion = r.latest;
            out.mlFlags = r.flags;
            out.mbsName = SysAllocString(r.name.c_str());
            out.mbsPath = SysAllocString(r.path.c_str());
            out.mbsConfiguration = SysAllocString(r.configuration.c_str());
            out.mbsParentConfiguration = SysAllocString(r.parentConfiguration.c_str());
            // The texts follow the order of wanted, so value number i belongs to column record
            // number i.
            std::vector<std::wstring> texts;
            for (const auto &[name, type] : wanted) {
                switch (type) {
                case ZemCol_Name: texts.push_back(r.name); break;
                case ZemCol_Path: texts.push_back(r.path); break;
                case ZemCol_Configuration: texts.push_back(r.configuration); break;
                case ZemCol_ParentFileID: texts.push_back(std::to_wstring(r.parent)); break;
                case ZemCol_ParentFileConfiguration: texts.push_back(r.parentConfiguration); break;
                case ZemCol_ZemListRetFileFlag: texts.push_back(std::to_wstring(r.flags)); break;
                // ZemCol_Version and ZemCol_AttachedVersion both end here and show the row's
                // version, which for a referenced file depends on bit 16 as described above.
                default: texts.push_back(std::to_wstring(r.version)); break;
                }
            }
            SAFEARRAY *values = nullptr;
            if (SUCCEEDED(MakeTextArray(texts, &values))) {
                // From here on the variant owns the text array, which is released together with
                // the row's record.
                V_VT(&out.mvColumnValues) = VT_ARRAY | VT_BSTR;
                V_ARRAY(&out.mvColumnValues) = values;
            }
        }
        SafeArrayUnaccessData(rowArray);
    }
    // The column array was already handed to the caller's pointer, so it is taken back and the
    // pointer reset; a failed call leaves no half result.
    if (FAILED(hr)) {
        SafeArrayDestroy(*columnsOut);
        *columnsOut = nullptr;
        return hr;
    }
    // The old rows are given up only when the new ones exist, so a failed call leaves the previous
    // list readable through GetListRows.
    if (mRows)
        SafeArrayDestroy(mRows);
    mRows = rowArray;
    return S_OK;
}

STDMETHODIMP CZemBatchListing::ListedFileCount(long *plCount)
{
    // Counts the entries added, not the rows: rows for references are not included, and a file
    // added twice counts twice.
    return Answer(L"ListedFileCount", plCount, static_cast<long>(mFiles.size()));
}

STDMETHODIMP CZemBatchListing::GetListRows(SAFEARRAY **ppsaRows)
{
    return Call(L"GetListRows", [&] {
        HRESULT hr = ClearOut(ppsaRows);
        if (SUCCEEDED(hr) && !mRows)
            hr = VaultFail(E_UNEXPECTED, L"The list was not created.");
        // The caller gets a copy that it must destroy itself. The original stays with the object,
        // so the rows can be fetched repeatedly.
        return FAILED(hr) ? hr : SafeArrayCopy(mRows, ppsaRows);
    });
}

STDMETHODIMP CZemBatchListing::ClearList()
{
    return Call(L"ClearList", [&] {
        // Both the added files and the finished rows go. Creating a list does not clear the files,
        // so the same set can be listed again with other columns until this is called.
        mFiles.clear();
        if (mRows)
            SafeArrayDestroy(mRows);
        mRows = nullptr;
        return S_OK;
    });
}

// ---------------------------------------------------------------- add

STDMETHODIMP CZemBatchAdd::QueueLocalFile(BSTR bsLocalPath, BSTR bsFolderPath, long, BSTR bsNewName, long)
{
    return Call(L"QueueLocalFile", [&] {
        std::wstring path = TextOf(bsLocalPath), folder = TextOf(bsFolderPath);
        if (path.empty() || folder.empty())
            return E_INVALIDARG;
        // The local file and its target folder are checked when queued, so simple mistakes show up
        // at the call that made them and not in the commit.
        if (!LocalFileExists(path))
            return VaultFail(E_ZEM_LOCAL_FILE_NOT_FOUND, L"The local file '" + path + L"' does not exist.");
        std::vector<std::wstring> steps;
        if (DiskStepsBelowRoot(mSession->Store(), folder, steps) != PathPlace::Below)
            return VaultFail(E_ZEM_FOLDER_NOT_FOUND, L"'" + folder + L"' is not below the vault's root folder.");
        std::wstring relative;
        // Rebuilds the folder's path relative to the vault root with a backslash before each step:
        // "Parts" and "Bolts" become "\Parts\Bolts". CommitAdd starts from the root folder with
        // it.
        for (const std::wstring &step : steps)
            relative += L"\\" + step;
        mItems.push_back(Item{path, folder, relative, TextOf(bsNewName)});
        return S_OK;
    });
}

STDMETHODIMP CZemBatchAdd::CommitAdd(long, SAFEARRAY **ppsaResults, long, long, long *plCount)
{
    return Call(L"CommitAdd", [&] {
        HRESULT hr = ClearOut(ppsaResults);
        if (FAILED(hr))
            return hr;
        // One transaction for the whole queue: each file has its own result, and the state is
        // written once.
        std::vector<BatchAddResultRecord> results(mItems.size());
        std::vector<std::wstring> localFiles;
        for (const Item &item : mItems)
            localFiles.push_back(item.path);
        hr = mSession->Store().Write([&](VaultState &state) {
            for (size_t i = 0; i < mItems.size(); ++i) {
                const Item &item = mItems[i];
                BatchAddResultRecord &result = results[i];
                // Position i links the result to its queue entry. The ids and version stay 0
                // unless the file was added, so mhResult decides whether they mean anything.
                result = {static_cast<long>(i), 0, 0, S_OK, nullptr, 0, 0};
                long fileId = 0, folderId = 0;
                // The target folder chain is made first, starting at the root, and yields the
                // folder id that the file is then added to. If this fails, the file is not tried.
                result.mhResult = CreateFolders(*mSession, state, state.RootFolderId(), item.relative, folderId);
                if (SUCCEEDED(result.mhResult))
                    result.mhResult = AddFileToFolder(*mSession, state, folderId, item.path, item.name, fileId);
                if (SUCCEEDED(result.mhResult)) {
                    result.mlFileID = fileId;
                    result.mlFolderID = folderId;
                    result.mlVersion = 1;
                }
            }
            return S_OK;
        }, localFiles);
        if (FAILED(hr))
            return hr;
        ClearVaultError();
        for (size_t i = 0; i < mItems.size(); ++i) {
            const Item &item = mItems[i];
            std::wstring name = item.name;
            // Without a new name the file keeps its local one: the part after the last slash or
            // backslash. If there is none, find_last_of gives npos, adding 1 wraps to 0 and the
            // whole path is used.
            if (name.empty())
                name = item.path.substr(item.path.find_last_of(L"\\/") + 1);
            std::wstring target = item.folder;
            // Trailing backslashes are removed so that the joined path has exactly one before the
            // name. The path is filled in for failed files too, so the caller can tell which one
            // it was.
            while (!target.empty() && target.back() == L'\\')
                target.pop_back();
            results[i].mbsPath = SysAllocString((target + L"\\" + name).c_str());
        }
        // The files are in the vault by now, so the queue is emptied before the result array is
        // built. Should that fail, a repeated call does not add them a second time.
        mItems.clear();
        if (plCount)
            *plCount = static_cast<long>(results.size());
        hr = RecordsToArray(results, ppsaResults);
        // If no array was made, the path strings still belong to the records here and are freed
        // one by one.
        if (FAILED(hr))
            for (BatchAddResultRecord &r : results)
                SysFreeString(r.mbsPath);
        return hr;
    });
}
