// One vault folder on disk: the state file and the archive of file versions under
// <root>\.zemvault, the local copies under <root> itself. Every change is a transaction under a
// machine-wide mutex, so that several client processes see one consistent vault.
#pragma once
#include "VaultState.h"
#include <functional>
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

private:
    explicit VaultStore(const std::wstring &root);
    HRESULT Load();
    HRESULT Save();

    class Lock;
    std::wstring mRoot;
    HANDLE mMutex = nullptr;
    VaultState mState;
    std::string mLoadedText;
    bool mLoaded = false;
    std::wstring mError;
};
