/*
 * Carries out what a client does with one vault file: get, check-out, check-in, rename, move,
 * state and revision changes, and the queries about them. A CZemFile holds only the file's id and
 * finds the record anew in each call, through ReadThisFile, WriteThisFile or MoveThisFile. Get,
 * check-out and undo meet in FetchVaultFile, while CheckInVaultFile does the check-in; both work
 * on a state already open for writing. The check-out fields, the local version, the pending card
 * values and the local copy's read-only flag have to change together.
 */
#include "ZemFile.h"
#include "ZemCardReader.h"
#include "ZemPosition.h"
#include "DiskIdentity.h"

using namespace VaultRules;

namespace {

HRESULT FileGone()
{
    return VaultFail(E_ZEM_FILE_NOT_FOUND, L"The file no longer exists in the vault.");
}

// With versions 1, 2 and 3, a request for 0 gives 3, 2 gives 2 and 9 gives nullptr. Taking the
// last element as the latest relies on versions being kept in rising order, as the check-in does
// by appending. The pointer leads into file.versions and must not be used after that vector has
// grown.
const VaultVersion *FindVersion(const VaultFile &file, long version)
{
    if (version <= 0)
        return file.versions.empty() ? nullptr : &file.versions.back();
    for (const VaultVersion &v : file.versions)
        if (v.version == version)
            return &v;
    return nullptr;
}

// Stops only for another user's check-out. A file that nobody has out (user 0) passes, and so does
// the caller's own check-out, even one on another computer; callers that mind have to test for
// that themselves.
HRESULT LockedElsewhere(const VaultState &state, const VaultFile &file, long userId)
{
    if (file.checkOutUser && file.checkOutUser != userId)
        return VaultFail(E_ZEM_LOCKED_BY_ANOTHER_USER,
                         L"The file '" + file.name + L"' is checked out by " + PrincipalName(state, file.checkOutUser) + L".");
    return S_OK;
}

// A get writes the file's own local copy, or outside the vault folder where it is told. Where the
// target lies is learnt from its item and folder open on disk, wherever a spelling or a link leads
// them, and the get writes through those handles. Below the vault folder the own copy is known by
// its record, so that a spelling whose folder is gone is still the own copy (the get makes the
// folder again); another record's item, or a file no record would know, is not the get's to write.
// Outside, a link may reach the own copy. A target whose place the disk could only tell by opening
// a device or a pipe is refused, since it may lie in the vault.
HRESULT CheckGetTarget(const VaultStore &store, const VaultState &state, const VaultFile &file,
                       const std::wstring &target, PathOnDisk &disk, bool &isOwn)
{
    if (target.size() > MaxLocalPath)
        return VaultFail(E_ZEM_PATH_TOO_LONG, L"The target '" + target + L"' is longer than "
                                                  + std::to_wstring(MaxLocalPath) + L" characters.");
    // Leaves the open handles and the steps below the vault folder in disk, which the later write
    // needs; the caller must keep disk alive until then.
    PathPlace place = OpenPathOnDisk(store, state, target, disk);
    // Asked before the place is judged, so that the caller is told which file blocks the path.
    if (!disk.fileInTheWay.empty())
        return VaultFail(E_ZEM_COULD_NOT_CREATE_LOCAL_FOLDER, L"The local folder '" + target.substr(0, target.find_last_of(L'\\'))
                                                                  + L"' cannot be made: the file '" + disk.fileInTheWay
                                                                  + L"' stands where a folder of that path is to be.");
    if (place == PathPlace::Unknown)
        return VaultFail(E_INVALIDARG, L"The target '" + target
                                           + L"' cannot be told inside or outside the vault folder (the disk would open a device or a pipe, or a folder on the way has the vault folder's file index on another volume serial): a get writes only where it can tell.");
    if (place == PathPlace::Outside) {
        isOwn = IsSamePlace(target, FileLocalPath(store, state, file));
        return S_OK;
    }
    // Turns the place on disk back into a record's id. Comparing ids rather than path texts lets
    // another spelling of the same path still count as the own copy.
    long found = FileBySteps(store, state, disk.steps, nullptr);
    isOwn = found == file.id;
    if (isOwn)
        return S_OK;
    // The get is refused either way from here on; this lookup only decides which error tells the
    // caller more.
    auto other = state.files.find(found);
    if (other != state.files.end())
        return VaultFail(E_ZEM_NAME_ALREADY_EXISTS, L"The target '" + target + L"' is the local copy of another vault file, '"
                                                        + FileLocalPath(store, state, other->second)
                                                        + L"': a get writes only the file's own local copy.");
    return VaultFail(E_INVALIDARG, L"The target '" + target
                                       + L"' lies in the vault folder and is not the file's own local copy: a get there would leave a file that no record knows.");
}

} // namespace

// Makes the object without looking the id up, so a wrong or removed id shows at the first call
// that needs the record.
HRESULT CZemFile::Make(const std::shared_ptr<VaultSession> &session, long fileId, IZemFile **out)
{
    return MakeZemObject<CZemFile>(session, out, [&](CZemFile &f) {
        f.mId = fileId;
        return S_OK;
    });
}

// The references given to the body lead into the store's state, so a body copies out what is
// needed afterwards.
template <class F>
HRESULT CZemFile::ReadThisFile(F &&body)
{
    return mSession->Store().Read([&](const VaultState &state) {
        auto it = state.files.find(mId);
        return it == state.files.end() ? FileGone() : body(state, it->second);
    });
}

// The body may change any part of the state, not just this file, which the check-in needs for its
// card values.
template <class F>
HRESULT CZemFile::WriteThisFile(F &&body)
{
    return mSession->Store().Write([&](VaultState &state) {
        auto it = state.files.find(mId);
        return it == state.files.end() ? FileGone() : body(state, it->second);
    });
}

// For changes that give the file another local path. The path is worked out before and after the
// body, and WriteMovingLocal gets both: a rename from a.txt to b.txt gives the same folder with
// a.txt and then with b.txt. The bodies change the record only after their last check, so a
// refused change leaves both paths equal.
template <class F>
HRESULT CZemFile::MoveThisFile(F &&body)
{
    auto change = [&](VaultState &state, std::wstring &before, std::wstring &after) {
        auto it = state.files.find(mId);
        if (it == state.files.end())
            return FileGone();
        before = FileLocalPath(mSession->Store(), state, it->second);
        // A copy moved away could never be given back what an unfinished get wrote over.
        HRESULT hr = mSession->Store().DiskWork().CheckNotWaiting(mId, before);
        if (SUCCEEDED(hr))
            hr = body(state, it->second);
        after = FileLocalPath(mSession->Store(), state, it->second);
        return hr;
    };
    return WriteMovingLocal(mSession->Store(), false, change);
}

// Writes one archived version to the target, 0 being the latest. Permission, version and target
// are checked before the disk is written. It serves plain gets, check-outs and undone check-outs,
// so what it does depends on the check-out fields as they stand at the call: callers must set or
// clear those in the right order around it.
HRESULT FetchVaultFile(VaultSession &session, VaultState &state, VaultFile &file, long version,
                       const std::wstring &target)
{
    if (IsDenied(state, file.folderId, session.UserId(), ZemPerm_Read))
        return E_ZEM_PERMISSION_DENIED;
    const VaultVersion *v = FindVersion(file, version);
    if (!v)
        return VaultFail(E_ZEM_INVALID_REVISION_NUMBER, L"The file has no version " + std::to_wstring(version) + L".");
    // Kept apart from target, which may spell the same place in another way; the record's own path
    // is the one used for the disk work.
    std::wstring own = FileLocalPath(session.Store(), state, file);
    bool isOwn = false;
    PathOnDisk disk;
    HRESULT hr = CheckGetTarget(session.Store(), state, file, target, disk, isOwn);
    if (FAILED(hr))
        return hr;
    // The local copy of a file checked out here is the user's work: a get leaves it alone.
    if (isOwn && file.checkOutUser == session.UserId() && file.checkOutComputer == session.Computer()
        && LocalFileExists(own))
        return S_OK;
    // Undone, the own copy gets back what it was, so that it stays as the record has it.
    hr = WriteOnDisk(disk, session.Store().ArchivePath(file.id, v->version), isOwn && file.checkOutUser != session.UserId(),
                     isOwn ? &session.Store().DiskWork() : nullptr, own);
    // Only the own copy counts as the local version; a get to another place leaves the record
    // alone. After a get of version 2 when 4 is the latest, localVersion is 2, so QueryLocalCopy
    // reports an old copy and a check-out fetches version 4 first.
    if (SUCCEEDED(hr) && isOwn)
        file.localVersion = v->version;
    return hr;
}

// Leaves the opened place in disk, so that the caller can read or change the very item that was
// checked instead of opening the path a second time.
HRESULT CheckOwnLocalCopy(VaultSession &session, const VaultState &state, const VaultFile &file, bool outsideToo, PathOnDisk &disk)
{
    return OpenOwnPlace(session.Store(), state, FileLocalPath(session.Store(), state, file), false, outsideToo, disk);
}

// Archives the local copy as a new version if its contents changed, settles the card values and
// releases the check-out. What can refuse the check-in comes first; the record is touched only
// once the contents are read and, where needed, archived. It works on the caller's open state, so
// several files can be checked in within one write.
HRESULT CheckInVaultFile(VaultSession &session, VaultState &state, VaultFile &file, const std::wstring &comment)
{
    // Catches a file that is not checked out at all as well, since its user is 0.
    if (file.checkOutUser != session.UserId())
        return VaultFail(E_ZEM_FILE_NOT_LOCKED_BY_YOU, L"The file '" + file.name + L"' is not checked out by you.");
    if (file.checkOutComputer != session.Computer())
        return VaultFail(E_ZEM_LOCKED_ON_OTHER_COMPUTER,
                         L"The file '" + file.name + L"' is checked out on " + file.checkOutComputer + L".");
    std::wstring local = FileLocalPath(session.Store(), state, file);
    // Without a local copy there is nothing to compare or archive, so the check-out stays as it
    // is.
    if (!LocalFileExists(local))
        return VaultFail(E_ZEM_LOCAL_FILE_NOT_FOUND, L"The local copy '" + local + L"' is missing.");
    PathOnDisk disk;
    // The same guard as in MoveThisFile: a copy that an unfinished get may still have to restore
    // is not taken as the user's work.
    HRESULT hr = session.Store().DiskWork().CheckNotWaiting(file.id, local);
    if (SUCCEEDED(hr))
        hr = CheckOwnLocalCopy(session, state, file, true, disk);
    if (FAILED(hr))
        return hr;
    // Read once, through the folder looked at: what is compared is what is archived, whatever
    // another program writes or a link swaps meanwhile.
    std::string contents;
    hr = ReadLocalCopy(disk, local, contents);
    if (FAILED(hr))
        return hr;
    long latest = file.LatestVersion();
    // The contents decide, not the file's date. With latest version 3, unchanged contents leave it
    // at 3 and changed contents make version 4.
    if (!FileHolds(session.Store().ArchivePath(file.id, latest), contents)) {
        // Starting from a copy lets the new version take over the configurations and references of
        // the last one. It needs at least one version in the record.
        VaultVersion next = file.versions.back();
        next.version = latest + 1;
        next.user = PrincipalName(state, session.UserId());
        next.date = Now();
        next.comment = comment;
        // A revision belongs to the version it was given to, so the new one starts without;
        // LatestRevision looks further back for that reason.
        next.revision.clear();
        std::wstring archive = session.Store().ArchivePath(file.id, next.version);
        // The new archive file is announced before it is made. If either step fails, the record
        // has not changed yet.
        hr = session.Store().DiskWork().WillCreate(archive);
        if (FAILED(hr))
            return hr;
        hr = session.Store().CreateArchiveFile(archive, contents);
        if (FAILED(hr))
            return hr;
        // Values are stored per version, so the new version needs its own copies or its card would
        // be empty. They are gathered first, so that nothing is inserted into state.values while
        // the loop walks it.
        std::vector<std::pair<VaultValueKey, StoredValue>> carried;
        for (const auto &[key, value] : state.values)
            if (key.objectKind == ZemObj_File && key.objectId == file.id && key.version == latest)
                carried.emplace_back(key, value);
        for (auto &[key, value] : carried) {
            key.version = next.version;
            state.values[key] = value;
        }
        // Added only now, when the archive file and the values exist. From here on LatestVersion()
        // gives the new number, which the steps below rely on.
        file.versions.push_back(next);
    } else if (file.versions.size() == 1 && file.versions[0].comment.empty()) {
        // An add makes version 1 and leaves the file checked out: its first check-in comments it.
        file.versions[0].comment = comment;
    }
    // Pending values become values of the latest version, after the carried ones so that they win.
    // If variable 5 holds A in version 3 and B is pending, version 4 first gets A and then B. If
    // the contents did not change, there is no version 4 and B replaces A in version 3.
    std::vector<std::pair<VaultValueKey, StoredValue>> pending;
    for (auto it = state.values.begin(); it != state.values.end();) {
        if (it->first.objectKind == ZemObj_File && it->first.objectId == file.id && it->first.version == 0) {
            pending.emplace_back(it->first, it->second);
            // erase returns the next element, so the loop must step on only in the other branch.
            it = state.values.erase(it);
        } else {
            ++it;
        }
    }
    for (auto &[key, value] : pending) {
        key.version = file.LatestVersion();
        state.values[key] = value;
    }
    file.checkOutUser = 0;
    file.checkOutFolder = 0;
    file.checkOutComputer.clear();
    // The local copy now holds just what the latest version holds, so the next check-out needs no
    // get.
    file.localVersion = file.LatestVersion();
    // Goes through the handle opened above, so the flag lands on the item that was read. From now
    // on the copy is no longer meant to be edited.
    return session.Store().DiskWork().SetReadOnly(disk.item.get(), local, true);
}

STDMETHODIMP CZemFile::FileId(long *plId)
{
    // Looks the record up although the id is known, so that a file gone from the vault is reported
    // here too.
    return Call(L"FileId", [&] {
        HRESULT hr = ClearOut(plId);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &) {
            *plId = mId;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::FileName(BSTR *pbsName)
{
    return Call(L"FileName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) { return CopyText(f.name, pbsName); });
    });
}

// The target may be a path as text, a folder id, or left out for the file's own folder. The last
// two give a path below the vault folder, and CheckGetTarget still decides whether it may be
// written.
STDMETHODIMP CZemFile::FetchLocalCopy(long, VARIANT vVersion, VARIANT vTarget, long, BSTR bsNewName)
{
    return Call(L"FetchLocalCopy", [&] {
        long version = 0;
        if (FAILED(VersionOf(vVersion, version)))
            return E_INVALIDARG;
        return WriteThisFile([&](VaultState &state, VaultFile &file) {
            // The new name takes part only where the target is a folder; a text that names a file
            // is used as it stands. The name is checked in both cases.
            std::wstring name = bsNewName && *bsNewName ? TextOf(bsNewName) : file.name;
            if (!IsValidName(name))
                return E_ZEM_INVALID_NAME;
            std::wstring target;
            if (V_VT(&vTarget) == VT_BSTR) {
                target = TextOf(V_BSTR(&vTarget));
                DWORD attributes = GetFileAttributesW(target.c_str());
                if (target.empty())
                    return E_INVALIDARG;
                // If D:\out is an existing folder and the name is a.txt, the target becomes
                // D:\out\a.txt. If nothing exists at D:\out, that is taken as the path of the file
                // itself.
                if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                    target += L"\\" + name;
            } else {
                long folder = 0;
                // VT_ERROR is how COM passes an optional argument that was left out, so it counts
                // as empty here.
                if (V_VT(&vTarget) != VT_EMPTY && V_VT(&vTarget) != VT_ERROR) {
                    VARIANT id;
                    VariantInit(&id);
                    if (FAILED(VariantChangeType(&id, &vTarget, 0, VT_I4)))
                        return E_INVALIDARG;
                    folder = V_I4(&id);
                }
                // No folder given, or folder 0, means the folder the file is in.
                if (!folder)
                    folder = file.folderId;
                if (!state.folders.count(folder))
                    return E_ZEM_FOLDER_NOT_FOUND;
                target = VaultRules::FolderLocalPath(mSession->Store(), state, folder) + L"\\" + name;
            }
            return FetchVaultFile(*mSession, state, file, version, target);
        });
    });
}

// Makes sure that the local copy is the latest version, records the check-out and then makes the
// copy writable. A folder id of 0 skips the folder check.
STDMETHODIMP CZemFile::CheckOutFile(long lFolderId, long, long)
{
    return Call(L"CheckOutFile", [&] {
        return WriteThisFile([&](VaultState &state, VaultFile &file) {
            if (lFolderId && lFolderId != file.folderId)
                return VaultFail(E_ZEM_FOLDER_NOT_FOUND, L"The file is not in folder " + std::to_wstring(lFolderId) + L".");
            if (IsDenied(state, file.folderId, mSession->UserId(), ZemPerm_CheckOut))
                return E_ZEM_PERMISSION_DENIED;
            HRESULT hr = LockedElsewhere(state, file, mSession->UserId());
            if (FAILED(hr))
                return hr;
            // Other users were dealt with above, so this check-out is the caller's own; the
            // computer picks the error code. A second check-out is refused even on the same
            // computer.
            if (file.checkOutUser)
                return VaultFail(file.checkOutComputer == mSession->Computer() ? E_ZEM_FILE_IS_LOCKED
                                                                                 : E_ZEM_LOCKED_ON_OTHER_COMPUTER,
                                 L"The file '" + file.name + L"' is checked out by you on " + file.checkOutComputer + L".");
            std::wstring local = FileLocalPath(mSession->Store(), state, file);
            // Fetches only if needed: with latest version 3, a local version 2 or a missing copy
            // leads to a get, while a present version 3 is kept.
            if (file.localVersion != file.LatestVersion() || !LocalFileExists(local)) {
                // Has to come before the check-out is recorded. Afterwards FetchVaultFile would
                // take an existing copy for the user's work and leave the old version in place.
                hr = FetchVaultFile(*mSession, state, file, 0, local);
                if (FAILED(hr))
                    return hr;
            }
            // Made writable through the handle that was looked at.
            PathOnDisk disk;
            if (FAILED(hr = CheckOwnLocalCopy(*mSession, state, file, true, disk)))
                return hr;
            file.checkOutUser = mSession->UserId();
            file.checkOutFolder = file.folderId;
            file.checkOutComputer = mSession->Computer();
            // If no item was opened there is no flag to clear, and the check-out still stands.
            return disk.item ? mSession->Store().DiskWork().SetReadOnly(disk.item.get(), local, false) : S_OK;
        });
    });
}

STDMETHODIMP CZemFile::CheckInFile(long, BSTR bsComment, long, long)
{
    return Call(L"CheckInFile", [&] {
        return WriteThisFile([&](VaultState &state, VaultFile &file) {
            return CheckInVaultFile(*mSession, state, file, TextOf(bsComment));
        });
    });
}

// Drops the pending card values, releases the file and puts the latest version over the local
// copy. Edits made in that copy are lost.
STDMETHODIMP CZemFile::UndoCheckOut(long, long)
{
    return Call(L"UndoCheckOut", [&] {
        return WriteThisFile([&](VaultState &state, VaultFile &file) {
            if (file.checkOutUser != mSession->UserId())
                return VaultFail(E_ZEM_FILE_NOT_LOCKED_BY_YOU, L"The file '" + file.name + L"' is not checked out by you.");
            if (file.checkOutComputer != mSession->Computer())
                return E_ZEM_LOCKED_ON_OTHER_COMPUTER;
            // Only version 0 goes, the pending values of this file; those of archived versions
            // stay. erase already gives the next iterator, so next is called only for elements
            // that are kept.
            for (auto it = state.values.begin(); it != state.values.end();)
                it = it->first.objectKind == ZemObj_File && it->first.objectId == mId && it->first.version == 0
                    ? state.values.erase(it) : std::next(it);
            // Cleared before the get on purpose: while the file still counts as checked out here,
            // FetchVaultFile returns at once and the edited copy would stay.
            file.checkOutUser = 0;
            file.checkOutFolder = 0;
            file.checkOutComputer.clear();
            return FetchVaultFile(*mSession, state, file, 0, FileLocalPath(mSession->Store(), state, file));
        });
    });
}

// A file checked out by the caller may be renamed, one checked out by somebody else may not.
STDMETHODIMP CZemFile::RenameFile(long, BSTR bsNewName, long)
{
    return Call(L"RenameFile", [&] {
        std::wstring name = TextOf(bsNewName);
        if (!IsValidName(name))
            return VaultFail(E_ZEM_INVALID_NAME, L"'" + name + L"' is not a valid file name.");
        return MoveThisFile([&](VaultState &state, VaultFile &file) {
            if (IsDenied(state, file.folderId, mSession->UserId(), ZemPerm_Write))
                return E_ZEM_PERMISSION_DENIED;
            HRESULT hr = CheckItemName(mSession->Store(), state, file.folderId, name, L"file");
            if (SUCCEEDED(hr))
                hr = LockedElsewhere(state, file, mSession->UserId());
            if (FAILED(hr))
                return hr;
            const VaultFile *other = FileInFolder(state, file.folderId, name);
            // Files and folders of one folder share their names, so both are looked through.
            // Finding the file itself is no clash, which lets a rename pass when the new name
            // leads back to its own record.
            if ((other && other->id != file.id) || ChildFolder(state, file.folderId, name))
                return VaultFail(E_ZEM_NAME_ALREADY_EXISTS, L"The folder already holds an item named '" + name + L"'.");
            // The last step, after all checks, so that MoveThisFile sees a new path only for a
            // rename that goes through.
            file.name = name;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::MoveToFolder(long, long lSourceFolderId, long lTargetFolderId, long)
{
    return Call(L"MoveToFolder", [&] {
        return MoveThisFile([&](VaultState &state, VaultFile &file) {
            // The client names the folder it believes the file is in. If the file has been moved
            // since, the call fails instead of moving it from a place the client did not expect.
            if (lSourceFolderId != file.folderId || !state.folders.count(lTargetFolderId))
                return E_ZEM_FOLDER_NOT_FOUND;
            // Moving takes the file out of one folder and puts it into another, so the source
            // needs the delete right as well and the target just the write right.
            if (IsDenied(state, file.folderId, mSession->UserId(), ZemPerm_Write | ZemPerm_Delete)
                || IsDenied(state, lTargetFolderId, mSession->UserId(), ZemPerm_Write))
                return E_ZEM_MOVE_FILE_PERMISSION_DENIED;
            HRESULT hr = CheckItemName(mSession->Store(), state, lTargetFolderId, file.name, L"file");
            if (SUCCEEDED(hr))
                hr = LockedElsewhere(state, file, mSession->UserId());
            if (FAILED(hr))
                return hr;
            // Unlike in a rename, the file itself is not excepted, so a move to the folder it is
            // already in ends here.
            if (FileInFolder(state, lTargetFolderId, file.name) || ChildFolder(state, lTargetFolderId, file.name))
                return VaultFail(E_ZEM_NAME_ALREADY_EXISTS, L"The target folder already holds '" + file.name + L"'.");
            file.folderId = lTargetFolderId;
            // The check-out folder follows the file, but stays 0 for a file that is not checked
            // out.
            if (file.checkOutUser)
                file.checkOutFolder = lTargetFolderId;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::CheckedOutByUser(long *plUserId)
{
    // The answer is 0 when nobody has the file checked out.
    return Call(L"CheckedOutByUser", [&] {
        HRESULT hr = ClearOut(plUserId);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) {
            *plUserId = f.checkOutUser;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::CheckedOutInFolder(long *plFolderId)
{
    return Call(L"CheckedOutInFolder", [&] {
        HRESULT hr = ClearOut(plFolderId);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) {
            *plFolderId = f.checkOutFolder;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::CheckedOutOnComputer(BSTR *pbsComputer)
{
    return Call(L"CheckedOutOnComputer", [&] {
        HRESULT hr = ClearOut(pbsComputer);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) {
            return CopyText(f.checkOutComputer, pbsComputer);
        });
    });
}

STDMETHODIMP CZemFile::LatestRevision(BSTR *pbsRevision)
{
    return Call(L"LatestRevision", [&] {
        HRESULT hr = ClearOut(pbsRevision);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) {
            // Searched from the newest version back, since a check-in leaves the new version
            // without a revision. If version 1 has A and versions 2 and 3 have none, the answer is
            // A. With no revision at all the answer is an empty text and still a success.
            for (auto v = f.versions.rbegin(); v != f.versions.rend(); ++v)
                if (!v->revision.empty())
                    return CopyText(v->revision, pbsRevision);
            return CopyText(std::wstring(), pbsRevision);
        });
    });
}

STDMETHODIMP CZemFile::QueryLocalCopy(VARIANT vFolder, long *plIsLatest, long *plLocalVersion)
{
    return Call(L"QueryLocalCopy", [&] {
        HRESULT hr = ClearOut(plIsLatest);
        if (SUCCEEDED(hr))
            hr = ClearOut(plLocalVersion);
        long folder = 0;
        // VersionOf serves here just to turn the VARIANT into a number; a folder of 0 skips the
        // folder check.
        if (SUCCEEDED(hr) && FAILED(VersionOf(vFolder, folder)))
            hr = E_INVALIDARG;
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &state, const VaultFile &f) {
            if (folder && folder != f.folderId)
                return E_ZEM_FOLDER_NOT_FOUND;
            // The record alone is not enough, as the copy may have been deleted on disk: then the
            // version is 0 and the copy is not the latest, whatever localVersion says. Contents
            // are not compared, so an edited copy still counts as its recorded version.
            bool present = LocalFileExists(FileLocalPath(mSession->Store(), state, f));
            *plLocalVersion = present ? f.localVersion : 0;
            *plIsLatest = present && f.localVersion == f.LatestVersion() ? 1 : 0;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::VersionConfigurationNames(VARIANT vVersion, IZemStringList **ppoNames)
{
    return Call(L"VersionConfigurationNames", [&] {
        HRESULT hr = ClearOut(ppoNames);
        long version = 0;
        if (SUCCEEDED(hr) && FAILED(VersionOf(vVersion, version)))
            hr = E_INVALIDARG;
        std::vector<std::wstring> names;
        if (SUCCEEDED(hr))
            hr = ReadThisFile([&](const VaultState &, const VaultFile &f) {
                const VaultVersion *v = FindVersion(f, version);
                if (!v)
                    return E_ZEM_INVALID_REVISION_NUMBER;
                // Copied out, so that the list object is made after the read has ended.
                names = v->configurations;
                return S_OK;
            });
        return FAILED(hr) ? hr : MakeZemObject<CZemStringList>(mSession, ppoNames, [&](CZemStringList &l) {
            l.names = names;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::OpenCardReader(BSTR, IDispatch **ppoReader)
{
    return Call(L"OpenCardReader", [&] {
        HRESULT hr = ClearOut(ppoReader);
        if (SUCCEEDED(hr))
            hr = ReadThisFile([&](const VaultState &state, const VaultFile &f) {
                return IsDenied(state, f.folderId, mSession->UserId(), ZemPerm_Read) ? E_ZEM_PERMISSION_DENIED : S_OK;
            });
        return FAILED(hr) ? hr : CZemCardReader::Make(mSession, mId, ppoReader);
    });
}

STDMETHODIMP CZemFile::LocalPathInFolder(long lFolderId, BSTR *pbsPath)
{
    return Call(L"LocalPathInFolder", [&] {
        HRESULT hr = ClearOut(pbsPath);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &state, const VaultFile &f) {
            // Only builds the path the file would have in that folder; neither the disk nor
            // whether the file belongs there is looked at.
            long folder = lFolderId ? lFolderId : f.folderId;
            if (!state.folders.count(folder))
                return E_ZEM_FOLDER_NOT_FOUND;
            return CopyText(VaultRules::FolderLocalPath(mSession->Store(), state, folder) + L"\\" + f.name, pbsPath);
        });
    });
}

STDMETHODIMP CZemFile::FileFolderId(long *plFolderId)
{
    return Call(L"FileFolderId", [&] {
        HRESULT hr = ClearOut(plFolderId);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) {
            *plFolderId = f.folderId;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::FileReferences(VARIANT vVersion, SAFEARRAY **ppsaRefs)
{
    return Call(L"FileReferences", [&] {
        HRESULT hr = ClearOut(ppsaRefs);
        long version = 0;
        if (SUCCEEDED(hr) && FAILED(VersionOf(vVersion, version)))
            hr = E_INVALIDARG;
        std::vector<VaultIdPairRecord> refs;
        if (SUCCEEDED(hr))
            hr = ReadThisFile([&](const VaultState &state, const VaultFile &f) {
                const VaultVersion *v = FindVersion(f, version);
                if (!v)
                    return E_ZEM_INVALID_REVISION_NUMBER;
                for (const auto &[refFile, refVersion] : v->references) {
                    auto it = state.files.find(refFile);
                    // A referenced file that is gone from the vault stays in the result with
                    // folder 0, so the caller can see the broken reference. The referenced version
                    // is not passed on.
                    refs.push_back(VaultIdPairRecord{refFile, it == state.files.end() ? 0 : it->second.folderId});
                }
                return S_OK;
            });
        return FAILED(hr) ? hr : RecordsToArray(refs, ppsaRefs);
    });
}

STDMETHODIMP CZemFile::IsCheckedOut(VARIANT_BOOL *pbCheckedOut)
{
    return Call(L"IsCheckedOut", [&] {
        HRESULT hr = ClearOut(pbCheckedOut);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) {
            *pbCheckedOut = f.checkOutUser ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::RevisionOfVersion(VARIANT vVersion, BSTR *pbsRevision)
{
    return Call(L"RevisionOfVersion", [&] {
        HRESULT hr = ClearOut(pbsRevision);
        long version = 0;
        if (SUCCEEDED(hr) && FAILED(VersionOf(vVersion, version)))
            hr = E_INVALIDARG;
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) {
            const VaultVersion *v = FindVersion(f, version);
            // Gives the revision of just this version, which may be empty; LatestRevision is the
            // one that looks back.
            return v ? CopyText(v->revision, pbsRevision) : E_ZEM_INVALID_REVISION_NUMBER;
        });
    });
}

STDMETHODIMP CZemFile::SetRevision(VARIANT vVersion, BSTR bsRevision)
{
    return Call(L"SetRevision", [&] {
        long version = 0;
        if (FAILED(VersionOf(vVersion, version)))
            return E_INVALIDARG;
        return WriteThisFile([&](VaultState &, VaultFile &f) {
            // Version 0 means the latest, as in the queries. Whatever revision the version had is
            // replaced, and an empty text takes it away.
            for (VaultVersion &v : f.versions)
                if (v.version == (version ? version : f.LatestVersion())) {
                    v.revision = TextOf(bsRevision);
                    return S_OK;
                }
            return E_ZEM_INVALID_REVISION_NUMBER;
        });
    });
}

STDMETHODIMP CZemFile::CurrentStateId(long *plStateId)
{
    return Call(L"CurrentStateId", [&] {
        HRESULT hr = ClearOut(plStateId);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) {
            *plStateId = f.stateId;
            return S_OK;
        });
    });
}

// A transition leads from one state to another and applies only to a file in its starting state:
// one from 3 to 4 moves a file in state 3 and is refused for a file already in 4, so repeating the
// call does not go through twice.
STDMETHODIMP CZemFile::ChangeState(long, long lTransitionId, BSTR)
{
    return Call(L"ChangeState", [&] {
        return WriteThisFile([&](VaultState &state, VaultFile &file) {
            auto t = state.transitions.find(lTransitionId);
            if (t == state.transitions.end())
                return E_ZEM_INVALID_WORKFLOW_TRANSITION_ID;
            if (t->second.from != file.stateId)
                return VaultFail(E_ZEM_INVALID_WORKFLOW_TRANSITION_ID,
                                 L"The transition does not start from the file's state.");
            if (IsDenied(state, file.folderId, mSession->UserId(), ZemPerm_ChangeState))
                return E_ZEM_PERMISSION_DENIED;
            // Any check-out blocks the change, the caller's own included, so the state does not
            // change while a new version may be in the making.
            if (file.checkOutUser)
                return VaultFail(E_ZEM_FILE_IS_LOCKED, L"The file '" + file.name + L"' is checked out.");
            file.stateId = t->second.to;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemFile::CurrentVersion(long *plVersion)
{
    // The latest version in the vault, which may be newer than the local copy; QueryLocalCopy
    // tells about that one.
    return Call(L"CurrentVersion", [&] {
        HRESULT hr = ClearOut(plVersion);
        return FAILED(hr) ? hr : ReadThisFile([&](const VaultState &, const VaultFile &f) {
            *plVersion = f.LatestVersion();
            return S_OK;
        });
    });
}
