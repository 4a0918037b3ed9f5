// One vault folder on disk: the state file, its journal and the archive of file versions under
// <root>\.zemvault, the local copies under <root> itself. Every change is a transaction under a
// machine-wide mutex, so that several client processes see one consistent vault. Small changes
// (dictionary entries, card values) are appended to the journal; the next write of the whole state
// folds them in. The state stays in memory and is read again only when another process (or
// another store) wrote the files: only the journal's new lines when nothing but appends happened.
#pragma once
#include "VaultState.h"
#include "DiskIdentity.h"
#include "VaultDiskWork.h"
#include <functional>
#include <map>
#include <memory>
#include <string>


class VaultStore
{
public:
    // Creates a new vault in a folder (created when missing); E_FVC_VAULT_EXISTS when the folder
    // holds one already, lies inside another vault's folder, or holds another vault's folder among
    // the first 10,000 folders below it.
    static HRESULT Create(const std::wstring &root, const std::wstring &name);
    // Opens an existing vault; a missing or damaged state file is refused, never reset.
    static HRESULT Open(const std::wstring &root, std::shared_ptr<VaultStore> &out, std::wstring &error);

    // The machine-wide name of a vault folder's lock: ERROR_SUCCESS, or the error of opening the folder.
    static DWORD LockName(const std::wstring &root, std::wstring &name);

    ~VaultStore();
    const std::wstring &Root() const { return mRoot; }

    // Runs an operation on the current state under the vault's lock. A read never writes; a
    // write saves the state when the operation succeeds and forgets its changes when it fails.
    HRESULT Read(const std::function<HRESULT(const VaultState &)> &operation);
    // A write that may take local files into the vault where they are (an add in place) names them:
    // a removal left to try again spares them, as it spares what a record names.
    HRESULT Write(const std::function<HRESULT(VaultState &)> &operation, const std::vector<std::wstring> &localFiles = {});
    // Runs an operation that decides on the current state which small changes to make; they are
    // appended to the journal and made in memory. A failed operation changes nothing.
    HRESULT Change(const std::function<HRESULT(const VaultState &, std::vector<VaultChange> &)> &operation);

    // The vault's own folder below its root, in any letter case: never an item of the vault.
    static constexpr const wchar_t *OwnFolderName = L".zemvault";
    static bool IsOwnFolderName(const std::wstring &name);

    std::wstring ArchivePath(long fileId, long version) const;
    // Writes a new archive file, inside Write only, below the root the write holds (whatever its
    // drive letter comes to map): made new beside its place and renamed there without replacing.
    // What a dead write left at a name no record names goes first (one another program holds waits
    // in the list of removals to try again, and the file is made under a name of this write's own);
    // any other file there is never written over. The failure comes with its description. from: a
    // file open to read, copied from where it stands.
    HRESULT CreateArchiveFile(const std::wstring &path, const std::string &contents);
    HRESULT CreateArchiveFile(const std::wstring &path, HANDLE from);
    // Inside Write only: whether what a dead write left at the name of a new archive file stays
    // there, held by another program (it waits in the list of removals to try again).
    bool ArchiveNameHeld(const std::wstring &path);
    // Whether a path is the one this store gives an archive file that no record of the state names,
    // or one of the names such a file is made under.
    bool IsUnnamedArchive(const std::wstring &path) const;
    std::wstring StateFilePath() const { return mRoot + L"\\.zemvault\\state.zem"; }
    std::wstring JournalFilePath() const { return mRoot + L"\\.zemvault\\journal.zem"; }
    std::wstring DiskWorkFilePath() const { return mRoot + L"\\.zemvault\\diskwork.zem"; }
    // The disk work of the write running on this store, valid inside Write only: its steps are
    // noted before they are taken, undone when the state is not saved, finished when it is.
    VaultDiskWork &DiskWork() { return *mDisk; }
    // The last failure's description (a damaged state file found by a later transaction).
    const std::wstring &LastError() const { return mError; }

    // A state or journal file larger than this is refused unread.
    static constexpr long long MaxStateBytes = 512ll << 20;

    // Folders and files by parent and name (upper case), valid inside a read transaction only:
    // null elsewhere, where the callers look through the state themselves.
    struct NameIndex
    {
        std::map<std::pair<long, std::wstring>, long> folders, files;
    };
    const NameIndex *Index() const { return mIndexValid ? &mIndex : nullptr; }
    static std::wstring IndexKey(const std::wstring &name);

private:
    // The lock's name tells the folder, whatever path reached it.
    VaultStore(const std::wstring &root, const DiskIdentity &folder);
    static std::wstring LockNameOf(const DiskIdentity &folder);
    // E_ZEM_CANT_OPEN_DATABASE, described, when the root's path no longer reaches the folder the
    // lock was named for (its drive letter now maps another folder): checked before every write.
    HRESULT CheckRootIsTheLocksFolder();
    // The same of the root open already.
    HRESULT CheckRootIsTheLocksFolder(HANDLE root);
    // rootChecked: the root's path was just shown to reach the lock's folder; else it is looked at
    // before any file but the state file's attributes is read.
    HRESULT Load(bool rootChecked);
    class Lock;
    // A write's load, disk work and save, the lock held and the root opened (mWriteRoot).
    HRESULT WriteUnder(const Lock &lock, const std::function<HRESULT(VaultState &)> &operation,
                       const std::vector<std::wstring> &localFiles);
    // The root a running write holds, else the root opened now by its path.
    std::shared_ptr<void> RootFolder() const;
    // One of the vault's own files by its path (below the root): opened to read it below the root a
    // running write holds, else by its path.
    HANDLE OpenOwnFile(const std::wstring &path, ACCESS_MASK access, ULONG share) const;
    // Its attributes, read the same way; INVALID_FILE_ATTRIBUTES when it cannot be read.
    DWORD OwnAttributes(const std::wstring &path) const;
    std::wstring BelowRoot(const std::wstring &path) const { return path.substr(mRoot.size() + 1); }
    HRESULT CreateArchiveFile(const std::wstring &path, const std::function<bool(HANDLE)> &write);
    // Loads what changed since, once the lock is held.
    enum class Access { Read, Write };
    HRESULT LoadUnder(const Lock &lock, Access access);
    HRESULT Save();
    // The local copies that are not shown to be the versions their records name (by the records'
    // ids): the records name none, so that a get or a check-out fetches them again. Saved: by a
    // settle or a failed write whose give-backs wait.
    HRESULT ForgetLocalVersions(const VaultDiskWork::Waiting &copies);
    // The same in a state loaded, of the copies the list of steps to try again has waiting, unsaved:
    // every reader answers as the records will once those are settled, whether or not the write that
    // left them waiting came to save that.
    void ForgetWaitingVersions(VaultState &state) const;
    // Applies the journal's lines from an offset (0: from its header) to a state of its
    // generation. S_FALSE when the journal is no longer the one read up to that offset.
    HRESULT ReadJournal(VaultState &state, size_t &bytes);
    HRESULT AppendJournal(const std::vector<VaultChange> &changes);
    // Folds the journal into the state file once it outgrows it.
    bool JournalOutgrown() const;
    void BuildIndex();
    // The machine-wide counts of this vault's changes: every change, and the writes of the whole
    // state among them; unshared (-1) when the mapping failed, and then every transaction reads the file.
    struct ChangeCounts
    {
        LONG64 changes = -1, saves = -1;
        bool Shared() const { return changes >= 0; }
    };
    ChangeCounts Counts() const;
    enum class ChangeKind { Append, WholeState };
    void AnnounceChange(ChangeKind kind);

    // What tells a state file from the one loaded: the machine-wide counts (file times are too
    // coarse to tell two quick saves apart, and a save may leave the size as it was), and the
    // file's size and write time for a file changed by other means.
    struct FileIdentity
    {
        long long size = -1;
        FILETIME written = {};
        bool operator==(const FileIdentity &o) const;
    };
    static HRESULT ReadIdentity(const std::wstring &path, FileIdentity &identity);
    // The same of one of the vault's own files below the root a running write holds, else by its path.
    HRESULT ReadOwnIdentity(const std::wstring &path, FileIdentity &identity) const;
    // The same of a file by its path below a folder open already.
    static HRESULT ReadIdentity(HANDLE folder, const std::wstring &relative, FileIdentity &identity);

    std::wstring mRoot;
    DiskIdentity mFolder;   // of the root when the store was opened
    HANDLE mMutex = nullptr;
    VaultState mState;
    FileIdentity mLoadedIdentity;
    HANDLE mCountsMapping = nullptr;
    volatile LONG64 *mCounts = nullptr;  // changes, whole saves; shared by every store of this vault on the machine
    ChangeCounts mLoadedCounts;
    size_t mJournalBytes = 0;            // of the journal read and applied; 0: none of this state
    bool mLoaded = false;
    NameIndex mIndex;
    bool mIndexValid = false;
    std::wstring mError;
    VaultDiskWork *mDisk = nullptr;
    // The root a running write opened once its lock was held, and checked: its load, its disk work
    // and its save go below it, whatever the root's drive letter comes to map meanwhile.
    HANDLE mWriteRoot = INVALID_HANDLE_VALUE;
};

// Closes a handle when it goes: a file's, or a search's.
template <BOOL(WINAPI *Close)(HANDLE)>
class ScopedHandle
{
public:
    explicit ScopedHandle(HANDLE handle) : mHandle(handle) {}
    ~ScopedHandle()
    {
        if (Valid())
            Close(mHandle);
    }
    ScopedHandle(const ScopedHandle &) = delete;
    ScopedHandle &operator=(const ScopedHandle &) = delete;
    bool Valid() const { return mHandle != INVALID_HANDLE_VALUE; }
    operator HANDLE() const { return mHandle; }

private:
    HANDLE mHandle;
};
using FileHandle = ScopedHandle<CloseHandle>;
using FindHandle = ScopedHandle<FindClose>;

// A folder opened to look at it and to open its items by their paths below it.
HANDLE OpenFolder(const std::wstring &path);
// Opens or makes an item by its path below a folder open already: the folder's, whatever a drive
// letter maps or a link swaps meanwhile. options: FILE_NON_DIRECTORY_FILE, FILE_DIRECTORY_FILE, or
// 0 for either; never the folder itself. INVALID_HANDLE_VALUE, with the Windows error set, on failure.
HANDLE OpenBelow(HANDLE folder, const std::wstring &relative, ACCESS_MASK access, ULONG share,
                 ULONG options = FILE_NON_DIRECTORY_FILE, ULONG disposition = FILE_OPEN);

// Writes a file by its path below a folder open already next to it and renames it over the file,
// below the folder, so that a reader never sees half a file.
HRESULT ReplaceFileContents(HANDLE folder, const std::wstring &relative, const std::string &text);
