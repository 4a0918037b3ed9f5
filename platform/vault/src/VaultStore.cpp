#include "VaultStore.h"
#include <winternl.h>
#include "DiskIdentity.h"
#include "VaultDiskWork.h"
#include "VaultErrors.h"
#include "VaultSession.h"
#include "ZemErrorCodes.h"
#include <algorithm>
#include <memory>
#include <utility>

namespace {

std::wstring FullPath(const std::wstring &path)
{
    wchar_t buffer[MAX_PATH];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
    std::wstring full = n && n < MAX_PATH ? std::wstring(buffer, n) : path;
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    return full;
}

bool IsFolder(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The nearest parent of a folder that holds a vault's own folder; empty when none does.
std::wstring VaultAbove(const std::wstring &root)
{
    std::wstring parent = root;
    while (!parent.empty() && parent.back() == L'\\')
        parent.pop_back();
    for (size_t slash; (slash = parent.find_last_of(L'\\')) != std::wstring::npos;) {
        parent.erase(slash);
        if (parent.empty() || parent.back() == L'\\')
            break;
        if (IsFolder(parent + L"\\" + VaultStore::OwnFolderName))
            return parent;
    }
    return std::wstring();
}

// A folder below the root that holds a vault's own folder; empty when none does among the first
// MaxFoldersLooked folders. Links are not followed: they may lead anywhere, even back up.
std::wstring VaultBelow(const std::wstring &root)
{
    constexpr size_t MaxFoldersLooked = 10000;
    std::vector<std::wstring> pending{root};
    for (size_t looked = 0; !pending.empty() && looked < MaxFoldersLooked; ++looked) {
        std::wstring folder = std::move(pending.back());
        pending.pop_back();
        WIN32_FIND_DATAW data;
        FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
        if (!find.Valid())
            continue;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                || !wcscmp(data.cFileName, L".") || !wcscmp(data.cFileName, L".."))
                continue;
            // The root's own is what is left of a vault that was here: made anew.
            if (VaultStore::IsOwnFolderName(data.cFileName)) {
                if (folder != root)
                    return folder;
                continue;
            }
            pending.push_back(folder + L"\\" + data.cFileName);
        } while (FindNextFileW(find, &data));
    }
    return std::wstring();
}

// The bytes of a file between two offsets.
bool ReadRange(HANDLE file, long long from, long long to, std::string &out)
{
    LARGE_INTEGER at;
    at.QuadPart = from;
    out.assign(static_cast<size_t>(to - from), '\0');
    DWORD read = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN)
        && (out.empty() || (ReadFile(file, &out[0], static_cast<DWORD>(out.size()), &read, nullptr) && read == out.size()));
}

HRESULT ReadWholeFile(HANDLE opened, std::string &out)
{
    FileHandle file(opened);
    if (!file.Valid())
        return HRESULT_FROM_WIN32(GetLastError());
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > VaultStore::MaxStateBytes)
        return E_ZEM_CANT_OPEN_DATABASE;
    out.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    BOOL ok = out.empty() || ReadFile(file, &out[0], static_cast<DWORD>(out.size()), &read, nullptr);
    return ok && read == out.size() ? S_OK : E_ZEM_IO_ERROR;
}

} // namespace

HANDLE OpenBelow(HANDLE folder, const std::wstring &relative, ACCESS_MASK access, ULONG share,
                 ULONG options, ULONG disposition)
{
    if (relative.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING name;
    name.Buffer = const_cast<wchar_t *>(relative.c_str());
    name.Length = name.MaximumLength = static_cast<USHORT>(relative.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status = {};
    HANDLE file = INVALID_HANDLE_VALUE;
    NTSTATUS opened = NtCreateFile(&file, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                   disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (opened >= 0)
        return file;
    SetLastError(RtlNtStatusToDosError(opened));
    return INVALID_HANDLE_VALUE;
}

HANDLE OpenFolder(const std::wstring &path)
{
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HRESULT ReplaceFileContents(HANDLE folder, const std::wstring &relative, const std::string &text)
{
    FileHandle file(OpenBelow(folder, relative + L".new", GENERIC_WRITE | DELETE, 0, FILE_NON_DIRECTORY_FILE, FILE_OVERWRITE_IF));
    if (!file.Valid())
        return HRESULT_FROM_WIN32(GetLastError());
    DWORD written = 0;
    if (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size()
        && FlushFileBuffers(file) && RenameBelow(file, folder, relative, true) == ERROR_SUCCESS)
        return S_OK;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    return E_ZEM_IO_ERROR;
}

HRESULT VaultStore::CreateArchiveFile(const std::wstring &path, const std::function<bool(HANDLE)> &write)
{
    VaultRules::ReachSeam(VaultRules::Between::RootAndArchiveFile);
    const std::shared_ptr<void> root = RootFolder();
    std::wstring made = path + L".new";
    DWORD error = ERROR_SUCCESS;
    if (IsUnnamedArchive(path)) {
        HRESULT hr = mDisk->WillMakeArchive(path, made, error);
        if (FAILED(hr))
            return hr;
    }
    if (error != ERROR_SUCCESS)
        return VaultFail(E_ZEM_IO_ERROR, L"The archive file '" + path + L"' cannot be written: an unfinished write left a file there that"
                                             L" cannot be removed now (" + WindowsErrorText(error)
                                             + L"); every write tries again.");
    FileHandle file(OpenBelow(root.get(), BelowRoot(made), GENERIC_WRITE | DELETE, 0, FILE_NON_DIRECTORY_FILE, FILE_CREATE));
    error = file.Valid() ? ERROR_SUCCESS : GetLastError();
    std::wstring taken = made;
    if (file.Valid()) {
        if (write(file) && FlushFileBuffers(file)) {
            VaultDiskWork::KillPoint(VaultDiskWork::ArchiveWritten);
            error = RenameBelow(file, root.get(), BelowRoot(path));
        } else {
            error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        }
        taken = path;
        if (error != ERROR_SUCCESS) {
            FILE_DISPOSITION_INFO disposition = {TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
        }
    }
    if (error == ERROR_SUCCESS)
        return S_OK;
    return VaultFail(E_ZEM_IO_ERROR, L"The archive file '" + path + L"' cannot be written: "
                                         + (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                                                ? L"'" + taken + L"' is there already"
                                                : WindowsErrorText(error))
                                         + L".");
}

bool VaultStore::ArchiveNameHeld(const std::wstring &path)
{
    return IsUnnamedArchive(path) && mDisk->ClearLeftover(path) != ERROR_SUCCESS;
}

HRESULT VaultStore::CreateArchiveFile(const std::wstring &path, const std::string &contents)
{
    return CreateArchiveFile(path, [&](HANDLE file) {
        DWORD written = 0;
        return WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) && written == contents.size();
    });
}

HRESULT VaultStore::CreateArchiveFile(const std::wstring &path, HANDLE from)
{
    return CreateArchiveFile(path, [&](HANDLE file) { return VaultDiskWork::CopyBytes(from, file, VaultDiskWork::NoKill); });
}

class VaultStore::Lock
{
public:
    explicit Lock(HANDLE mutex) : mMutex(mutex)
    {
        DWORD wait = WaitForSingleObject(mMutex, INFINITE);
        mHeld = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~Lock()
    {
        if (mHeld)
            ReleaseMutex(mMutex);
    }
    bool Held() const { return mHeld; }

private:
    HANDLE mMutex;
    bool mHeld = false;
};

VaultStore::VaultStore(const std::wstring &root, const DiskIdentity &folder)
    : mRoot(root), mFolder(folder)
{
    const std::wstring lockName = LockNameOf(folder);
    mMutex = CreateMutexW(nullptr, FALSE, lockName.c_str());
    const DWORD bytes = 2 * sizeof(LONG64);
    mCountsMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes,
                                        (lockName + L"_counts").c_str());
    if (mCountsMapping)
        mCounts = static_cast<volatile LONG64 *>(MapViewOfFile(mCountsMapping, FILE_MAP_WRITE, 0, 0, bytes));
}

VaultStore::~VaultStore()
{
    if (mCounts)
        UnmapViewOfFile(const_cast<LONG64 *>(mCounts));
    if (mCountsMapping)
        CloseHandle(mCountsMapping);
    if (mMutex)
        CloseHandle(mMutex);
}

VaultStore::ChangeCounts VaultStore::Counts() const
{
    ChangeCounts counts;
    if (mCounts) {
        counts.changes = mCounts[0];
        counts.saves = mCounts[1];
    }
    return counts;
}

// Counted before the files change: a writer killed half-way still makes every other store look.
void VaultStore::AnnounceChange(ChangeKind kind)
{
    if (!mCounts)
        return;
    if (kind == ChangeKind::WholeState)
        InterlockedIncrement64(const_cast<LONG64 *>(&mCounts[1]));
    InterlockedIncrement64(const_cast<LONG64 *>(&mCounts[0]));
}

// The lock and the counts are named from the folder itself, not from the text of its path: every
// spelling that reaches the folder (another drive letter, a link) must meet the same lock. The
// volume's serial is left out: Wine gives it from the innermost drive letter mapped over the item,
// whatever letter a path names, so that a drive letter mapped while the vault is in use would give
// later callers a second lock.
DWORD VaultStore::LockName(const std::wstring &root, std::wstring &name)
{
    DiskIdentity identity;
    DWORD error = ReadDiskIdentity(root, identity);
    if (error == ERROR_SUCCESS)
        name = LockNameOf(identity);
    return error;
}

std::wstring VaultStore::LockNameOf(const DiskIdentity &folder)
{
    wchar_t text[64];
    _snwprintf(text, 64, L"ZemVault_%016llx", static_cast<unsigned long long>(folder.index));
    text[63] = 0;
    return text;
}

// A drive letter mapped anew (a share connected again, a mirror put back) would give this store's
// paths another folder than the one its lock keeps: writes there would meet no other writer's lock.
// Compared by the file index, as the lock is named (the volume's serial follows the drive letters
// Wine maps). A root that cannot be read is told by the load, as a vault that is gone.
HRESULT VaultStore::CheckRootIsTheLocksFolder()
{
    FileHandle root(OpenFolder(mRoot));
    return CheckRootIsTheLocksFolder(root);
}

HRESULT VaultStore::CheckRootIsTheLocksFolder(HANDLE root)
{
    ULONGLONG now = 0;
    if (ReadFileIndex(root, now) != ERROR_SUCCESS || now == mFolder.index)
        return S_OK;
    mError = L"The path '" + mRoot + L"' no longer reaches the vault folder it was opened on: log in to the vault again.";
    return E_ZEM_CANT_OPEN_DATABASE;
}

namespace {

// A vault whose state file was deleted leaves the archive of the versions it kept: a new vault made
// there sets it aside whole, as "archive.former<n>", so that its own archive files never meet them.
HRESULT SetFormerArchiveAside(const std::wstring &admin)
{
    const std::wstring archive = admin + L"\\archive";
    if (GetFileAttributesW(archive.c_str()) == INVALID_FILE_ATTRIBUTES)
        return S_OK;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int n = 1; n <= 1000 && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS); ++n)
        error = MoveFileExW(archive.c_str(), (archive + L".former" + std::to_wstring(n)).c_str(), 0) ? ERROR_SUCCESS : GetLastError();
    return error == ERROR_SUCCESS ? S_OK
                                  : VaultFail(HRESULT_FROM_WIN32(error), L"The archive folder '" + archive + L"' of a former vault cannot be set aside: "
                                                                             + WindowsErrorText(error) + L".");
}

} // namespace

HRESULT VaultStore::Create(const std::wstring &rootPath, const std::wstring &name)
{
    if (rootPath.empty() || name.empty())
        return E_INVALIDARG;
    std::wstring root = FullPath(rootPath);
    // A vault inside another's folder becomes an item of the other: moved or removed with it.
    std::wstring outer = VaultAbove(root);
    if (!outer.empty())
        return VaultFail(E_FVC_VAULT_EXISTS, L"The folder '" + root + L"' is inside the vault in '" + outer + L"'.");
    std::wstring inner = VaultBelow(root);
    if (!inner.empty())
        return VaultFail(E_FVC_VAULT_EXISTS, L"The folder '" + root + L"' holds the vault in '" + inner + L"'.");
    CreateDirectoryW(root.c_str(), nullptr);
    DiskIdentity folder;
    DWORD error = ReadDiskIdentity(root, folder);
    if (error != ERROR_SUCCESS)
        return VaultFail(HRESULT_FROM_WIN32(error),
                         L"The vault folder '" + root + L"' cannot be made: " + WindowsErrorText(error) + L".");
    VaultStore store(root, folder);
    Lock lock(store.mMutex);
    if (!lock.Held())
        return E_ZEM_LOCKED;
    if (GetFileAttributesW(store.StateFilePath().c_str()) != INVALID_FILE_ATTRIBUTES)
        return E_FVC_VAULT_EXISTS;
    std::wstring admin = root + L"\\.zemvault";
    CreateDirectoryW(admin.c_str(), nullptr);
    SetFileAttributesW(admin.c_str(), FILE_ATTRIBUTE_HIDDEN);
    HRESULT hr = SetFormerArchiveAside(admin);
    if (FAILED(hr))
        return hr;
    CreateDirectoryW((admin + L"\\archive").c_str(), nullptr);
    VaultState state;
    state.name = name;
    long rootId = state.NewId();
    state.folders[rootId] = VaultFolder{rootId, 0, std::wstring()};
    store.mState = state;
    return store.Save();
}

HRESULT VaultStore::Open(const std::wstring &rootPath, std::shared_ptr<VaultStore> &out, std::wstring &error)
{
    std::wstring root = FullPath(rootPath);
    DiskIdentity folder;
    DWORD opened = ReadDiskIdentity(root, folder);
    if (opened != ERROR_SUCCESS) {
        bool missing = GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES;
        error = missing ? L"The vault folder '" + root + L"' holds no vault state file."
                        : L"The vault folder '" + root + L"' cannot be opened: " + WindowsErrorText(opened) + L".";
        return missing ? E_FVC_VAULT_DOESNT_EXIST : E_ZEM_CANT_OPEN_DATABASE;
    }
    std::shared_ptr<VaultStore> store(new VaultStore(root, folder));
    HRESULT hr = store->Read([](const VaultState &) { return S_OK; });
    error = store->mError;
    if (SUCCEEDED(hr))
        out = store;
    return hr;
}

bool VaultStore::FileIdentity::operator==(const FileIdentity &o) const
{
    return size == o.size && CompareFileTime(&written, &o.written) == 0;
}

// One question to the file system, no open: a transaction pays this and nothing more while the
// file stays as this store left it.
HRESULT VaultStore::ReadIdentity(const std::wstring &path, FileIdentity &identity)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return HRESULT_FROM_WIN32(GetLastError());
    identity.size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    identity.written = data.ftLastWriteTime;
    return S_OK;
}

HRESULT VaultStore::ReadIdentity(HANDLE folder, const std::wstring &relative, FileIdentity &identity)
{
    FileHandle file(OpenBelow(folder, relative, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.Valid() || !GetFileInformationByHandle(file, &information))
        return HRESULT_FROM_WIN32(GetLastError());
    identity.size = (static_cast<long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    identity.written = information.ftLastWriteTime;
    return S_OK;
}

HRESULT VaultStore::ReadOwnIdentity(const std::wstring &path, FileIdentity &identity) const
{
    return mWriteRoot == INVALID_HANDLE_VALUE ? ReadIdentity(path, identity) : ReadIdentity(mWriteRoot, BelowRoot(path), identity);
}

std::shared_ptr<void> VaultStore::RootFolder() const
{
    if (mWriteRoot != INVALID_HANDLE_VALUE)
        return std::shared_ptr<void>(mWriteRoot, [](HANDLE) {});
    return std::shared_ptr<void>(OpenFolder(mRoot), [](HANDLE opened) {
        if (opened != INVALID_HANDLE_VALUE)
            CloseHandle(opened);
    });
}

HANDLE VaultStore::OpenOwnFile(const std::wstring &path, ACCESS_MASK access, ULONG share) const
{
    if (mWriteRoot == INVALID_HANDLE_VALUE)
        return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return OpenBelow(mWriteRoot, BelowRoot(path), access, share);
}

DWORD VaultStore::OwnAttributes(const std::wstring &path) const
{
    return mWriteRoot == INVALID_HANDLE_VALUE ? GetFileAttributesW(path.c_str()) : AttributesBelow(mWriteRoot, BelowRoot(path));
}

bool VaultStore::IsOwnFolderName(const std::wstring &name)
{
    return CompareStringOrdinal(name.c_str(), -1, OwnFolderName, -1, TRUE) == CSTR_EQUAL;
}

std::wstring VaultStore::IndexKey(const std::wstring &name)
{
    std::wstring key = name;
    if (!key.empty())
        CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

void VaultStore::BuildIndex()
{
    mIndex.folders.clear();
    mIndex.files.clear();
    for (const auto &[id, folder] : mState.folders)
        if (folder.parentId)
            mIndex.folders.emplace(std::make_pair(folder.parentId, IndexKey(folder.name)), id);
    for (const auto &[id, file] : mState.files)
        mIndex.files.emplace(std::make_pair(file.folderId, IndexKey(file.name)), id);
    mIndexValid = true;
}

// The state file is read again only when it is not the one loaded: another process or store
// wrote it since.
HRESULT VaultStore::Load(bool rootChecked)
{
    std::wstring path = StateFilePath();
    FileIdentity identity;
    if (FAILED(ReadOwnIdentity(path, identity))) {
        mLoaded = false;
        if (OwnAttributes(path) == INVALID_FILE_ATTRIBUTES) {
            mError = L"The vault folder '" + mRoot + L"' holds no vault state file.";
            return E_FVC_VAULT_DOESNT_EXIST;
        }
        mError = L"The vault state file '" + path + L"' cannot be read.";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    const bool asLoaded = mLoaded && identity == mLoadedIdentity;
    const ChangeCounts seen = Counts();
    if (asLoaded && seen.Shared() && seen.changes == mLoadedCounts.changes)
        return S_FALSE;
    // A file read holds it open, and a save cannot replace a state file held open: a store whose
    // drive letter maps another vault folder, whose lock it does not hold, reads nothing there.
    if (!rootChecked) {
        HRESULT checked = CheckRootIsTheLocksFolder();
        if (FAILED(checked)) {
            mLoaded = false;
            return checked;
        }
    }
    if (asLoaded) {
        // A whole save within one tick of the file system's clock, at the size of the file loaded,
        // leaves the file looking as loaded: only the count of whole saves tells. When nothing but
        // appends happened, the journal's new lines are all there is to read.
        size_t bytes = mJournalBytes;
        if (seen.Shared() && seen.saves == mLoadedCounts.saves && ReadJournal(mState, bytes) == S_OK) {
            mJournalBytes = bytes;
            mLoadedCounts = seen;
            return S_OK;
        }
    }
    if (identity.size > MaxStateBytes) {
        mLoaded = false;
        mError = L"The vault state file '" + path + L"' is larger than a vault state can be ("
            + std::to_wstring(identity.size) + L" bytes).";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    std::string text;
    if (FAILED(ReadWholeFile(OpenOwnFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE), text))) {
        mLoaded = false;
        mError = L"The vault state file '" + path + L"' cannot be read.";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    VaultState state;
    std::wstring damage;
    HRESULT hr = VaultState::FromText(text, state, damage);
    if (FAILED(hr)) {
        mError = L"The vault state file '" + path + L"' is damaged: " + damage + L".";
        mLoaded = false;
        return hr;
    }
    ChangeCounts counts = Counts();
    size_t journalBytes = 0;
    hr = ReadJournal(state, journalBytes);
    if (FAILED(hr)) {
        mLoaded = false;
        return hr;
    }
    ForgetWaitingVersions(state);
    mState = std::move(state);
    mJournalBytes = journalBytes;
    mLoadedIdentity = identity;
    mLoadedCounts = counts;
    mLoaded = true;
    mIndexValid = false;
    return S_OK;
}

// A new generation of the state: the journal, now folded in, extends the old one and goes. Written,
// put in place and looked at again below one open root: a write's, checked at its start.
HRESULT VaultStore::Save()
{
    std::wstring path = StateFilePath();
    const std::shared_ptr<void> root = RootFolder();
    ++mState.generation;
    std::string text = mState.ToText();
    AnnounceChange(ChangeKind::WholeState);
    HRESULT hr = ReplaceFileContents(root.get(), BelowRoot(path), text);
    if (SUCCEEDED(hr)) {
        RemoveOwnFile(root.get(), BelowRoot(JournalFilePath()));
        mJournalBytes = 0;
    } else {
        --mState.generation;
    }
    mLoadedCounts = Counts();
    mLoaded = SUCCEEDED(hr) && SUCCEEDED(ReadIdentity(root.get(), BelowRoot(path), mLoadedIdentity));
    if (FAILED(hr))
        mError = L"The vault state file '" + path + L"' cannot be written.";
    return hr;
}

namespace {

// true when the record changed.
bool ForgetLocalVersion(VaultState &state, long fileId)
{
    auto file = state.files.find(fileId);
    if (file == state.files.end() || !file->second.localVersion)
        return false;
    file->second.localVersion = 0;
    return true;
}

} // namespace

void VaultStore::ForgetWaitingVersions(VaultState &state) const
{
    const std::wstring list = VaultDiskWork::RetryListPath(DiskWorkFilePath());
    if (OwnAttributes(list) == INVALID_FILE_ATTRIBUTES)
        return;
    const std::shared_ptr<void> root = RootFolder();
    for (const VaultDiskWork::WaitingCopy &copy : VaultDiskWork::WaitingGiveBacks(root.get(), mRoot, DiskWorkFilePath()))
        ForgetLocalVersion(state, copy.fileId);
}

// Saved a generation further than the unfinished write's: its note, which goes after this save,
// names steps of no write this state can be taken to have saved.
HRESULT VaultStore::ForgetLocalVersions(const VaultDiskWork::Waiting &copies)
{
    bool changed = false;
    for (const VaultDiskWork::WaitingCopy &copy : copies)
        changed = ForgetLocalVersion(mState, copy.fileId) || changed;
    if (!changed)
        return S_OK;
    ++mState.generation;
    HRESULT hr = Save();
    if (FAILED(hr))
        mLoaded = false;
    return hr;
}

HRESULT VaultStore::LoadUnder(const Lock &lock, Access access)
{
    if (!lock.Held())
        return E_ZEM_LOCKED;
    // Only a write is checked here: the look costs an open of the folder (under Wine about what a
    // whole read costs), and a read of another folder loses nothing. An append checks too.
    HRESULT hr = access == Access::Write ? CheckRootIsTheLocksFolder(mWriteRoot) : S_OK;
    if (SUCCEEDED(hr))
        hr = Load(access == Access::Write);
    // Nothing changed since loaded (S_FALSE) leaves nothing to settle: a write announces its
    // change before it notes its first disk step. A settle is a write: a note is settled only where
    // a write could be made, since another folder's note may be a running write's. The root is
    // opened once (by a read after the load; a write's at its start) for the look and the settle: the
    // note settled and the state it is sorted by are of the folder the lock was named for, whatever
    // its drive letter comes to map.
    if (hr == S_OK && OwnAttributes(DiskWorkFilePath()) != INVALID_FILE_ATTRIBUTES) {
        const std::shared_ptr<void> root = RootFolder();
        hr = CheckRootIsTheLocksFolder(root.get());
        if (SUCCEEDED(hr))
            hr = VaultDiskWork::Settle(
                root.get(), mRoot, DiskWorkFilePath(), mState.generation, [this](const std::wstring &path) { return IsUnnamedArchive(path); },
                [this](const VaultDiskWork::Waiting &copies) { return ForgetLocalVersions(copies); }, mError);
    }
    if (FAILED(hr)) {
        mLoaded = false;
        return VaultFail(hr, mError);
    }
    return S_OK;
}

HRESULT VaultStore::Read(const std::function<HRESULT(const VaultState &)> &operation)
{
    Lock lock(mMutex);
    HRESULT hr = LoadUnder(lock, Access::Read);
    if (FAILED(hr))
        return hr;
    if (!mIndexValid)
        BuildIndex();
    return operation(mState);
}

HRESULT VaultStore::Write(const std::function<HRESULT(VaultState &)> &operation, const std::vector<std::wstring> &localFiles)
{
    Lock lock(mMutex);
    // Opened once the lock is held, and looked at before anything is read: every later step of the
    // write goes below it. A write nested in another on this thread holds its own.
    FileHandle root(lock.Held() ? OpenFolder(mRoot) : INVALID_HANDLE_VALUE);
    const HANDLE outer = std::exchange(mWriteRoot, static_cast<HANDLE>(root));
    HRESULT hr;
    try {
        hr = WriteUnder(lock, operation, localFiles);
    } catch (...) {
        mWriteRoot = outer;
        throw;
    }
    mWriteRoot = outer;
    return hr;
}

HRESULT VaultStore::WriteUnder(const Lock &lock, const std::function<HRESULT(VaultState &)> &operation,
                               const std::vector<std::wstring> &localFiles)
{
    HRESULT hr = LoadUnder(lock, Access::Write);
    if (FAILED(hr))
        return hr;
    // The load forgot the versions of the copies that wait: this write's save keeps that.
    VaultDiskWork::Waiting waiting = VaultDiskWork::RetryRemovals(
        mWriteRoot, mRoot, DiskWorkFilePath(),
        [&](const std::wstring &path) {
            return VaultRules::FileByPath(*this, mState, path, nullptr) != 0
                || std::any_of(localFiles.begin(), localFiles.end(), [&](const std::wstring &file) { return IsSameDiskItem(path, file); });
        },
        [this](const std::wstring &path) { return IsUnnamedArchive(path); },
        [&](long fileId) {
            auto file = mState.files.find(fileId);
            return file == mState.files.end() ? std::wstring() : VaultRules::FileLocalPath(*this, mState, file->second);
        });
    mIndexValid = false;
    VaultState before = mState;
    VaultDiskWork disk(mWriteRoot, mRoot, DiskWorkFilePath(), mState.generation + 1, [this] { AnnounceChange(ChangeKind::Append); });
    disk.SetWaiting(std::move(waiting));
    mDisk = &disk;
    try {
        hr = operation(mState);
        // A read made from inside the operation indexed a state that went on changing.
        mIndexValid = false;
        HRESULT saved = S_OK;
        if (SUCCEEDED(hr)) {
            HRESULT noted = disk.NoteWholeFiles();
            hr = FAILED(noted) ? noted : hr;
        }
        if (SUCCEEDED(hr)) {
            VaultDiskWork::KillPoint(0);
            saved = Save();
        }
        if (FAILED(hr) || FAILED(saved)) {
            mState = std::move(before);
            disk.End(false);
            mDisk = nullptr;
            HRESULT failed = FAILED(hr) ? hr : VaultFail(saved, mError);
            ForgetLocalVersions(disk.NotGivenBack());
            return failed;
        }
        VaultDiskWork::KillPoint(-1);
        disk.End(true);
        mDisk = nullptr;
        return hr;
    } catch (...) {
        // Left as a killed process leaves it: the next transaction reads the state again and
        // settles the disk work.
        mDisk = nullptr;
        mLoaded = false;
        mIndexValid = false;
        throw;
    }
}

HRESULT VaultStore::ReadJournal(VaultState &state, size_t &bytes)
{
    std::wstring path = JournalFilePath();
    FileHandle file(OpenOwnFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    if (!file.Valid()) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return bytes ? S_FALSE : S_OK;
        mError = L"The vault journal '" + path + L"' cannot be read.";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) {
        mError = L"The vault journal '" + path + L"' cannot be read.";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    if (size.QuadPart > MaxStateBytes) {
        mError = L"The vault journal '" + path + L"' is larger than a vault journal can be ("
            + std::to_wstring(size.QuadPart) + L" bytes).";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    if (size.QuadPart < static_cast<long long>(bytes))
        return S_FALSE;
    // Past its header, a journal is read on only while the header is still the one of this state.
    std::string header = VaultJournal::Header(state.generation), known, text;
    if (bytes && (!ReadRange(file, 0, header.size(), known) || known != header))
        return S_FALSE;
    if (!ReadRange(file, bytes, size.QuadPart, text)) {
        mError = L"The vault journal '" + path + L"' cannot be read.";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    std::vector<std::string> records;
    size_t consumed = 0;
    std::wstring damage;
    HRESULT hr = VaultJournal::ReadRecords(text, records, consumed, damage);
    size_t first = 0;
    if (SUCCEEDED(hr) && !bytes) {
        long generation = 0;
        // No complete header yet, or the journal of an older state, folded into this one: nothing to apply.
        if (records.empty())
            return S_OK;
        if (!VaultJournal::ReadHeader(records.front(), generation)) {
            damage = L"its header is damaged";
            hr = E_ZEM_CANT_OPEN_DATABASE;
        } else if (generation > state.generation) {
            damage = L"it extends a later state than the state file holds";
            hr = E_ZEM_CANT_OPEN_DATABASE;
        } else if (generation < state.generation) {
            return S_OK;
        }
        first = 1;
    }
    std::vector<VaultChange> changes;
    for (size_t i = first; SUCCEEDED(hr) && i < records.size(); ++i)
        if (!VaultJournal::ReadChanges(records[i], changes)) {
            damage = L"its record " + std::to_wstring(i + 1) + L" is malformed";
            hr = E_ZEM_CANT_OPEN_DATABASE;
        }
    if (FAILED(hr)) {
        mError = L"The vault journal '" + path + L"' is damaged: " + damage + L".";
        return hr;
    }
    for (const VaultChange &change : changes)
        change.ApplyTo(state);
    bytes += consumed;
    return S_OK;
}

HRESULT VaultStore::AppendJournal(const std::vector<VaultChange> &changes)
{
    std::string text = (mJournalBytes ? std::string() : VaultJournal::Header(mState.generation))
        + VaultJournal::Record(changes);
    // Looked at before anything is opened for writing: another folder's journal, held open for
    // writing here, would keep that folder's own writers out.
    HRESULT checked = CheckRootIsTheLocksFolder();
    if (FAILED(checked))
        return checked;
    std::wstring path = JournalFilePath();
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<long long>(mJournalBytes);
    DWORD written = 0;
    AnnounceChange(ChangeKind::Append);
    // Written where the last complete record ends: an append cut short, or the journal of an older
    // state, goes.
    bool ok = file.Valid() && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file)
        && WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    if (!ok) {
        mError = L"The vault journal '" + path + L"' cannot be written.";
        return E_ZEM_IO_ERROR;
    }
    mJournalBytes += text.size();
    mLoadedCounts = Counts();
    return S_OK;
}

bool VaultStore::JournalOutgrown() const
{
    return static_cast<long long>(mJournalBytes) > std::max(mLoadedIdentity.size, 64ll << 10);
}

HRESULT VaultStore::Change(const std::function<HRESULT(const VaultState &, std::vector<VaultChange> &)> &operation)
{
    Lock lock(mMutex);
    HRESULT hr = LoadUnder(lock, Access::Read);
    if (FAILED(hr))
        return hr;
    std::vector<VaultChange> changes;
    hr = operation(mState, changes);
    if (FAILED(hr) || changes.empty())
        return hr;
    HRESULT appended = AppendJournal(changes);
    if (FAILED(appended))
        return VaultFail(appended, mError);
    for (const VaultChange &change : changes)
        change.ApplyTo(mState);
    // The changes are kept in the journal whether the fold succeeds or not.
    if (JournalOutgrown())
        Save();
    return hr;
}

// By the name the vault gives an archive file only ("<file id>_<version>"): any other spelling
// might reach a file that a record names. The names a new one is made under ("<name>.new",
// "<name>.<16 digits>.new") no record names.
bool VaultStore::IsUnnamedArchive(const std::wstring &path) const
{
    const std::wstring folder = mRoot + L"\\.zemvault\\archive\\";
    if (path.size() <= folder.size() || !VaultRules::SameName(path.substr(0, folder.size()), folder))
        return false;
    std::wstring name = path.substr(folder.size());
    const bool made = name.size() > 4 && name.compare(name.size() - 4, 4, L".new") == 0;
    if (made) {
        name.erase(name.size() - 4);
        const size_t dot = name.find(L'.');
        if (dot != std::wstring::npos && name.size() - dot == 17
            && name.find_first_not_of(L"0123456789abcdef", dot + 1) == std::wstring::npos)
            name.erase(dot);
    }
    wchar_t *end = nullptr;
    const long id = wcstol(name.c_str(), &end, 10);
    const long version = *end == L'_' ? wcstol(end + 1, nullptr, 10) : 0;
    if (ArchivePath(id, version) != folder + name)
        return false;
    auto file = mState.files.find(id);
    return made || file == mState.files.end()
        || std::none_of(file->second.versions.begin(), file->second.versions.end(),
                        [&](const VaultVersion &v) { return v.version == version; });
}

std::wstring VaultStore::ArchivePath(long fileId, long version) const
{
    return mRoot + L"\\.zemvault\\archive\\" + std::to_wstring(fileId) + L"_" + std::to_wstring(version);
}
