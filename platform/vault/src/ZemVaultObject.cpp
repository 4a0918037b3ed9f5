/*
 * Implements the vault's COM object: it logs a Windows user in, looks up vault objects by path, id
 * or name, and changes the vault's set-up. LoginAuto finds the store's folder in the registry,
 * opens the store, matches the Windows user and leaves the result in mSession, on which the later
 * operations depend. The usual operation hands a body to Call; the body clears its out-parameter,
 * reads or changes the state through the session's store, and builds the returned object from an
 * id or name once the store call has returned. Set-up changes go through Administer, which admits
 * a single user. The testing methods at the end bypass Call and set what later calls will see.
 */
#include "ZemVaultObject.h"
#include "ZemBatch.h"
#include "ZemCardReader.h"
#include "ZemDictionary.h"
#include "ZemFile.h"
#include "ZemFolder.h"
#include "ZemPosition.h"
#include "ZemPrincipal.h"
#include "ZemSerialNumbers.h"
#include "ZemTask.h"
#include "ZemWorkflow.h"
#include <shlwapi.h>

using namespace VaultRules;

// Each known vault has a subkey of its own name below this key, in the current user's hive, and
// its "Location" value holds the store's root folder.
const wchar_t VaultsKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults";

namespace {

// A failed query gives empty text, not an error. LoginAuto then looks for a user with an empty
// name, which CreatePrincipal refuses to create.
std::wstring WindowsUserName()
{
    wchar_t name[256];
    DWORD size = 256;
    return GetUserNameW(name, &size) ? std::wstring(name) : std::wstring();
}

std::wstring ComputerName()
{
    // MAX_COMPUTERNAME_LENGTH leaves out the terminating null, hence the extra element here and in
    // the size.
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? std::wstring(name) : std::wstring();
}

// Turns a vault name into its root folder. On failure root is left untouched and the error text
// names the vault.
HRESULT VaultLocation(const std::wstring &vaultName, std::wstring &root)
{
    std::wstring key = std::wstring(VaultsKey) + L"\\" + vaultName;
    wchar_t path[MAX_PATH];
    // RegGetValueW counts in bytes, not characters, so this is the size of the whole array. A
    // longer path makes the query fail and is reported as an unknown vault.
    DWORD size = sizeof path;
    // The name becomes the last part of the key path, so a backslash in it would reach a deeper
    // key, and an empty name would query the parent key. Both are refused before the registry is
    // read. RRF_RT_REG_SZ rejects values that are not plain strings and ensures the text is
    // null-terminated.
    if (vaultName.empty() || vaultName.find(L'\\') != std::wstring::npos
        || RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Location", RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
        return VaultFail(E_FVC_VAULT_DOESNT_EXIST, L"No vault named '" + vaultName + L"' is known on this computer.");
    root = path;
    return S_OK;
}

// Names compare ordinally and without regard to case, so "ANNA" finds "anna". Users and groups are
// searched apart through the group flag. The result 0 means not found, so no principal may ever
// have the id 0.
long PrincipalByName(const VaultState &state, const std::wstring &name, bool group)
{
    for (const auto &[id, p] : state.principals)
        if (p.group == group && CompareStringOrdinal(p.name.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL)
            return id;
    return 0;
}

// The first principal that is not a group, in the container's order, counts as the vault's
// administrator. Without users the result is 0, which no login yields, since LoginAuto refuses a
// user id of 0.
long FirstUser(const VaultState &state)
{
    for (const auto &[id, p] : state.principals)
        if (!p.group)
            return id;
    return 0;
}


} // namespace

// Wraps a set-up change in three layers: Call, then the store's Write, then the administrator
// check. The body runs only if the check passes, and it gets the same state the check looked at.
template <class F>
HRESULT CZemVault::Administer(const wchar_t *operation, F &&body)
{
    return Call(operation, [&] {
        return mSession->Store().Write([&](VaultState &state) {
            // Checked inside Write so that the answer cannot go stale between the check and the
            // change. It follows the session's current user, so SetLoggedInUser affects it too.
            if (mSession->UserId() != FirstUser(state))
                return VaultFail(E_ZEM_PERMISSION_DENIED, L"Only the vault's administrator may change its set-up.");
            return body(state);
        });
    });
}

// ---------------------------------------------------------------- IZemVault

STDMETHODIMP CZemVault::LoginAuto(BSTR bsVaultName, long)
{
    // A second login is refused until LogOut has dropped the session. This method reports its
    // errors itself instead of using Call, because there is no session yet.
    if (mSession)
        return ReportVaultError(E_ZEM_ALREADY_LOGGED_IN, __uuidof(IZemVaultEx)), E_ZEM_ALREADY_LOGGED_IN;
    std::wstring root, error;
    HRESULT hr = VaultLocation(TextOf(bsVaultName), root);
    std::shared_ptr<VaultStore> store;
    // Each step runs only if the one before succeeded, so hr keeps the first failure.
    if (SUCCEEDED(hr))
        hr = VaultStore::Open(root, store, error);
    // Open hands its explanation back in error, which is recorded here. If VaultLocation failed,
    // error is still empty and the message recorded there stays in place.
    if (FAILED(hr) && !error.empty())
        VaultFail(hr, error);
    long userId = 0;
    std::wstring user = WindowsUserName();
    if (SUCCEEDED(hr))
        hr = store->Read([&](const VaultState &state) {
            // Only users are searched, so a group that bears the Windows user's name does not
            // allow a login.
            userId = PrincipalByName(state, user, false);
            return userId ? S_OK : VaultFail(E_ZEM_LOGIN_FAILED, L"The Windows user '" + user + L"' is no user of the vault.");
        });
    if (FAILED(hr)) {
        ReportVaultError(hr, __uuidof(IZemVaultEx));
        return hr;
    }
    // The session is created only after every step has succeeded, so a failed login leaves the
    // object logged out and free to try again.
    mSession = std::make_shared<VaultSession>(store, userId, ComputerName());
    ClearVaultError();
    return S_OK;
}

STDMETHODIMP CZemVault::LogOut()
{
    return Call(L"LogOut", [&] {
        // Drops this object's reference only. The session and its store live on for as long as
        // another holder shares them.
        mSession.reset();
        return S_OK;
    });
}

STDMETHODIMP CZemVault::IsLoggedIn(VARIANT_BOOL *pbLoggedIn)
{
    // Answers without Call, since it must work with no session. The state is given twice:
    // VARIANT_TRUE with S_OK, or VARIANT_FALSE with S_FALSE. S_FALSE passes SUCCEEDED, so a caller
    // that tests only for success must read the out value.
    HRESULT hr = ClearOut(pbLoggedIn);
    if (SUCCEEDED(hr))
        *pbLoggedIn = mSession ? VARIANT_TRUE : VARIANT_FALSE;
    return FAILED(hr) ? hr : mSession ? S_OK : S_FALSE;
}

STDMETHODIMP CZemVault::QueryVaultVersion(long *plMajor, long *plMinor)
{
    return Call(L"QueryVaultVersion", [&] {
        // Both pointers are checked before either number is written, so a missing one never leaves
        // a half-filled answer.
        HRESULT hr = ClearOut(plMajor);
        if (SUCCEEDED(hr))
            hr = ClearOut(plMinor);
        if (SUCCEEDED(hr)) {
            *plMajor = mVersionMajor;
            *plMinor = mVersionMinor;
        }
        return hr;
    });
}

// Answered before a login too: a client describes the failure of its login with it.
STDMETHODIMP CZemVault::DescribeErrorCode(long lCode, BSTR *pbsName, BSTR *pbsDescription)
{
    // Either out-parameter may be null if the caller does not want that text. Both are cleared
    // first, so that each failure below leaves null pointers behind.
    if (pbsName)
        *pbsName = nullptr;
    if (pbsDescription)
        *pbsDescription = nullptr;
    // Call is not used here because the method must also answer without a session. When there is
    // one, its Enter still runs first and can end the operation.
    if (mSession) {
        HRESULT hr = mSession->Enter(L"DescribeErrorCode");
        if (FAILED(hr))
            return ReportVaultError(hr, __uuidof(IZemVaultEx)), hr;
    }
    std::wstring name, description;
    if (!DescribeVaultError(lCode, name, description))
        return ReportVaultError(E_INVALIDARG, __uuidof(IZemVaultEx)), E_INVALIDARG;
    if (pbsName && FAILED(CopyText(name, pbsName)))
        return E_OUTOFMEMORY;
    if (pbsDescription && FAILED(CopyText(description, pbsDescription))) {
        // The name was already allocated for the caller. It is freed and cleared here because a
        // caller does not expect to own anything after a failure.
        if (pbsName) {
            SysFreeString(*pbsName);
            *pbsName = nullptr;
        }
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CZemVault::QueryVaultName(BSTR *pbsName)
{
    return Call(L"QueryVaultName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : mSession->Store().Read([&](const VaultState &state) { return CopyText(state.name, pbsName); });
    });
}

STDMETHODIMP CZemVault::QueryRootFolder(IZemFolder **ppoFolder)
{
    return Call(L"QueryRootFolder", [&] {
        HRESULT hr = ClearOut(ppoFolder);
        long root = 0;
        // Only the id leaves the read; the folder object is built after Read has returned. The
        // other lookups follow the same pattern.
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                root = state.RootFolderId();
                return S_OK;
            });
        return FAILED(hr) ? hr : CZemFolder::Make(mSession, root, ppoFolder);
    });
}

STDMETHODIMP CZemVault::LookUpFolderByPath(BSTR bsPath, IZemFolder **ppoFolder)
{
    return Call(L"LookUpFolderByPath", [&] {
        HRESULT hr = ClearOut(ppoFolder);
        long folder = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                folder = FolderByPath(mSession->Store(), state, TextOf(bsPath));
                return S_OK;
            });
        // A path that leads to no folder is not an error: the result is S_FALSE and the out
        // pointer stays null.
        return FAILED(hr) ? hr : folder ? CZemFolder::Make(mSession, folder, ppoFolder) : S_FALSE;
    });
}

STDMETHODIMP CZemVault::LookUpObject(long lKind, long lId, IDispatch **ppoObject)
{
    return Call(L"LookUpObject", [&] {
        HRESULT hr = ClearOut(ppoObject);
        if (FAILED(hr))
            return hr;
        // Works in two passes: the first checks in the store that the id exists and is of the kind
        // asked for, the second builds the matching object.
        bool known = false;
        hr = mSession->Store().Read([&](const VaultState &state) {
            // Users and groups share one id space, so the id alone is not enough. Asking for a
            // user with a group's id fails with E_ZEM_INVALID_ID.
            auto principal = state.principals.find(lId);
            switch (lKind) {
            case ZemObj_File: known = state.files.count(lId) > 0; break;
            case ZemObj_Folder: known = state.folders.count(lId) > 0; break;
            case ZemObj_User: known = principal != state.principals.end() && !principal->second.group; break;
            case ZemObj_Group: known = principal != state.principals.end() && principal->second.group; break;
            default: return E_INVALIDARG;
            }
            return known ? S_OK : VaultFail(E_ZEM_INVALID_ID, L"No object of kind " + std::to_wstring(lKind)
                                                               + L" has the id " + std::to_wstring(lId) + L".");
        });
        if (FAILED(hr))
            return hr;
        // Unknown kinds were already refused in the read above, so the default branch can only
        // mean a group. A new kind needs a case in both switches, or it would be built as a group.
        switch (lKind) {
        case ZemObj_File: {
            // The smart pointer holds the reference from Make, and QueryInterface adds the
            // caller's own. On return the first is released, which leaves the caller with exactly
            // one.
            CComPtr<IZemFile> file;
            hr = CZemFile::Make(mSession, lId, &file);
            return FAILED(hr) ? hr : file->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(ppoObject));
        }
        case ZemObj_Folder: {
            CComPtr<IZemFolder> folder;
            hr = CZemFolder::Make(mSession, lId, &folder);
            return FAILED(hr) ? hr : folder->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(ppoObject));
        }
        case ZemObj_User: {
            CComPtr<IZemUser> user;
            hr = CZemUser::Make(mSession, lId, &user);
            return FAILED(hr) ? hr : user->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(ppoObject));
        }
        default: {
            CComPtr<IZemGroup> group;
            hr = CZemGroup::Make(mSession, lId, &group);
            return FAILED(hr) ? hr : group->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(ppoObject));
        }
        }
    });
}

STDMETHODIMP CZemVault::OpenDictionary(BSTR bsName, VARIANT_BOOL bCreate, IZemDictionary **ppoDictionary)
{
    return Call(L"OpenDictionary", [&] {
        HRESULT hr = ClearOut(ppoDictionary);
        std::wstring name = TextOf(bsName);
        if (SUCCEEDED(hr) && name.empty())
            hr = E_INVALIDARG;
        bool exists = false;
        // Used when nothing may be created: it only notes whether the dictionary is there, and
        // absence later becomes S_FALSE.
        auto find = [&](const VaultState &state) {
            exists = state.dictionaries.count(name) > 0;
            return S_OK;
        };
        // Creation goes through Change, which takes a list of single changes, rather than Write,
        // which hands out the whole state. If the dictionary exists already, the list stays empty
        // and the existing one is opened, so bCreate never replaces content.
        if (SUCCEEDED(hr))
            hr = bCreate ? mSession->Store().Change([&](const VaultState &state, std::vector<VaultChange> &changes) {
                if (!state.dictionaries.count(name))
                    changes.push_back(VaultChange::Dictionary(name));
                exists = true;
                return S_OK;
            })
                         : mSession->Store().Read(find);
        return FAILED(hr) ? hr : exists ? CZemDictionary::Make(mSession, name, ppoDictionary) : S_FALSE;
    });
}

STDMETHODIMP CZemVault::RemoveDictionary(BSTR bsName)
{
    return Call(L"RemoveDictionary", [&] {
        return mSession->Store().Write([&](VaultState &state) {
            // The number of erased entries decides the result: 1 gives S_OK, and 0, for a name
            // that is not there, gives S_FALSE.
            return state.dictionaries.erase(TextOf(bsName)) ? S_OK : S_FALSE;
        });
    });
}

STDMETHODIMP CZemVault::SetAddInDialogWindows(long lDialogWnd, long lParentWnd)
{
    return Call(L"SetAddInDialogWindows", [&] {
        // Kept on this object and not in the session, so LogOut does not reset them.
        mDialogWnd = lDialogWnd;
        mDialogParentWnd = lParentWnd;
        return S_OK;
    });
}

STDMETHODIMP CZemVault::QueryComputerName(BSTR *pbsName)
{
    return Call(L"QueryComputerName", [&] {
        HRESULT hr = ClearOut(pbsName);
        return FAILED(hr) ? hr : CopyText(mSession->Computer(), pbsName);
    });
}

STDMETHODIMP CZemVault::QueryCheckedOutFiles(SAFEARRAY **ppsaFiles)
{
    return Call(L"QueryCheckedOutFiles", [&] {
        HRESULT hr = ClearOut(ppsaFiles);
        std::vector<VaultIdPairRecord> files;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                // Selects the files whose check-out belongs to the session's user, on whatever
                // computer that was done. Each result pairs the file's id with its folder's id.
                for (const auto &[id, f] : state.files)
                    if (f.checkOutUser == mSession->UserId())
                        files.push_back(VaultIdPairRecord{id, f.folderId});
                return S_OK;
            });
        return FAILED(hr) ? hr : RecordsToArray(files, ppsaFiles);
    });
}

STDMETHODIMP CZemVault::BrowseForFolder(long, BSTR, IZemFolder **ppoFolder)
{
    return Call(L"BrowseForFolder", [&] {
        HRESULT hr = ClearOut(ppoFolder);
        // No dialog is shown: the answer is the path stored by SetBrowseAnswers. An empty one
        // gives S_FALSE and a null folder.
        if (FAILED(hr) || mSession->browseFolder.empty())
            return FAILED(hr) ? hr : S_FALSE;
        long folder = 0;
        hr = mSession->Store().Read([&](const VaultState &state) {
            folder = FolderByPath(mSession->Store(), state, mSession->browseFolder);
            // A stored path that leads to no folder is a failure here, whereas LookUpFolderByPath
            // answers S_FALSE for it.
            return folder ? S_OK : E_ZEM_FOLDER_NOT_FOUND;
        });
        return FAILED(hr) ? hr : CZemFolder::Make(mSession, folder, ppoFolder);
    });
}

STDMETHODIMP CZemVault::LookUpFileByPath(BSTR bsPath, IZemFolder **ppoFolder, IZemFile **ppoFile)
{
    return Call(L"LookUpFileByPath", [&] {
        // The folder is optional and the file is required. The folder pointer is cleared first, so
        // it is null even when the file pointer turns out to be missing.
        if (ppoFolder)
            *ppoFolder = nullptr;
        HRESULT hr = ClearOut(ppoFile);
        if (SUCCEEDED(hr) && (!bsPath || !*bsPath))
            hr = E_INVALIDARG;
        long file = 0, folder = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                // FileByPath also fills in the folder's id, which both the permission check and
                // the folder object need.
                file = FileByPath(mSession->Store(), state, TextOf(bsPath), &folder);
                // Checked only once the file is found: a wrong path gives S_FALSE, while an
                // existing file in a folder closed to the user gives a permission error.
                if (file && IsDenied(state, folder, mSession->UserId(), ZemPerm_Read))
                    return VaultFail(E_ZEM_PERMISSION_DENIED, L"You may not read the folder of '" + TextOf(bsPath) + L"'.");
                return S_OK;
            });
        if (FAILED(hr) || !file)
            return FAILED(hr) ? hr : S_FALSE;
        hr = CZemFile::Make(mSession, file, ppoFile);
        if (SUCCEEDED(hr) && ppoFolder)
            hr = CZemFolder::Make(mSession, folder, ppoFolder);
        // If the folder object could not be made, the file object already handed out is released
        // again, so that a failed call leaves the caller nothing to free.
        if (FAILED(hr) && *ppoFile) {
            (*ppoFile)->Release();
            *ppoFile = nullptr;
        }
        return hr;
    });
}

STDMETHODIMP CZemVault::OpenTaskSetup(BSTR bsTaskName, VARIANT_BOOL bCreate, IZemTaskSetup **ppoSetup)
{
    return Call(L"OpenTaskSetup", [&] {
        HRESULT hr = ClearOut(ppoSetup);
        std::wstring name = TextOf(bsTaskName);
        if (SUCCEEDED(hr) && name.empty())
            hr = E_INVALIDARG;
        bool exists = false;
        if (SUCCEEDED(hr))
            hr = bCreate ? mSession->Store().Write([&](VaultState &state) {
                // Indexing the map adds an empty set-up if the name is new and leaves an existing
                // one as it is, so opening twice with bCreate loses nothing.
                state.tasks[name];
                exists = true;
                return S_OK;
            })
                         : mSession->Store().Read([&](const VaultState &state) {
                exists = state.tasks.count(name) > 0;
                return S_OK;
            });
        return FAILED(hr) ? hr : exists ? CZemTaskSetup::Make(mSession, name, ppoSetup) : S_FALSE;
    });
}

STDMETHODIMP CZemVault::LaunchTask(BSTR bsTaskName, IZemTaskInstance **ppoInstance)
{
    return Call(L"LaunchTask", [&] {
        HRESULT hr = ClearOut(ppoInstance);
        std::wstring id;
        // LaunchVaultTask fills in the new instance's id within the write. The instance object is
        // built only if that write succeeded.
        if (SUCCEEDED(hr))
            hr = mSession->Store().Write([&](VaultState &state) { return LaunchVaultTask(state, TextOf(bsTaskName), id); });
        return FAILED(hr) ? hr : CZemTaskInstance::Make(mSession, id, ppoInstance);
    });
}

STDMETHODIMP CZemVault::LookUpTaskInstance(BSTR bsInstanceId, IZemTaskInstance **ppoInstance)
{
    return Call(L"LookUpTaskInstance", [&] {
        HRESULT hr = ClearOut(ppoInstance);
        bool exists = false;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                exists = state.instances.count(TextOf(bsInstanceId)) > 0;
                return S_OK;
            });
        // An unknown instance id gives S_FALSE and a null pointer, not an error.
        return FAILED(hr) ? hr : exists ? CZemTaskInstance::Make(mSession, TextOf(bsInstanceId), ppoInstance) : S_FALSE;
    });
}

STDMETHODIMP CZemVault::TaskNames(SAFEARRAY **ppsaNames)
{
    return Call(L"TaskNames", [&] {
        HRESULT hr = ClearOut(ppsaNames);
        std::vector<std::wstring> names;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                for (const auto &[name, task] : state.tasks)
                    names.push_back(name);
                return S_OK;
            });
        return FAILED(hr) ? hr : MakeTextArray(names, ppsaNames);
    });
}

STDMETHODIMP CZemVault::TaskInstanceIds(BSTR bsTaskName, SAFEARRAY **ppsaIds)
{
    return Call(L"TaskInstanceIds", [&] {
        HRESULT hr = ClearOut(ppsaIds);
        std::vector<std::wstring> ids;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                // Task names are compared exactly, including case. A name that no instance bears
                // gives an empty list and not a failure.
                for (const auto &[id, i] : state.instances)
                    if (i.taskName == TextOf(bsTaskName))
                        ids.push_back(id);
                return S_OK;
            });
        return FAILED(hr) ? hr : MakeTextArray(ids, ppsaIds);
    });
}

STDMETHODIMP CZemVault::BrowseForFiles(long, long, BSTR, BSTR, BSTR, BSTR, BSTR, IZemStringList **ppoPaths)
{
    return Call(L"BrowseForFiles", [&] {
        HRESULT hr = ClearOut(ppoPaths);
        // As in BrowseForFolder, the answer comes from SetBrowseAnswers. The stored paths are
        // returned unfiltered, whatever the arguments ask for, and an empty list gives S_FALSE.
        if (FAILED(hr) || mSession->browseFiles.empty())
            return FAILED(hr) ? hr : S_FALSE;
        return MakeZemObject<CZemStringList>(mSession, ppoPaths, [&](CZemStringList &l) {
            l.names = mSession->browseFiles;
            return S_OK;
        });
    });
}

STDMETHODIMP CZemVault::SearchFiles(BSTR bsNamePattern, SAFEARRAY **ppsaFiles)
{
    return Call(L"SearchFiles", [&] {
        HRESULT hr = ClearOut(ppsaFiles);
        if (SUCCEEDED(hr) && (!bsNamePattern || !*bsNamePattern))
            hr = E_INVALIDARG;
        std::vector<VaultIdPairRecord> files;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                // The pattern is matched against the file's name alone, not its path, so "*.txt"
                // finds text files in all folders. Files in folders the user may not read are left
                // out silently, whereas LookUpFileByPath reports them as an error.
                for (const auto &[id, f] : state.files)
                    if (PathMatchSpecW(f.name.c_str(), bsNamePattern) && !IsDenied(state, f.folderId, mSession->UserId(), ZemPerm_Read))
                        files.push_back(VaultIdPairRecord{id, f.folderId});
                return S_OK;
            });
        return FAILED(hr) ? hr : RecordsToArray(files, ppsaFiles);
    });
}

STDMETHODIMP CZemVault::QueryRootPath(BSTR *pbsPath)
{
    return Call(L"QueryRootPath", [&] {
        HRESULT hr = ClearOut(pbsPath);
        return FAILED(hr) ? hr : CopyText(mSession->Store().Root(), pbsPath);
    });
}

STDMETHODIMP CZemVault::QueryLoggedInUserId(long *plUserId)
{
    // The argument is evaluated before Answer runs, so the session must be tested here; without
    // the test a call before login would dereference a null pointer.
    return Answer(L"QueryLoggedInUserId", plUserId, mSession ? mSession->UserId() : 0L);
}

STDMETHODIMP CZemVault::QueryTaskHostName(BSTR *pbsName)
{
    return Call(L"QueryTaskHostName", [&] {
        HRESULT hr = ClearOut(pbsName);
        // Gives the same name as QueryComputerName, so a change made by SetComputerName shows in
        // both.
        return FAILED(hr) ? hr : CopyText(mSession->Computer(), pbsName);
    });
}

STDMETHODIMP CZemVault::QueryClientLanguage(BSTR *pbsLanguage)
{
    return Call(L"QueryClientLanguage", [&] {
        HRESULT hr = ClearOut(pbsLanguage);
        return FAILED(hr) ? hr : CopyText(L"GB", pbsLanguage);
    });
}

STDMETHODIMP CZemVault::OpenUtility(long lKind, IUnknown **ppoUtility)
{
    // Makes a new helper object bound to the session for each call, except for the variable
    // manager. The empty lambdas mean that these helpers need no further set-up.
    return Call(L"OpenUtility", [&] {
        HRESULT hr = ClearOut(ppoUtility);
        if (FAILED(hr))
            return hr;
        switch (lKind) {
        case ZemUtil_BatchValueUpdater: return MakeZemObject<CZemBatchValueUpdater>(mSession, ppoUtility, [](auto &) { return S_OK; });
        case ZemUtil_BatchCheckIn: return MakeZemObject<CZemBatchCheckIn>(mSession, ppoUtility, [](auto &) { return S_OK; });
        case ZemUtil_BatchReferenceAdder: return MakeZemObject<CZemBatchReferenceAdder>(mSession, ppoUtility, [](auto &) { return S_OK; });
        // The vault object itself implements the variable manager, so the caller gets another
        // counted reference to it and no new object.
        case ZemUtil_VariableManager: return static_cast<IZemVariableManager *>(this)->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(ppoUtility));
        case ZemUtil_SerialNumbers: return MakeZemObject<CZemSerialNumbers>(mSession, ppoUtility, [](auto &) { return S_OK; });
        case ZemUtil_BatchGet: return MakeZemObject<CZemBatchGet>(mSession, ppoUtility, [](auto &) { return S_OK; });
        case ZemUtil_BatchListing: return MakeZemObject<CZemBatchListing>(mSession, ppoUtility, [](auto &) { return S_OK; });
        case ZemUtil_BatchAdd: return MakeZemObject<CZemBatchAdd>(mSession, ppoUtility, [](auto &) { return S_OK; });
        default: return VaultFail(E_INVALIDARG, L"The vault has no utility of kind " + std::to_wstring(lKind) + L".");
        }
    });
}

// ---------------------------------------------------------------- IZemVariableManager

STDMETHODIMP CZemVault::FindVariable(VARIANT vName, IZemVariable **ppoVariable)
{
    return Call(L"FindVariable", [&] {
        HRESULT hr = ClearOut(ppoVariable);
        std::wstring name;
        if (SUCCEEDED(hr))
            hr = NameOf(vName, name);
        long found = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                // Names are compared exactly, so "Title" does not find "title". CreateVariable
                // refuses duplicates by the same comparison, so at most one of the variables it
                // created can match. A missing name gives S_FALSE, unlike FindUser and
                // FindWorkflow, which fail.
                for (const auto &[id, v] : state.variables)
                    if (v.name == name)
                        found = id;
                return S_OK;
            });
        return FAILED(hr) ? hr : found ? CZemVariable::Make(mSession, found, 0, 0, ppoVariable) : S_FALSE;
    });
}

STDMETHODIMP CZemVault::FirstVariablePosition(IZemPosition **ppoPos)
{
    return Call(L"FirstVariablePosition", [&] {
        // The walk is given ids and not records. NextVariable builds an object for each id as it
        // is reached.
        return MakeWalk(mSession, WalkKind::Variables, ppoPos, [](const VaultState &state, std::vector<long> &ids) {
            for (const auto &[id, v] : state.variables)
                ids.push_back(id);
            return S_OK;
        });
    });
}

STDMETHODIMP CZemVault::NextVariable(IZemPosition *poPos, IZemVariable **ppoVariable)
{
    return Call(L"NextVariable", [&] {
        // The kind must be the one FirstVariablePosition used, since it tells TakeNext which sort
        // of walk the position has to belong to.
        return TakeNext(poPos, WalkKind::Variables, ppoVariable,
                        [&](long id, IZemVariable **out) { return CZemVariable::Make(mSession, id, 0, 0, out); });
    });
}

// ---------------------------------------------------------------- IZemUserManager

STDMETHODIMP CZemVault::FindUser(VARIANT vName, IZemUser **ppoUser)
{
    return Call(L"FindUser", [&] {
        HRESULT hr = ClearOut(ppoUser);
        std::wstring name;
        if (SUCCEEDED(hr))
            hr = NameOf(vName, name);
        long id = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                // Searches without regard to case and among users only. Unlike a missing variable,
                // a missing user is a failure with its own message.
                id = PrincipalByName(state, name, false);
                return id ? S_OK : VaultFail(E_ZEM_INVALID_USER_NAME, L"The vault has no user '" + name + L"'.");
            });
        return FAILED(hr) ? hr : CZemUser::Make(mSession, id, ppoUser);
    });
}

STDMETHODIMP CZemVault::FindGroup(VARIANT vName, IZemGroup **ppoGroup)
{
    return Call(L"FindGroup", [&] {
        HRESULT hr = ClearOut(ppoGroup);
        std::wstring name;
        if (SUCCEEDED(hr))
            hr = NameOf(vName, name);
        long id = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                // The flag limits the search to groups, so a user of the same name is not found
                // here.
                id = PrincipalByName(state, name, true);
                return id ? S_OK : VaultFail(E_ZEM_GROUP_NOT_FOUND, L"The vault has no group '" + name + L"'.");
            });
        return FAILED(hr) ? hr : CZemGroup::Make(mSession, id, ppoGroup);
    });
}

STDMETHODIMP CZemVault::LoggedInUser(IZemUser **ppoUser)
{
    return Call(L"LoggedInUser", [&] {
        HRESULT hr = ClearOut(ppoUser);
        // Takes the id from the session at the time of the call, so it follows a change made by
        // SetLoggedInUser.
        return FAILED(hr) ? hr : CZemUser::Make(mSession, mSession->UserId(), ppoUser);
    });
}

STDMETHODIMP CZemVault::FirstUserPosition(IZemPosition **ppoPos)
{
    return WalkPrincipals(L"FirstUserPosition", false, ppoPos);
}

STDMETHODIMP CZemVault::NextUser(IZemPosition *poPos, IZemUser **ppoUser)
{
    return Call(L"NextUser", [&] {
        return TakeNext(poPos, WalkKind::Users, ppoUser, [&](long id, IZemUser **out) { return CZemUser::Make(mSession, id, out); });
    });
}

STDMETHODIMP CZemVault::FirstGroupPosition(IZemPosition **ppoPos)
{
    return WalkPrincipals(L"FirstGroupPosition", true, ppoPos);
}

STDMETHODIMP CZemVault::NextGroup(IZemPosition *poPos, IZemGroup **ppoGroup)
{
    return Call(L"NextGroup", [&] {
        return TakeNext(poPos, WalkKind::Groups, ppoGroup, [&](long id, IZemGroup **out) { return CZemGroup::Make(mSession, id, out); });
    });
}

// Serves both users and groups: the same flag picks the kind of the walk and filters the
// principals, so the ids always fit what NextUser or NextGroup will build from them.
HRESULT CZemVault::WalkPrincipals(const wchar_t *operation, bool groups, IZemPosition **ppoPos)
{
    return Call(operation, [&] {
        return MakeWalk(mSession, groups ? WalkKind::Groups : WalkKind::Users, ppoPos,
                        [&](const VaultState &state, std::vector<long> &ids) {
                            for (const auto &[id, p] : state.principals)
                                if (p.group == groups)
                                    ids.push_back(id);
                            return S_OK;
                        });
    });
}

// ---------------------------------------------------------------- IZemWorkflowManager

STDMETHODIMP CZemVault::FirstWorkflowPosition(IZemPosition **ppoPos)
{
    return Call(L"FirstWorkflowPosition", [&] {
        return MakeWalk(mSession, WalkKind::Workflows, ppoPos, [](const VaultState &state, std::vector<long> &ids) {
            for (const auto &[id, w] : state.workflows)
                ids.push_back(id);
            return S_OK;
        });
    });
}

STDMETHODIMP CZemVault::NextWorkflow(IZemPosition *poPos, IZemWorkflow **ppoWorkflow)
{
    return Call(L"NextWorkflow", [&] {
        return TakeNext(poPos, WalkKind::Workflows, ppoWorkflow,
                        [&](long id, IZemWorkflow **out) { return CZemWorkflow::Make(mSession, id, out); });
    });
}

STDMETHODIMP CZemVault::FindWorkflow(VARIANT vName, IZemWorkflow **ppoWorkflow)
{
    return Call(L"FindWorkflow", [&] {
        HRESULT hr = ClearOut(ppoWorkflow);
        std::wstring name;
        if (SUCCEEDED(hr))
            hr = NameOf(vName, name);
        long found = 0;
        if (SUCCEEDED(hr))
            hr = mSession->Store().Read([&](const VaultState &state) {
                for (const auto &[id, w] : state.workflows)
                    if (w.name == name)
                        found = id;
                // A missing workflow is reported as a failure, so the id is never 0 when the
                // object is made below.
                return found ? S_OK : E_ZEM_NO_WORKFLOW;
            });
        return FAILED(hr) ? hr : CZemWorkflow::Make(mSession, found, ppoWorkflow);
    });
}

// ---------------------------------------------------------------- IZemVaultAdmin

STDMETHODIMP CZemVault::CreateUser(BSTR bsName, long *plId)
{
    return CreatePrincipal(L"CreateUser", bsName, false, plId);
}

STDMETHODIMP CZemVault::CreateGroup(BSTR bsName, long *plId)
{
    return CreatePrincipal(L"CreateGroup", bsName, true, plId);
}

// Creates a user or a group. The two differ only in the flag and in the error codes, and the new
// id is returned through plId.
HRESULT CZemVault::CreatePrincipal(const wchar_t *operation, BSTR bsName, bool group, long *plId)
{
    // Done before Administer, so the id is 0 even if the user turns out not to be the
    // administrator.
    if (ClearOut(plId) != S_OK)
        return E_POINTER;
    return Administer(operation, [&](VaultState &state) {
        std::wstring name = TextOf(bsName);
        if (name.empty())
            return group ? E_INVALIDARG : E_ZEM_INVALID_USER_NAME;
        // The name must be unique within its kind, ignoring case: a user "Anna" blocks a user
        // "anna" but not a group "Anna". This keeps PrincipalByName unambiguous.
        if (PrincipalByName(state, name, group))
            return group ? E_ZEM_DUPLICATE_GROUP_NAME : E_ZEM_USER_NAME_ALREADY_EXISTS;
        *plId = state.NewId();
        // The id is both the map's key and a field of the record, and the two must agree. It is
        // drawn only after the checks, so a refused call uses none up.
        state.principals[*plId] = VaultPrincipal{*plId, name, group, {}};
        return S_OK;
    });
}

STDMETHODIMP CZemVault::AddGroupMember(long lGroupId, long lUserId)
{
    return Administer(L"AddGroupMember", [&](VaultState &state) {
        auto group = state.principals.find(lGroupId);
        auto user = state.principals.find(lUserId);
        if (group == state.principals.end() || !group->second.group)
            return E_ZEM_GROUP_NOT_FOUND;
        // Only users can be members, so groups never nest and membership needs no recursive
        // lookup.
        if (user == state.principals.end() || user->second.group)
            return E_ZEM_INVALID_USER_NAME;
        auto &members = group->second.members;
        // Adding a member again changes nothing and gives S_FALSE, which keeps the list free of
        // duplicates.
        if (std::find(members.begin(), members.end(), lUserId) != members.end())
            return S_FALSE;
        members.push_back(lUserId);
        return S_OK;
    });
}

STDMETHODIMP CZemVault::DenyFolderPermission(long lFolderId, long lPrincipalId, long lPermissions)
{
    return Administer(L"DenyFolderPermission", [&](VaultState &state) {
        if (!state.folders.count(lFolderId))
            return E_ZEM_FOLDER_NOT_FOUND;
        // The principal may be a user or a group. Any bit outside ZemPerm_All causes the whole
        // call to be refused, so no unknown permission is stored.
        if (!state.principals.count(lPrincipalId) || (lPermissions & ~ZemPerm_All))
            return E_INVALIDARG;
        // The mask replaces the earlier one and is not merged with it: to deny a further right,
        // pass the old bits along with the new. A mask of 0 lifts the denial by removing the
        // entry, so that no empty entries pile up.
        if (lPermissions)
            state.denials[{lFolderId, lPrincipalId}] = lPermissions;
        else
            state.denials.erase({lFolderId, lPrincipalId});
        return S_OK;
    });
}

STDMETHODIMP CZemVault::CreateVariable(BSTR bsName, long lType, long lFlags, long *plId)
{
    if (ClearOut(plId) != S_OK)
        return E_POINTER;
    return Administer(L"CreateVariable", [&](VaultState &state) {
        std::wstring name = TextOf(bsName);
        // The range test relies on CardVar_Text being the lowest and CardVar_Date the highest
        // type. A type added outside these bounds would be refused.
        if (name.empty() || lType < CardVar_Text || lType > CardVar_Date)
            return E_INVALIDARG;
        // An exact comparison, so names that differ only in case can exist side by side, and
        // FindVariable tells them apart.
        for (const auto &[id, v] : state.variables)
            if (v.name == name)
                return E_ZEM_NAME_ALREADY_EXISTS;
        *plId = state.NewId();
        state.variables[*plId] = VaultVariable{*plId, name, lType, lFlags};
        return S_OK;
    });
}

STDMETHODIMP CZemVault::CreateWorkflow(BSTR bsName, long *plId)
{
    if (ClearOut(plId) != S_OK)
        return E_POINTER;
    return Administer(L"CreateWorkflow", [&](VaultState &state) {
        std::wstring name = TextOf(bsName);
        if (name.empty())
            return E_INVALIDARG;
        for (const auto &[id, w] : state.workflows)
            if (w.name == name)
                return E_ZEM_NAME_ALREADY_EXISTS;
        *plId = state.NewId();
        // The workflow starts with 0 as its initial state, meaning none. The first
        // AddWorkflowState call fills it in.
        state.workflows[*plId] = VaultWorkflow{*plId, name, 0};
        return S_OK;
    });
}

STDMETHODIMP CZemVault::AddWorkflowState(long lWorkflowId, BSTR bsName, long *plId)
{
    if (ClearOut(plId) != S_OK)
        return E_POINTER;
    return Administer(L"AddWorkflowState", [&](VaultState &state) {
        auto workflow = state.workflows.find(lWorkflowId);
        if (workflow == state.workflows.end())
            return E_ZEM_INVALID_WORKFLOW_ID;
        if (!bsName || !*bsName)
            return E_INVALIDARG;
        *plId = state.NewId();
        // States and transitions share one record type. The last two fields hold a transition's
        // from and to states and are 0 for a state.
        state.states[*plId] = VaultWorkflowItem{*plId, lWorkflowId, TextOf(bsName), 0, 0};
        // The first state added becomes the initial one and later ones leave it alone, so the
        // order of the calls matters: adding "Draft" and then "Released" makes "Draft" the start.
        if (!workflow->second.initialState)
            workflow->second.initialState = *plId;
        return S_OK;
    });
}

STDMETHODIMP CZemVault::AddWorkflowTransition(long lWorkflowId, BSTR bsName, long lFromStateId, long lToStateId, long *plId)
{
    if (ClearOut(plId) != S_OK)
        return E_POINTER;
    return Administer(L"AddWorkflowTransition", [&](VaultState &state) {
        if (!state.workflows.count(lWorkflowId))
            return E_ZEM_INVALID_WORKFLOW_ID;
        auto from = state.states.find(lFromStateId), to = state.states.find(lToStateId);
        // Both ends must exist and belong to this very workflow, so that a transition cannot lead
        // from one workflow into another. The two may be the same state.
        if (from == state.states.end() || to == state.states.end() || from->second.workflowId != lWorkflowId
            || to->second.workflowId != lWorkflowId)
            return E_ZEM_INVALID_WORKFLOW_STATE_ID;
        *plId = state.NewId();
        state.transitions[*plId] = VaultWorkflowItem{*plId, lWorkflowId, TextOf(bsName), lFromStateId, lToStateId};
        return S_OK;
    });
}

STDMETHODIMP CZemVault::CreateSerialNumber(BSTR bsName, BSTR bsPrefix, long lDigits, long lNext)
{
    return Administer(L"CreateSerialNumber", [&](VaultState &state) {
        std::wstring name = TextOf(bsName);
        // At most 18 digits are accepted, and 0 is allowed. Neither the digit count nor the next
        // number may be negative.
        if (name.empty() || lDigits < 0 || lDigits > 18 || lNext < 0)
            return E_INVALIDARG;
        if (state.serialNumbers.count(name))
            return E_ZEM_SERIAL_NUMBER_NAME_ALREADY_EXISTS;
        // The name is the key, so unlike the other create calls this one hands out no id.
        state.serialNumbers[name] = VaultSerialNumber{TextOf(bsPrefix), lDigits, lNext};
        return S_OK;
    });
}

STDMETHODIMP CZemVault::SetFileConfigurations(long lFileId, SAFEARRAY *psaNames)
{
    VARTYPE vt = VT_EMPTY;
    // The elements are read as BSTR pointers below, so an array of another type would be misread.
    // Requiring one dimension makes the first bound the full element count.
    if (!psaNames || SafeArrayGetDim(psaNames) != 1 || FAILED(SafeArrayGetVartype(psaNames, &vt)) || vt != VT_BSTR)
        return E_INVALIDARG;
    std::vector<std::wstring> names;
    BSTR *data = nullptr;
    if (FAILED(SafeArrayAccessData(psaNames, reinterpret_cast<void **>(&data))))
        return E_INVALIDARG;
    // Counts from 0 whatever the array's lower bound, because the data pointer already points at
    // the first element.
    for (ULONG i = 0; i < psaNames->rgsabound[0].cElements; ++i)
        names.push_back(TextOf(data[i]));
    // The names are copied and the array is unlocked before the store is touched, so no path
    // through Administer can leave it locked.
    SafeArrayUnaccessData(psaNames);
    return Administer(L"SetFileConfigurations", [&](VaultState &state) {
        auto file = state.files.find(lFileId);
        if (file == state.files.end())
            return E_ZEM_FILE_NOT_FOUND;
        // Replaces the whole list of the latest version only; earlier versions keep theirs, and an
        // empty array clears it. Calling back() requires that each file has at least one version.
        file->second.versions.back().configurations = names;
        return S_OK;
    });
}

// ---------------------------------------------------------------- IZemVaultTesting

STDMETHODIMP CZemVault::FailOperation(BSTR bsOperation, long hrResult, long lCount)
{
    // The testing methods do not go through Call, so those that need a session have to check for
    // it themselves.
    if (!mSession)
        return E_ZEM_NOT_LOGGED_IN;
    if (!bsOperation || !*bsOperation)
        return E_INVALIDARG;
    mSession->FailOperation(TextOf(bsOperation), hrResult, lCount);
    return S_OK;
}

STDMETHODIMP CZemVault::ReadCallLog(SAFEARRAY **ppsaCalls)
{
    // The out pointer is cleared before the session is checked, so it is null after a failed call
    // without a login as well.
    HRESULT hr = ClearOut(ppsaCalls);
    if (SUCCEEDED(hr) && !mSession)
        hr = E_ZEM_NOT_LOGGED_IN;
    return FAILED(hr) ? hr : MakeTextArray(mSession->CallLog(), ppsaCalls);
}

STDMETHODIMP CZemVault::ClearCallLog()
{
    if (!mSession)
        return E_ZEM_NOT_LOGGED_IN;
    mSession->ClearCallLog();
    return S_OK;
}

STDMETHODIMP CZemVault::SetLoggedInUser(BSTR bsUserName)
{
    if (!mSession)
        return E_ZEM_NOT_LOGGED_IN;
    long id = 0;
    HRESULT hr = mSession->Store().Read([&](const VaultState &state) {
        // Accepts users only, and the session keeps its old user if the name is not found. After a
        // switch the permission checks, the check-out list and Administer all go by the new user.
        id = PrincipalByName(state, TextOf(bsUserName), false);
        return id ? S_OK : E_ZEM_INVALID_USER_NAME;
    });
    if (SUCCEEDED(hr))
        mSession->SetUserId(id);
    return hr;
}

STDMETHODIMP CZemVault::SetComputerName(BSTR bsComputerName)
{
    if (!mSession)
        return E_ZEM_NOT_LOGGED_IN;
    if (!bsComputerName || !*bsComputerName)
        return E_INVALIDARG;
    mSession->SetComputer(TextOf(bsComputerName));
    return S_OK;
}

STDMETHODIMP CZemVault::SetInstanceStatus(BSTR bsInstanceId, long lStatus)
{
    if (!mSession)
        return E_ZEM_NOT_LOGGED_IN;
    // Relies on ZemTask_Waiting being the lowest and ZemTask_ResumeRequested the highest status
    // value.
    if (lStatus < ZemTask_Waiting || lStatus > ZemTask_ResumeRequested)
        return E_INVALIDARG;
    // Writes to the store directly and not through Administer, so any logged-in user can set a
    // status.
    return mSession->Store().Write([&](VaultState &state) {
        auto it = state.instances.find(TextOf(bsInstanceId));
        if (it == state.instances.end())
            return E_ZEM_KEY_NOT_FOUND;
        it->second.status = lStatus;
        return S_OK;
    });
}

STDMETHODIMP CZemVault::SetBrowseAnswers(BSTR bsFolderPath, SAFEARRAY *psaFilePaths)
{
    if (!mSession)
        return E_ZEM_NOT_LOGGED_IN;
    std::vector<std::wstring> files;
    // A null array is allowed and clears the stored files, after which BrowseForFiles gives
    // S_FALSE.
    if (psaFilePaths) {
        VARTYPE vt = VT_EMPTY;
        BSTR *data = nullptr;
        // The order matters: the array is locked last, so a refusal at any of these tests leaves
        // nothing to unlock.
        if (SafeArrayGetDim(psaFilePaths) != 1 || FAILED(SafeArrayGetVartype(psaFilePaths, &vt)) || vt != VT_BSTR
            || FAILED(SafeArrayAccessData(psaFilePaths, reinterpret_cast<void **>(&data))))
            return E_INVALIDARG;
        for (ULONG i = 0; i < psaFilePaths->rgsabound[0].cElements; ++i)
            files.push_back(TextOf(data[i]));
        SafeArrayUnaccessData(psaFilePaths);
    }
    // Both answers are set only after the array has been read in full, so a bad array leaves the
    // previous answers in place.
    mSession->browseFolder = TextOf(bsFolderPath);
    mSession->browseFiles = files;
    return S_OK;
}

STDMETHODIMP CZemVault::SetVaultVersion(long lMajor, long lMinor)
{
    // Needs no session: the numbers belong to this object, can be set before a login and stay
    // through LogOut. QueryVaultVersion returns them.
    mVersionMajor = lMajor;
    mVersionMinor = lMinor;
    return S_OK;
}

STDMETHODIMP CZemVault::EndProcessAtCall(long lCall, long lExitCode)
{
    if (!mSession)
        return E_ZEM_NOT_LOGGED_IN;
    if (lCall < 0)
        return E_INVALIDARG;
    // The cast keeps the bits of a negative exit code, so -1 is passed on as 4294967295.
    mSession->EndProcessAtCall(lCall, static_cast<UINT>(lExitCode));
    return S_OK;
}
