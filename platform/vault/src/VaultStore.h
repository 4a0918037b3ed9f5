// One vault folder on disk: the state file and the archive of file versions under
// <root>\.zemvault, the local copies under <root> itself. Every change is a transaction under a
// machine-wide mutex, so that several client processes see one consistent vault. The state stays
// in memory and is read again only when another process (or another store) wrote the file.
#pragma once
#include "VaultState.h"
#include <functional>
#include <map>
#include <memory>
#include <string>

class VaultStore
{
public:
    // Creates a new vault in a folder (created when missing); E_FVC_VAULT_EXISTS when the folder
    // holds one already.
    static HRESULT Create(const std::wstring &root, const std::wstring &name);
    // Opens an existing vault; a missing or damaged state file is refused, never reset.
    static HRESULT Open(const std::wstring &root, std::shared_ptr<VaultStore> &out, std::wstring &error);

    ~VaultStore();
    const std::wstring &Root() const { return mRoot; }

    // Runs an operation on the current state under the vault's lock. A read never writes; a
    // write saves the state when the operation succeeds and forgets its changes when it fails.
    HRESULT Read(const std::function<HRESULT(const VaultState &)> &operation);
    HRESULT Write(const std::function<HRESULT(VaultState &)> &operation);

    std::wstring ArchivePath(long fileId, long version) const;
    std::wstring StateFilePath() const { return mRoot + L"\\.zemvault\\state.zem"; }
    // The last failure's description (a damaged state file found by a later transaction).
    const std::wstring &LastError() const { return mError; }

    // A state file larger than this is refused unread.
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
    explicit VaultStore(const std::wstring &root);
    HRESULT Load();
    HRESULT Save();
    void BuildIndex();
    LONG64 Saves() const;

    // What tells a state file from the one loaded: the machine-wide count of saves of this vault
    // (file times are too coarse to tell two quick saves apart), and the file's size and write
    // time for a file changed by other means.
    struct FileIdentity
    {
        long long size = -1;
        FILETIME written = {};
        bool operator==(const FileIdentity &o) const;
    };
    static HRESULT ReadIdentity(const std::wstring &path, FileIdentity &identity);

    class Lock;
    std::wstring mRoot;
    HANDLE mMutex = nullptr;
    VaultState mState;
    FileIdentity mLoadedIdentity;
    HANDLE mSavesMapping = nullptr;
    volatile LONG64 *mSaves = nullptr;   // shared by every store of this vault on the machine
    LONG64 mLoadedSaves = -1;
    bool mLoaded = false;
    NameIndex mIndex;
    bool mIndexValid = false;
    std::wstring mError;
};
