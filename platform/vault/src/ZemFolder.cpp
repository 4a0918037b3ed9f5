/*
 * Implements a vault folder as a COM object that holds just a session and a folder id, looking the
 * folder's record up again in the shared VaultState on each call. Queries run in a lambda given to
 * the store's Read, changes in one given to Write or WriteMovingLocal, and those lambdas call
 * Check to learn whether the record still exists. Objects handed back to the caller are made after
 * that lambda has returned, from the id it left behind. Changes to the disk go through the store's
 * DiskWork, which is told of a file or folder before it is created and puts removals off until the
 * state is saved. Adding a file and creating a path of folders are free functions working on a
 * state passed in, so they can run as one step of a larger write.
 */
#include "ZemFolder.h"
#include "ZemFile.h"
#include "ZemPosition.h"
#include "DiskIdentity.h"

using namespace VaultRules;

// The id is stored without being looked up, so an object can exist for a folder that is already
// gone; its methods then fail in Check.
HRESULT CZemFolder::Make(const std::shared_ptr<VaultSession> &session, long folderId, IZemFolder **out)
{
    return MakeZemObject<CZemFolder>(session, out, [&](CZemFolder &f) {
        f.mId = folderId;
        return S_OK;
    });
}

// Must succeed before any state.folders.at(mId), which throws when the id is absent.
HRESULT CZemFolder::Check(const VaultState &state) const
{
    return state.folders.count(mId) ? S_OK : VaultFail(E_ZEM_FOLDER_NOT_FOUND, L"The folder no longer exists.");
}

// Runs in three stages: refusals that change nothing, then the local copy and the archive file of
// version 1, and last the record. The record enters state.files only when the disk work has
// succeeded, so a failed add leaves no file naming an archive that was not written. fileId is set
// on success only.
HRESULT AddFileToFolder(VaultSession &session, VaultState &state, long folderId, const std::wstring &localPath,
                        const std::wstring &newName, long &fileId)
{
    if (!state.folders.count(folderId))
        return E_ZEM_FOLDER_NOT_FOUND;
    std::wstring name = newName.empty() ? DiskName(localPath) : newName;
    HRESULT hr = CheckItemName(session.Store(), state, folderId, name, L"file");
    if (FAILED(hr))
        return hr;
    if (!LocalFileExists(localPath))
        return VaultFail(E_ZEM_LOCAL_FILE_NOT_FOUND, L"The local file '" + localPath + L"' does not exist.");
    if (IsDenied(state, folderId, session.UserId(), ZemPerm_Write))
        return E_ZEM_PERMISSION_DENIED;
    // Files and subfolders share one set of names, since both become entries of the same directory
    // on disk.
    if (FileInFolder(state, folderId, name) || ChildFolder(state, folderId, name))
        return VaultFail(E_ZEM_NAME_ALREADY_EXISTS, L"The folder already holds an item named '" + name + L"'.");
    VaultFile file;
    file.id = state.NewId();
    // An id whose archive file a dead add left, held by another program, is passed by.
    for (int passed = 0; passed < 16 && session.Store().ArchiveNameHeld(session.Store().ArchivePath(file.id, 1)); ++passed)
        file.id = state.NewId();
    file.folderId = folderId;
    file.name = name;
    // A new file starts checked out to the person adding it, in this folder and on this computer.
    // That is why its local copy is made writable below, and localVersion 1 matches the single
    // version pushed onto the record.
    file.checkOutUser = session.UserId();
    file.checkOutFolder = folderId;
    file.checkOutComputer = session.Computer();
    file.localVersion = 1;
    // Takes the initial state of the first workflow in the container's order; with no workflow,
    // stateId keeps its default.
    for (const auto &[id, w] : state.workflows) {
        file.stateId = w.initialState;
        break;
    }
    VaultVersion first;
    first.version = 1;
    first.user = PrincipalName(state, session.UserId());
    first.date = Now();
    file.versions.push_back(first);
    std::wstring target = FolderLocalPath(session.Store(), state, folderId) + L"\\" + name;
    // The new record's own place only, never where a link on its way leads (another record's copy,
    // an archive file, a person's folder outside the vault).
    PathOnDisk own;
    hr = OpenOwnPlace(session.Store(), state, target, false, false, own);
    if (FAILED(hr))
        return hr;
    // In place whatever spelling reached the file (another drive letter, a short name): the item
    // looked at, then read and made writable through its handle.
    DiskIdentity given, held;
    // An identity that cannot be read counts as not in place. The add then takes the copying
    // branch, where the next test refuses a target that already exists instead of overwriting it.
    const bool inPlace = own.item && ReadDiskIdentity(localPath, given) == ERROR_SUCCESS
        && ReadDiskIdentity(own.item.get(), held) == ERROR_SUCCESS && given == held;
    if (!inPlace && LocalFileExists(target))
        return VaultFail(E_ZEM_NAME_ALREADY_EXISTS, L"The local file '" + target
                                                        + L"' is not in the vault and would be overwritten by the add.");
    std::wstring archive = session.Store().ArchivePath(file.id, 1);
    VaultDiskWork &disk = session.Store().DiskWork();
    // Earlier steps of the same write may already have disk work recorded, so the mark limits the
    // undo below to what this add did.
    size_t mark = disk.Mark();
    std::string contents;
    // Only a copied target is announced with WillCreate. A file added in place was there before
    // the add, so it must not be recorded as created, or undoing a failed add would take the
    // person's own file with it.
    hr = inPlace ? ReadLocalCopy(own, target, contents) : disk.WillCreate(target);
    if (SUCCEEDED(hr) && !inPlace)
        hr = CopyContents(localPath, target);
    // Announced before it is written, so that an archive file left half made by a failure is
    // covered by the undo too.
    if (SUCCEEDED(hr))
        hr = disk.WillCreate(archive);
    if (SUCCEEDED(hr) && inPlace) {
        // Uses the contents already read through the open handle, so the path is not followed a
        // second time.
        hr = session.Store().CreateArchiveFile(archive, contents);
    } else if (SUCCEEDED(hr)) {
        // From the file the copy was made of: the copy's path may come to lead elsewhere meanwhile.
        FileHandle source(CreateFileW(localPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        // The source is opened sharing reads only, so other programs cannot open it for writing or
        // deletion while the archive is made from it.
        hr = source.Valid() ? session.Store().CreateArchiveFile(archive, source)
                            : VaultFail(E_ZEM_LOCAL_FILE_NOT_FOUND, L"The local file '" + localPath + L"' cannot be read.");
    }
    if (SUCCEEDED(hr))
        hr = inPlace ? disk.SetReadOnly(own.item.get(), target, false) : disk.SetReadOnly(target, false);
    if (FAILED(hr)) {
        // Nothing of a failed add stays behind, though the rest of its write goes on.
        disk.UndoSince(mark);
        return hr;
    }
    fileId = file.id;
    state.files[file.id] = file;
    return S_OK;
}

// Walks the path one part at a time, with lastId as the folder reached so far. For "A\B/C" where
// only A exists, it enters A, creates B in A and C in B, and returns C's id. An empty path creates
// nothing and returns folderId itself.
HRESULT CreateFolders(VaultSession &session, VaultState &state, long folderId, const std::wstring &relativePath,
                      long &lastId)
{
    lastId = folderId;
    size_t pos = 0;
    while (pos <= relativePath.size()) {
        size_t next = relativePath.find_first_of(L"\\/", pos);
        std::wstring part = relativePath.substr(pos, next == std::wstring::npos ? std::wstring::npos : next - pos);
        // Going one past the end is what stops the loop: for "A\B", of size 3, pos runs 0, 2, 4. A
        // trailing separator gives one more part, an empty one, which is skipped like those
        // between doubled separators.
        pos = next == std::wstring::npos ? relativePath.size() + 1 : next + 1;
        if (part.empty())
            continue;
        // A folder that exists is entered as it is; the name check and the write permission apply
        // only where one has to be created.
        if (const VaultFolder *child = ChildFolder(state, lastId, part)) {
            lastId = child->id;
            continue;
        }
        HRESULT hr = CheckItemName(session.Store(), state, lastId, part, L"folder");
        if (FAILED(hr))
            return hr;
        if (FileInFolder(state, lastId, part))
            return E_ZEM_NAME_ALREADY_EXISTS;
        if (IsDenied(state, lastId, session.UserId(), ZemPerm_Write))
            return E_ZEM_PERMISSION_DENIED;
        VaultFolder folder{state.NewId(), lastId, part};
        // The record goes in before the path is asked for, because FolderLocalPath finds the
        // folder by its id in the state.
        state.folders[folder.id] = folder;
        std::wstring path = FolderLocalPath(session.Store(), state, folder.id);
        // A directory already on disk is not announced as made by this write, so it is not taken
        // for one of the write's own.
        bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        hr = existed ? S_OK : session.Store().DiskWork().WillMakeFolder(path);
        if (FAILED(hr))
            return hr;
        hr = EnsureDirectory(path);
        if (FAILED(hr))
            return hr;
        lastId = folder.id;
    }
    return S_OK;
}

// The id is known without the store; the read is there so that a deleted folder reports an error
// rather than a stale id.
STDMETHODIMP CZemFolder::FolderId(long *plId)
{
    return Call(L"FolderId", [&] {
        HRESULT hr = ClearOut(plId);
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) { return Check(state); });
        if (SUCCEEDED(hr))
            *plId = mId;
        return hr;
    });
}

STDMETHODIMP CZemFolder::FolderName(BSTR *pbsName)
{
    return Call(L"FolderName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : mSession->Store().Read([&](const VaultState &state) {
            HRESULT hr = Check(state);
            return FAILED(hr) ? hr : CopyText(state.folders.at(mId).name, pbsName);
        });
    });
}

// Looks at direct children only. The lambda passes out just the id, as a reference into the state
// should not be used after Read returns.
STDMETHODIMP CZemFolder::FindSubFolder(BSTR bsName, IZemFolder **ppoFolder)
{
    return Call(L"FindSubFolder", [&] {
        HRESULT hr = ClearOut(ppoFolder);
        long found = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                HRESULT hr = Check(state);
                const VaultFolder *child = SUCCEEDED(hr) ? ChildFolder(state, mId, TextOf(bsName)) : nullptr;
                found = child ? child->id : 0;
                return FAILED(hr) ? hr : child ? S_OK : E_ZEM_FOLDER_NOT_FOUND;
            });
        return FAILED(hr) ? hr : Make(mSession, found, ppoFolder);
    });
}

STDMETHODIMP CZemFolder::CreateSubFolder(long, BSTR bsName, long, IZemFolder **ppoFolder)
{
    return Call(L"CreateSubFolder", [&] {
        HRESULT hr = ClearOut(ppoFolder);
        std::wstring name = TextOf(bsName);
        if (SUCCEEDED(hr) && !IsValidName(name))
            hr = VaultFail(E_ZEM_INVALID_NAME, L"'" + name + L"' is not a valid folder name.");
        long created = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Write([&](VaultState &state) {
                HRESULT hr = Check(state);
                // Needed because CreateFolders enters an existing folder and reports success,
                // whereas this method promises a new one.
                if (SUCCEEDED(hr) && ChildFolder(state, mId, name))
                    hr = VaultFail(E_ZEM_NAME_ALREADY_EXISTS, L"The folder '" + name + L"' exists already.");
                return FAILED(hr) ? hr : CreateFolders(*mSession, state, mId, name, created);
            });
        return FAILED(hr) ? hr : Make(mSession, created, ppoFolder);
    });
}

// ppoFile is optional: with a null pointer the file is still added and the result of the write is
// returned, without an object being made.
STDMETHODIMP CZemFolder::AddLocalFile(long, BSTR bsLocalPath, BSTR bsNewName, long, IZemFile **ppoFile)
{
    return Call(L"AddLocalFile", [&] {
        if (ppoFile)
            *ppoFile = nullptr;
        if (!bsLocalPath || !*bsLocalPath)
            return E_INVALIDARG;
        long fileId = 0;
        const std::wstring localPath = TextOf(bsLocalPath);
        HRESULT hr = mSession->Store().Write([&](VaultState &state) {
            HRESULT hr = Check(state);
            return FAILED(hr) ? hr : AddFileToFolder(*mSession, state, mId, localPath, TextOf(bsNewName), fileId);
        }, {localPath});
        return FAILED(hr) || !ppoFile ? hr : CZemFile::Make(mSession, fileId, ppoFile);
    });
}

STDMETHODIMP CZemFolder::RemoveFileFromFolder(long, long lFileId, long lDeleteLocalCopy)
{
    return Call(L"RemoveFileFromFolder", [&] {
        return mSession->Store().Write([&](VaultState &state) {
            HRESULT hr = Check(state);
            if (FAILED(hr))
                return hr;
            auto it = state.files.find(lFileId);
            // A file that exists in another folder, even a subfolder of this one, counts as not
            // found here.
            if (it == state.files.end() || it->second.folderId != mId)
                return E_ZEM_FILE_NOT_FOUND;
            if (IsDenied(state, mId, mSession->UserId(), ZemPerm_Delete))
                return E_ZEM_PERMISSION_DENIED;
            const VaultFile &file = it->second;
            // A check-out by the caller does not block the removal; zero in checkOutUser means
            // that nobody has the file.
            if (file.checkOutUser && file.checkOutUser != mSession->UserId())
                return VaultFail(E_ZEM_LOCKED_BY_ANOTHER_USER,
                                 L"The file is checked out by " + PrincipalName(state, file.checkOutUser) + L".");
            // The archive goes only once the state no longer names it.
            VaultDiskWork &disk = mSession->Store().DiskWork();
            // Each version has its own archive file, so a file with three versions queues three
            // removals.
            for (const VaultVersion &v : file.versions) {
                HRESULT hr = disk.RemoveAfterSave(mSession->Store().ArchivePath(file.id, v.version));
                if (FAILED(hr))
                    return hr;
            }
            if (lDeleteLocalCopy) {
                // Only the file's own copy goes: never one a link leads to, outside the vault folder too.
                PathOnDisk local;
                HRESULT hr = CheckOwnLocalCopy(*mSession, state, file, false, local);
                if (SUCCEEDED(hr))
                    hr = disk.RemoveAfterSave(FileLocalPath(mSession->Store(), state, file));
                // A local copy that is refused fails the whole removal, and the file stays in the
                // vault.
                if (FAILED(hr))
                    return hr;
            }
            // Drops the card values of this file whatever else their keys hold. The iterator must
            // be taken from erase, as the erased one is no longer valid.
            for (auto v = state.values.begin(); v != state.values.end();)
                v = v->first.objectKind == ZemObj_File && v->first.objectId == lFileId ? state.values.erase(v) : std::next(v);
            // Comes last because file is a reference into this record and is used up to the steps
            // above.
            state.files.erase(it);
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFolder::FolderLocalPath(BSTR *pbsPath)
{
    return Call(L"FolderLocalPath", [&] {
        HRESULT hr = ClearOut(pbsPath);
        return FAILED(hr) ? hr : mSession->Store().Read([&](const VaultState &state) {
            HRESULT hr = Check(state);
            // The qualifier is required: inside the class the plain name means this method, which
            // hides the free function.
            return FAILED(hr) ? hr : CopyText(VaultRules::FolderLocalPath(mSession->Store(), state, mId), pbsPath);
        });
    });
}

STDMETHODIMP CZemFolder::HasFolderPermission(long lPermission, long, VARIANT_BOOL *pbAllowed)
{
    return Call(L"HasFolderPermission", [&] {
        HRESULT hr = ClearOut(pbAllowed);
        return FAILED(hr) ? hr : mSession->Store().Read([&](const VaultState &state) {
            HRESULT hr = Check(state);
            // Permission is worked out as the absence of a denial, so the answer agrees with the
            // IsDenied tests that guard the changes in this class.
            if (SUCCEEDED(hr))
                *pbAllowed = IsDenied(state, mId, mSession->UserId(), lPermission) ? VARIANT_FALSE : VARIANT_TRUE;
            return hr;
        });
    });
}

// Gathers the ids of the files directly in this folder; NextFile then turns them into objects one
// at a time. Both pass WalkKind::Files, which keeps a position from one kind of walk apart from
// the other.
STDMETHODIMP CZemFolder::FirstFilePosition(IZemPosition **ppoPos)
{
    return Call(L"FirstFilePosition", [&] {
        return MakeWalk(mSession, WalkKind::Files, ppoPos, [&](const VaultState &state, std::vector<long> &ids) {
            HRESULT hr = Check(state);
            if (SUCCEEDED(hr) && IsDenied(state, mId, mSession->UserId(), ZemPerm_Read))
                hr = E_ZEM_PERMISSION_DENIED;
            for (const auto &[id, f] : state.files)
                if (f.folderId == mId)
                    ids.push_back(id);
            return hr;
        });
    });
}

STDMETHODIMP CZemFolder::NextFile(IZemPosition *poPos, IZemFile **ppoFile)
{
    return Call(L"NextFile", [&] {
        return TakeNext(poPos, WalkKind::Files, ppoFile, [&](long id, IZemFile **out) { return CZemFile::Make(mSession, id, out); });
    });
}

STDMETHODIMP CZemFolder::FirstSubFolderPosition(IZemPosition **ppoPos)
{
    return Call(L"FirstSubFolderPosition", [&] {
        return MakeWalk(mSession, WalkKind::Folders, ppoPos, [&](const VaultState &state, std::vector<long> &ids) {
            for (const auto &[id, f] : state.folders)
                if (f.parentId == mId)
                    ids.push_back(id);
            return Check(state);
        });
    });
}

STDMETHODIMP CZemFolder::NextSubFolder(IZemPosition *poPos, IZemFolder **ppoFolder)
{
    return Call(L"NextSubFolder", [&] {
        // Only the id is handed to Make, so a folder deleted during the walk shows up as an error
        // from the new object's methods.
        return TakeNext(poPos, WalkKind::Folders, ppoFolder, [&](long id, IZemFolder **out) { return Make(mSession, id, out); });
    });
}

STDMETHODIMP CZemFolder::ParentFolder(IZemFolder **ppoFolder)
{
    return Call(L"ParentFolder", [&] {
        HRESULT hr = ClearOut(ppoFolder);
        long parent = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                HRESULT hr = Check(state);
                parent = SUCCEEDED(hr) ? state.folders.at(mId).parentId : 0;
                return hr;
            });
        // The top folder has parent id 0; it gives S_FALSE with the output left cleared, so
        // callers must not take any success code to mean an object was returned.
        return FAILED(hr) ? hr : parent ? Make(mSession, parent, ppoFolder) : S_FALSE;
    });
}

// Succeeds for folders that already exist, unlike CreateSubFolder, and an empty path gives an
// object for this same folder.
STDMETHODIMP CZemFolder::CreateFolderPath(BSTR bsRelativePath, long, IZemFolder **ppoFolder)
{
    return Call(L"CreateFolderPath", [&] {
        HRESULT hr = ClearOut(ppoFolder);
        long last = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Write([&](VaultState &state) {
                HRESULT hr = Check(state);
                return FAILED(hr) ? hr : CreateFolders(*mSession, state, mId, TextOf(bsRelativePath), last);
            });
        return FAILED(hr) ? hr : Make(mSession, last, ppoFolder);
    });
}

STDMETHODIMP CZemFolder::RenameFolder(long, BSTR bsNewName)
{
    return Call(L"RenameFolder", [&] {
        std::wstring name = TextOf(bsNewName);
        if (!IsValidName(name))
            return VaultFail(E_ZEM_INVALID_NAME, L"'" + name + L"' is not a valid folder name.");
        // Besides changing the record, the lambda reports the folder's local path before and
        // after, from which WriteMovingLocal moves the directory on disk to match.
        auto change = [&](VaultState &state, std::wstring &before, std::wstring &after) {
            HRESULT hr = Check(state);
            if (FAILED(hr))
                return hr;
            VaultFolder &folder = state.folders.at(mId);
            // The top folder, with no parent, cannot be renamed.
            if (!folder.parentId)
                return E_INVALIDARG;
            // A new name changes the length of every path below the folder, so DeepestBelow is
            // passed for the check to take in what lies beneath.
            hr = CheckItemName(mSession->Store(), state, folder.parentId, name, L"folder", DeepestBelow(state, mId));
            if (FAILED(hr))
                return hr;
            if (ChildFolder(state, folder.parentId, name) || FileInFolder(state, folder.parentId, name))
                return E_ZEM_NAME_ALREADY_EXISTS;
            if (IsDenied(state, mId, mSession->UserId(), ZemPerm_Write))
                return E_ZEM_PERMISSION_DENIED;
            // Any check-out at any depth below blocks the rename, the caller's own included, since
            // the directory holding the working copies would move.
            for (const auto &[id, f] : state.files)
                if (f.checkOutUser && IsAtOrBelow(state, f.folderId, mId))
                    return E_ZEM_FILE_IS_LOCKED;
            // The path is built from the names in the state, so it has to be read once before the
            // name is replaced and once after.
            before = VaultRules::FolderLocalPath(mSession->Store(), state, mId);
            folder.name = name;
            after = VaultRules::FolderLocalPath(mSession->Store(), state, mId);
            return S_OK;
        };
        return WriteMovingLocal(mSession->Store(), true, change);
    });
}

STDMETHODIMP CZemFolder::DeleteFolder(long)
{
    return Call(L"DeleteFolder", [&] {
        return mSession->Store().Write([&](VaultState &state) {
            HRESULT hr = Check(state);
            if (FAILED(hr))
                return hr;
            if (!state.folders.at(mId).parentId)
                return E_INVALIDARG;
            // Looking at direct children is enough: anything deeper lies in a subfolder, which the
            // next loop finds.
            for (const auto &[id, f] : state.files)
                if (f.folderId == mId)
                    return E_ZEM_FOLDER_NOT_EMPTY;
            for (const auto &[id, f] : state.folders)
                if (f.parentId == mId)
                    return E_ZEM_FOLDER_NOT_EMPTY;
            if (IsDenied(state, mId, mSession->UserId(), ZemPerm_Delete))
                return E_ZEM_PERMISSION_DENIED;
            // The path must be worked out while the record is still in the state, and the record
            // is erased only if the removal was accepted.
            hr = mSession->Store().DiskWork().RemoveAfterSave(VaultRules::FolderLocalPath(mSession->Store(), state, mId));
            if (SUCCEEDED(hr))
                state.folders.erase(mId);
            return hr;
        });
    });
}

// Separates an unknown variable, which is an error, from a known one with no value on this folder,
// which gives S_FALSE and leaves pvValue cleared.
STDMETHODIMP CZemFolder::FolderVariableValue(long lVariableId, VARIANT *pvValue)
{
    return Call(L"FolderVariableValue", [&] {
        HRESULT hr = ClearOut(pvValue);
        return FAILED(hr) ? hr : mSession->Store().Read([&](const VaultState &state) {
            HRESULT hr = Check(state);
            if (FAILED(hr))
                return hr;
            if (!state.variables.count(lVariableId))
                return E_ZEM_VARIABLE_NOT_FOUND;
            auto it = state.values.find(VaultValueKey{ZemObj_Folder, mId, 0, L"@", lVariableId});
            return it == state.values.end() ? S_FALSE : it->second.ToVariant(pvValue);
        });
    });
}
