#include "VaultStore.h"
#include "VaultErrors.h"
#include "ZemErrorCodes.h"
#include <algorithm>
#include <cwctype>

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

std::wstring MutexName(const std::wstring &root)
{
    uint64_t hash = 1469598103934665603ull;
    for (wchar_t c : root) {
        hash ^= static_cast<uint16_t>(towupper(c));
        hash *= 1099511628211ull;
    }
    wchar_t name[64];
    _snwprintf(name, 64, L"ZemVault_%016llx", static_cast<unsigned long long>(hash));
    name[63] = 0;
    return name;
}

HRESULT ReadWholeFile(const std::wstring &path, std::string &out)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > VaultStore::MaxStateBytes) {
        CloseHandle(file);
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    out.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    BOOL ok = out.empty() || ReadFile(file, &out[0], static_cast<DWORD>(out.size()), &read, nullptr);
    CloseHandle(file);
    return ok && read == out.size() ? S_OK : E_ZEM_IO_ERROR;
}

// Writes next to the target and renames over it, so that a reader never sees half a file.
HRESULT ReplaceFileContents(const std::wstring &path, const std::string &text)
{
    std::wstring temp = path + L".new";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)
        && written == text.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok || !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return E_ZEM_IO_ERROR;
    }
    return S_OK;
}

} // namespace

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

VaultStore::VaultStore(const std::wstring &root)
    : mRoot(root), mMutex(CreateMutexW(nullptr, FALSE, MutexName(root).c_str()))
{
    mSavesMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG64),
                                       (MutexName(root) + L"_saves").c_str());
    if (mSavesMapping)
        mSaves = static_cast<volatile LONG64 *>(MapViewOfFile(mSavesMapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG64)));
}

VaultStore::~VaultStore()
{
    if (mSaves)
        UnmapViewOfFile(const_cast<LONG64 *>(mSaves));
    if (mSavesMapping)
        CloseHandle(mSavesMapping);
    if (mMutex)
        CloseHandle(mMutex);
}

LONG64 VaultStore::Saves() const
{
    // Without the shared count every transaction reads the file.
    return mSaves ? *mSaves : -2;
}

HRESULT VaultStore::Create(const std::wstring &rootPath, const std::wstring &name)
{
    if (rootPath.empty() || name.empty())
        return E_INVALIDARG;
    std::wstring root = FullPath(rootPath);
    VaultStore store(root);
    Lock lock(store.mMutex);
    if (!lock.Held())
        return E_ZEM_LOCKED;
    if (GetFileAttributesW(store.StateFilePath().c_str()) != INVALID_FILE_ATTRIBUTES)
        return E_FVC_VAULT_EXISTS;
    CreateDirectoryW(root.c_str(), nullptr);
    std::wstring admin = root + L"\\.zemvault";
    CreateDirectoryW(admin.c_str(), nullptr);
    SetFileAttributesW(admin.c_str(), FILE_ATTRIBUTE_HIDDEN);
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
    std::shared_ptr<VaultStore> store(new VaultStore(FullPath(rootPath)));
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
HRESULT VaultStore::Load()
{
    std::wstring path = StateFilePath();
    FileIdentity identity;
    if (FAILED(ReadIdentity(path, identity))) {
        mLoaded = false;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            mError = L"The vault folder '" + mRoot + L"' holds no vault state file.";
            return E_FVC_VAULT_DOESNT_EXIST;
        }
        mError = L"The vault state file '" + path + L"' cannot be read.";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    if (mLoaded && identity == mLoadedIdentity && Saves() == mLoadedSaves && mLoadedSaves != -2)
        return S_OK;
    if (identity.size > MaxStateBytes) {
        mLoaded = false;
        mError = L"The vault state file '" + path + L"' is larger than a vault state can be ("
            + std::to_wstring(identity.size) + L" bytes).";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    std::string text;
    if (FAILED(ReadWholeFile(path, text))) {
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
    mState = std::move(state);
    mLoadedIdentity = identity;
    mLoadedSaves = Saves();
    mLoaded = true;
    mIndexValid = false;
    return S_OK;
}

HRESULT VaultStore::Save()
{
    std::wstring path = StateFilePath();
    std::string text = mState.ToText();
    HRESULT hr = ReplaceFileContents(path, text);
    if (SUCCEEDED(hr) && mSaves)
        InterlockedIncrement64(const_cast<LONG64 *>(mSaves));
    mLoadedSaves = Saves();
    mLoaded = SUCCEEDED(hr) && SUCCEEDED(ReadIdentity(path, mLoadedIdentity));
    if (FAILED(hr))
        mError = L"The vault state file '" + path + L"' cannot be written.";
    return hr;
}

HRESULT VaultStore::Read(const std::function<HRESULT(const VaultState &)> &operation)
{
    Lock lock(mMutex);
    if (!lock.Held())
        return E_ZEM_LOCKED;
    HRESULT hr = Load();
    if (FAILED(hr))
        return VaultFail(hr, mError);
    if (!mIndexValid)
        BuildIndex();
    return operation(mState);
}

HRESULT VaultStore::Write(const std::function<HRESULT(VaultState &)> &operation)
{
    Lock lock(mMutex);
    if (!lock.Held())
        return E_ZEM_LOCKED;
    HRESULT hr = Load();
    if (FAILED(hr))
        return VaultFail(hr, mError);
    mIndexValid = false;
    VaultState before = mState;
    hr = operation(mState);
    // A read made from inside the operation indexed a state that went on changing.
    mIndexValid = false;
    if (FAILED(hr)) {
        mState = std::move(before);
        return hr;
    }
    HRESULT saved = Save();
    if (FAILED(saved)) {
        mState = std::move(before);
        return VaultFail(saved, mError);
    }
    return hr;
}

std::wstring VaultStore::ArchivePath(long fileId, long version) const
{
    return mRoot + L"\\.zemvault\\archive\\" + std::to_wstring(fileId) + L"_" + std::to_wstring(version);
}
