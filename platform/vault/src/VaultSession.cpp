#include "VaultSession.h"
#include <algorithm>
#include "ZemErrorCodes.h"
#include "VaultErrors.h"
#include "DiskIdentity.h"
#include "VaultPath.h"
#include <winternl.h>
#include <utility>

VaultSession::VaultSession(std::shared_ptr<VaultStore> store, long userId, std::wstring computer)
    : mStore(std::move(store)), mUserId(userId), mComputer(std::move(computer))
{
}

HRESULT VaultSession::Enter(const wchar_t *operation)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCalls.push_back(operation);
    if (mCallsToEnd > 0 && --mCallsToEnd == 0)
        TerminateProcess(GetCurrentProcess(), mEndCode);
    auto it = mFailures.find(operation);
    if (it == mFailures.end())
        return S_OK;
    HRESULT hr = it->second.hr;
    if (--it->second.count <= 0)
        mFailures.erase(it);
    return hr;
}

void VaultSession::FailOperation(const std::wstring &operation, HRESULT hr, long count)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (count <= 0)
        mFailures.erase(operation);
    else
        mFailures[operation] = Failure{hr, count};
}

std::vector<std::wstring> VaultSession::CallLog()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCalls;
}

void VaultSession::EndProcessAtCall(long call, UINT exitCode)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCallsToEnd = call;
    mEndCode = exitCode;
}

void VaultSession::ClearCallLog()
{
    std::lock_guard<std::mutex> guard(mLock);
    mCalls.clear();
}

namespace VaultRules {

std::wstring FolderLocalPath(const VaultStore &store, const VaultState &state, long folderId)
{
    std::wstring relative;
    for (auto it = state.folders.find(folderId); it != state.folders.end() && it->second.parentId;
         it = state.folders.find(it->second.parentId))
        relative = L"\\" + it->second.name + relative;
    return store.Root() + relative;
}

std::wstring FileLocalPath(const VaultStore &store, const VaultState &state, const VaultFile &file)
{
    return FolderLocalPath(store, state, file.folderId) + L"\\" + file.name;
}

namespace {

std::function<void()> gBetween[5];

// Device names Windows keeps in every folder, the console's too: with any extension ("con.txt").
bool IsDeviceName(const std::wstring &name)
{
    std::wstring base = name.substr(0, name.find_first_of(L".:"));
    base.erase(base.find_last_not_of(L' ') + 1);
    auto is = [&](const wchar_t *device) { return SameName(base, device); };
    if (is(L"CON") || is(L"PRN") || is(L"AUX") || is(L"NUL") || is(L"CONIN$") || is(L"CONOUT$") || is(L"CLOCK$"))
        return true;
    // Windows takes the superscripts one to three for digits here.
    const wchar_t last = base.size() == 4 ? base[3] : 0;
    bool numbered = (last >= L'1' && last <= L'9') || last == L'\u00b9' || last == L'\u00b2' || last == L'\u00b3';
    return numbered && (SameName(base.substr(0, 3), L"COM") || SameName(base.substr(0, 3), L"LPT"));
}

bool StartsWith(const std::wstring &path, const wchar_t *prefix)
{
    const size_t n = wcslen(prefix);
    return path.size() >= n && CompareStringOrdinal(path.c_str(), static_cast<int>(n), prefix, static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

// The length of the part of a full path that a walk up from it never leaves: a drive's "C:\" or a
// share's "\\server\share\", with their \\?\ spellings too. 0 for a path that may lead elsewhere
// than to a disk (\\.\…, \\?\GLOBALROOT\…, a volume's, Wine's \\?\unix\…) or to a pipe
// (\\server\pipe\…, a pipe of that server).
size_t WalkTop(const std::wstring &full)
{
    auto driveAt = [&](size_t at) {
        return full.size() >= at + 3 && iswalpha(full[at]) && full[at + 1] == L':' && full[at + 2] == L'\\' ? at + 3 : 0;
    };
    size_t server = 0;
    if (StartsWith(full, L"\\\\?\\UNC\\"))
        server = 8;
    else if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\??\\"))
        return driveAt(4);
    else if (StartsWith(full, L"\\\\") && full.size() > 2 && full[2] != L'.' && full[2] != L'?')
        server = 2;
    else
        return driveAt(0);
    size_t share = full.find(L'\\', server);
    if (share == std::wstring::npos || share == server || share + 1 >= full.size())
        return 0;
    size_t end = std::min(full.find(L'\\', share + 1), full.size());
    return SameName(full.substr(share + 1, end - share - 1), L"pipe") ? 0 : std::min(end + 1, full.size());
}

// CreateFileW takes a path that begins with \??\ as it is, as it takes \\?\.
std::wstring AsOpened(const std::wstring &path)
{
    return path.compare(0, 4, L"\\??\\") == 0 ? L"\\\\?\\" + path.substr(4) : path;
}

// A full path that a walk may take (a drive's, a share's, or a \\?\ one) spelled so that Windows
// opens it as it is: one whose last step ends in a blank or a dot (a folder's step in the path
// walked) by its \\?\ spelling, which keeps them.
std::wstring Verbatim(const std::wstring &full)
{
    if (StartsWith(full, L"\\\\?\\") || (full.back() != L' ' && full.back() != L'.'))
        return full;
    return StartsWith(full, L"\\\\") ? L"\\\\?\\UNC" + full.substr(1) : L"\\\\?\\" + full;
}

// A path made whole as Windows makes it, once: the last step loses its trailing dots and blanks, a
// folder's step one trailing dot; a \\?\ path (and the NT spelling) is taken as it is. Empty when
// it cannot be made whole.
std::wstring WholePath(const std::wstring &path)
{
    std::wstring full = AsOpened(path);
    if (StartsWith(full, L"\\\\?\\"))
        return full;
    wchar_t buffer[MAX_PATH];
    DWORD n = GetFullPathNameW(full.c_str(), MAX_PATH, buffer, nullptr);
    return std::wstring(buffer, n && n < MAX_PATH ? n : 0);
}

// The components of a path below the root by its text, or false when it is not below it.
bool RelativeParts(const VaultStore &store, const std::wstring &path, std::vector<std::wstring> &parts)
{
    return !path.empty() && path.size() <= MaxLocalPath && StepsBelow(store.Root(), path, parts);
}

} // namespace

void BeforeNext(Between point, std::function<void()> action)
{
    gBetween[static_cast<int>(point)] = std::move(action);
}

void ReachSeam(Between point)
{
    if (std::function<void()> &action = gBetween[static_cast<int>(point)])
        std::exchange(action, nullptr)();
}

PathPlace DiskStepsBelowRoot(const VaultStore &store, const std::wstring &path, std::vector<std::wstring> &steps)
{
    std::wstring full = WholePath(path);
    if (full.empty())
        return PathPlace::Unknown;
    DiskIdentity root;
    if (ReadDiskIdentity(store.Root(), root) != ERROR_SUCCESS)
        return PathPlace::Unknown;
    const size_t top = WalkTop(full);
    if (!top)
        return PathPlace::Unknown;
    while (full.size() > top && full.back() == L'\\')
        full.pop_back();
    ReachSeam(Between::RootAndWalk);
    // Up from the path itself to the folder that is the root: the steps passed are below it. Each
    // item is screened before it is opened, since a device's name would connect to the device;
    // the folders above the root are never opened on the way to it. Each is opened as it is: a
    // folder's step "F " stays "F ", never read as "F" once it is the last.
    std::vector<std::wstring> below;
    // Under Wine a volume's serial changes some time after a drive letter is mapped: a folder with
    // the root's file index on another serial may be the root read before and after the change.
    bool rootsIndexMet = false;
    for (;;) {
        const size_t slash = full.find_last_of(L'\\');
        if (full.size() > top && IsDeviceName(full.substr(slash + 1)))
            return PathPlace::Unknown;
        // The volume's serial is read only where the root's index is met: it costs Wine a look at its mounts.
        FileHandle item(CreateFileW(Verbatim(full).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ULONGLONG index = 0;
        DiskIdentity identity;
        if (item.Valid() && ReadFileIndex(item, index) == ERROR_SUCCESS && index == root.index) {
            // Read once more first: the change may have come since the root was read.
            if (ReadDiskIdentity(item, identity) == ERROR_SUCCESS
                && (identity == root || (ReadDiskIdentity(store.Root(), root) == ERROR_SUCCESS && identity == root))) {
                steps.assign(below.rbegin(), below.rend());
                return PathPlace::Below;
            }
            rootsIndexMet = true;
        }
        if (full.size() <= top)
            return rootsIndexMet ? PathPlace::Unknown : PathPlace::Outside;
        below.push_back(DiskName(Verbatim(full)));
        full.erase(std::max(slash, top));
    }
}

bool SameName(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

const VaultFolder *ChildFolder(const VaultState &state, long parentId, const std::wstring &name)
{
    for (const auto &[id, f] : state.folders)
        if (f.parentId == parentId && parentId && SameName(f.name, name))
            return &f;
    return nullptr;
}

const VaultFile *FileInFolder(const VaultState &state, long folderId, const std::wstring &name)
{
    for (const auto &[id, f] : state.files)
        if (f.folderId == folderId && SameName(f.name, name))
            return &f;
    return nullptr;
}

namespace {

// A child folder's id by name, 0 when there is none: through the store's index when it has one.
long ChildFolderId(const VaultStore &store, const VaultState &state, long parentId, const std::wstring &name)
{
    if (IsOwnFolder(state, parentId, name))
        return 0;
    if (const VaultStore::NameIndex *index = store.Index()) {
        auto it = index->folders.find({parentId, VaultStore::IndexKey(name)});
        return it == index->folders.end() ? 0 : it->second;
    }
    const VaultFolder *child = ChildFolder(state, parentId, name);
    return child ? child->id : 0;
}

long FileIdInFolder(const VaultStore &store, const VaultState &state, long folderId, const std::wstring &name)
{
    if (const VaultStore::NameIndex *index = store.Index()) {
        auto it = index->files.find({folderId, VaultStore::IndexKey(name)});
        return it == index->files.end() ? 0 : it->second;
    }
    const VaultFile *file = FileInFolder(state, folderId, name);
    return file ? file->id : 0;
}

} // namespace

namespace {

long FolderOfSteps(const VaultStore &store, const VaultState &state, const std::vector<std::wstring> &steps, size_t count)
{
    long folder = state.RootFolderId();
    for (size_t i = 0; folder && i < count; ++i)
        folder = ChildFolderId(store, state, folder, steps[i]);
    return folder;
}

// A look-up by the steps of the path's text (no look at the disk), and else by the steps the disk
// gives any other spelling of an item below the root.
template <class Lookup>
long ByPath(const VaultStore &store, const std::wstring &path, Lookup lookup)
{
    std::vector<std::wstring> steps;
    long found = RelativeParts(store, path, steps) ? lookup(steps) : 0;
    if (!found && path.size() <= MaxLocalPath && DiskStepsBelowRoot(store, path, steps) == PathPlace::Below)
        found = lookup(steps);
    return found;
}

} // namespace

namespace {

std::shared_ptr<void> Held(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? nullptr : std::shared_ptr<void>(handle, CloseHandle);
}

// Opens a folder by its path to look at it and to open below it, sharing everything; null when it
// cannot be opened or is no folder, with the Windows error set.
std::shared_ptr<void> OpenFolder(const std::wstring &path)
{
    std::shared_ptr<void> folder = Held(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (folder && GetFileInformationByHandle(folder.get(), &information)
        && !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        return nullptr;
    }
    return folder;
}

// Opens or makes an item by its name in a folder open already; null on failure, with the Windows error set.
std::shared_ptr<void> OpenIn(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share, ULONG disposition,
                             ULONG options)
{
    return Held(OpenBelow(folder, name, access, share, options, disposition));
}

// Where an open item really is, as a drive's or a share's path; empty when that cannot be told.
std::wstring FinalPath(HANDLE item)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(item, &path[0], MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (!n || n >= MAX_PATH)
        return std::wstring();
    path.resize(n);
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    return path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
}

// Where an item reached by its final path lies: below the root by the root's own final path, else
// as a walk up the disk tells (another spelling of the root's volume, a share).
PathPlace PlaceOfFinalPath(const VaultStore &store, const std::wstring &reached, std::vector<std::wstring> &steps)
{
    std::shared_ptr<void> root = OpenFolder(store.Root());
    const std::wstring rootReached = root ? FinalPath(root.get()) : std::wstring();
    if (reached.empty())
        return PathPlace::Unknown;
    if (!rootReached.empty() && StepsBelow(rootReached, reached, steps))
        return PathPlace::Below;
    return DiskStepsBelowRoot(store, reached, steps);
}

// Whether a folder below the root, open, is found at its path by its final path (no link stands on its way).
bool IsAtItsOwnPath(const VaultStore &store, HANDLE folder, const std::wstring &path)
{
    std::shared_ptr<void> root = OpenFolder(store.Root());
    const std::wstring rootReached = root ? FinalPath(root.get()) : std::wstring();
    return !rootReached.empty() && SameName(FinalPath(folder), rootReached + path.substr(store.Root().size()));
}

// Whether a folder held is one of the vault's own: the root, its own folder, the archive's or a
// record's, found at its own path (not through a link that stands there), by file index; other
// than the folder at `except`. Wine reads a folder's final path by its path a moment after it
// opened it, so that a link swapped meanwhile would name another folder; the index is the folder's own.
bool IsVaultFolder(const VaultStore &store, const VaultState &state, HANDLE folder, const std::wstring &except = std::wstring())
{
    ULONGLONG held = 0, index = 0;
    if (ReadFileIndex(folder, held) != ERROR_SUCCESS)
        return true;
    std::vector<std::wstring> paths{store.Root(), store.Root() + L"\\" + VaultStore::OwnFolderName,
                                    store.Root() + L"\\" + VaultStore::OwnFolderName + L"\\archive"};
    for (const auto &[id, f] : state.folders)
        if (f.parentId)
            paths.push_back(FolderLocalPath(store, state, id));
    for (const std::wstring &path : paths) {
        if (SameName(path, except))
            continue;
        std::shared_ptr<void> opened = OpenFolder(path);
        if (opened && ReadFileIndex(opened.get(), index) == ERROR_SUCCESS && index == held
            && IsAtItsOwnPath(store, opened.get(), path))
            return true;
    }
    return false;
}

// Where a folder held lies, by its final path, once the folder that path names is the one held.
PathPlace PlaceOfFolder(const VaultStore &store, const VaultState &state, HANDLE folder, const std::wstring &reached,
                        std::vector<std::wstring> &steps)
{
    PathPlace place = PlaceOfFinalPath(store, reached, steps);
    if (place == PathPlace::Outside)
        return IsVaultFolder(store, state, folder) ? PathPlace::Unknown : place;
    std::wstring path = store.Root();
    for (const std::wstring &step : steps)
        path += L"\\" + step;
    ReachSeam(Between::FinalPathAndFolder);
    std::shared_ptr<void> named = place == PathPlace::Below ? OpenFolder(path) : nullptr;
    // A link swapped in and out of that path again (three swaps in that moment) would show the folder
    // it leads to there too: one of the vault's other folders, at their paths, is not taken for it.
    return named && IsSameOpenItem(folder, named.get()) && !IsVaultFolder(store, state, folder, path) ? place : PathPlace::Unknown;
}

} // namespace

PathPlace OpenPathOnDisk(const VaultStore &store, const VaultState &state, const std::wstring &path, PathOnDisk &disk)
{
    std::wstring full = path.size() <= MaxLocalPath ? WholePath(path) : std::wstring();
    const size_t top = WalkTop(full);
    while (full.size() > top && full.back() == L'\\')
        full.pop_back();
    if (!top || full.size() <= top)
        return disk.place = PathPlace::Unknown;
    // Up from the item to the deepest folder on disk, each name screened before it is opened: a
    // device's name would connect to the device.
    for (;;) {
        const size_t slash = full.find_last_of(L'\\');
        const std::wstring name = full.substr(slash + 1);
        if (IsDeviceName(name))
            return disk.place = PathPlace::Unknown;
        disk.missing.insert(disk.missing.begin(), name);
        full.erase(std::max(slash, top));
        if (full.size() > top && IsDeviceName(full.substr(full.find_last_of(L'\\') + 1)))
            return disk.place = PathPlace::Unknown;
        // A folder's step that ends in a blank or a dot is opened as it is, never as its last step.
        if ((disk.folder = OpenFolder(Verbatim(full))))
            break;
        const DWORD error = GetLastError();
        if (error == ERROR_DIRECTORY)
            disk.fileInTheWay = full;
        if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) || full.size() <= top)
            return disk.place = PathPlace::Unknown;
    }
    const std::wstring folderReached = FinalPath(disk.folder.get());
    disk.reached = folderReached.empty() ? folderReached : folderReached + L"\\" + disk.missing.front();
    for (size_t i = 1; i < disk.missing.size() && !disk.reached.empty(); ++i)
        disk.reached += L"\\" + disk.missing[i];
    if (disk.missing.size() == 1)
        disk.item = OpenIn(disk.folder.get(), disk.missing.front(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0);
    // The item itself where it is on disk: a link may lead it elsewhere than its folder.
    const std::wstring itemReached = disk.item ? FinalPath(disk.item.get()) : std::wstring();
    const size_t slash = itemReached.find_last_of(L'\\');
    if (disk.item && (slash == std::wstring::npos || !SameName(itemReached.substr(0, slash), folderReached))) {
        disk.reached = itemReached;
        return disk.place = PlaceOfFinalPath(store, disk.reached, disk.steps);
    }
    if (disk.item) {
        disk.reached = itemReached;
        disk.missing.back() = itemReached.substr(slash + 1);
    }
    disk.place = PlaceOfFolder(store, state, disk.folder.get(), folderReached, disk.steps);
    if (disk.place == PathPlace::Below)
        disk.steps.insert(disk.steps.end(), disk.missing.begin(), disk.missing.end());
    return disk.place;
}

HRESULT WriteOnDisk(PathOnDisk &disk, const std::wstring &from, bool readOnly, VaultDiskWork *work, const std::wstring &notedAs)
{
    FileHandle source(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!source.Valid())
        return VaultFail(E_ZEM_LOCAL_FILE_NOT_FOUND, L"The archive file '" + from + L"' cannot be read.");
    auto cannotWrite = [&] {
        return VaultFail(E_ZEM_IO_ERROR, L"'" + disk.reached + L"' cannot be written: " + WindowsErrorText(GetLastError()) + L".");
    };
    std::shared_ptr<void> folder = disk.folder;
    for (size_t i = 0; i + 1 < disk.missing.size(); ++i)
        if (!(folder = OpenIn(folder.get(), disk.missing[i], FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_CREATE, FILE_DIRECTORY_FILE)))
            return VaultFail(E_ZEM_COULD_NOT_CREATE_LOCAL_FOLDER, L"The local folder '" + disk.missing[i] + L"' on the way to '"
                                                                      + disk.reached + L"' cannot be made: "
                                                                      + WindowsErrorText(GetLastError()) + L".");
    // Noted before anything there changes, with the attributes the copy has now, and kept before
    // it is made writable: a kill before the copy is whole leaves the former one as it was. Written
    // in place through the handle looked at (a rename into place would go by the folder's path
    // under Wine): a kill halfway leaves what the next transaction puts back from the copy kept.
    HRESULT hr = work ? work->WillOverwrite(notedAs, from, disk.item.get()) : S_FALSE;
    if (hr == S_OK && disk.item) {
        std::shared_ptr<void> former = ReopenItem(disk, GENERIC_READ, FILE_SHARE_READ);
        hr = former ? work->KeepFormer(folder.get(), former.get(), notedAs) : cannotWrite();
    }
    if (FAILED(hr))
        return hr;
    FILE_BASIC_INFO basic = {};
    if (disk.item && GetFileInformationByHandleEx(disk.item.get(), FileBasicInfo, &basic, sizeof basic)
        && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
        SetFileInformationByHandle(disk.item.get(), FileBasicInfo, &basic, sizeof basic);
    }
    // Opened in the folder held (Wine opens a file again by its path, not through its handle), and
    // written only while it is the item looked at.
    ReachSeam(Between::LookAndWrite);
    std::shared_ptr<void> target = OpenIn(folder.get(), disk.missing.back(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ, disk.item ? FILE_OPEN : FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    if (!target)
        return cannotWrite();
    if (disk.item && !IsSameOpenItem(disk.item.get(), target.get()))
        return VaultFail(E_ZEM_IO_ERROR, L"'" + disk.reached + L"' was replaced while the get looked at it: it is left as it is.");
    FILETIME lastWrite;
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(target.get(), start, nullptr, FILE_BEGIN)
        || !VaultDiskWork::CopyBytes(source, target.get(), VaultDiskWork::HalfwayThroughGetting)
        || !GetFileTime(source, nullptr, nullptr, &lastWrite) || !SetFileTime(target.get(), nullptr, nullptr, &lastWrite)
        || !GetFileInformationByHandleEx(target.get(), FileBasicInfo, &basic, sizeof basic))
        return cannotWrite();
    basic.FileAttributes = readOnly ? basic.FileAttributes | FILE_ATTRIBUTE_READONLY : basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    SetFileInformationByHandle(target.get(), FileBasicInfo, &basic, sizeof basic);
    return S_OK;
}

HRESULT OpenOwnPlace(const VaultStore &store, const VaultState &state, const std::wstring &path, bool isFolder,
                     bool outsideToo, PathOnDisk &disk)
{
    const PathPlace place = OpenPathOnDisk(store, state, path, disk);
    std::vector<std::wstring> own;
    if (place == PathPlace::Below && RelativeParts(store, path, own) && own.size() == disk.steps.size()
        && std::equal(own.begin(), own.end(), disk.steps.begin(), SameName))
        return S_OK;
    if (place == PathPlace::Outside && outsideToo)
        return S_OK;
    const std::wstring item = isFolder ? L"The local folder '" : L"The local copy '";
    if (place == PathPlace::Unknown)
        return VaultFail(E_INVALIDARG, item + path
                                           + L"' leads on disk to a place that cannot be told (a folder on its way is a file, or was replaced while it was looked at, or the disk would open a device or a pipe): it is left as it is.");
    return VaultFail(place == PathPlace::Below ? E_ZEM_NAME_ALREADY_EXISTS : E_INVALIDARG,
                     item + path + L"' leads on disk to '" + disk.reached + L"', which is not the " + (isFolder ? L"folder" : L"file")
                         + L"'s own place in the vault folder (a folder on its way, or the " + (isFolder ? L"folder" : L"copy")
                         + L", is a link): it is left as it is.");
}

std::shared_ptr<void> ReopenItem(const PathOnDisk &disk, ACCESS_MASK access, ULONG share)
{
    ReachSeam(Between::LookAndReopen);
    std::shared_ptr<void> item = disk.item ? OpenIn(disk.folder.get(), disk.missing.back(), access | FILE_READ_ATTRIBUTES, share, FILE_OPEN, 0)
                                           : nullptr;
    if (!item || !IsSameOpenItem(disk.item.get(), item.get())) {
        SetLastError(item || !disk.item ? ERROR_FILE_INVALID : GetLastError());
        return nullptr;
    }
    return item;
}

long FolderByPath(const VaultStore &store, const VaultState &state, const std::wstring &path)
{
    return ByPath(store, path, [&](const std::vector<std::wstring> &steps) {
        return FolderOfSteps(store, state, steps, steps.size());
    });
}

long FileBySteps(const VaultStore &store, const VaultState &state, const std::vector<std::wstring> &steps, long *folderId)
{
    long folder = steps.empty() ? 0 : FolderOfSteps(store, state, steps, steps.size() - 1);
    long file = folder ? FileIdInFolder(store, state, folder, steps.back()) : 0;
    if (file && folderId)
        *folderId = folder;
    return file;
}

long FileByPath(const VaultStore &store, const VaultState &state, const std::wstring &path, long *folderId)
{
    return ByPath(store, path, [&](const std::vector<std::wstring> &steps) { return FileBySteps(store, state, steps, folderId); });
}

bool IsDenied(const VaultState &state, long folderId, long userId, long permissions)
{
    std::vector<long> principals{userId};
    for (const auto &[id, p] : state.principals)
        if (p.group && std::find(p.members.begin(), p.members.end(), userId) != p.members.end())
            principals.push_back(id);
    for (auto it = state.folders.find(folderId); it != state.folders.end(); it = state.folders.find(it->second.parentId)) {
        for (long principal : principals) {
            auto denial = state.denials.find({it->first, principal});
            if (denial != state.denials.end() && (denial->second & permissions))
                return true;
        }
        if (!it->second.parentId)
            break;
    }
    return false;
}

constexpr size_t MaxNameLength = 255;

bool IsOwnFolder(const VaultState &state, long folderId, const std::wstring &name)
{
    return folderId == state.RootFolderId() && VaultStore::IsOwnFolderName(name);
}

bool IsAtOrBelow(const VaultState &state, long folderId, long ancestorId)
{
    for (auto it = state.folders.find(folderId); it != state.folders.end(); it = state.folders.find(it->second.parentId)) {
        if (it->first == ancestorId)
            return true;
        if (!it->second.parentId)
            break;
    }
    return false;
}

size_t DeepestBelow(const VaultState &state, long folderId)
{
    // The length of a folder's path below the given one (its name and a backslash a level), or
    // npos when it is not below it.
    auto below = [&](long id) {
        size_t length = 0;
        for (auto it = state.folders.find(id); it != state.folders.end(); it = state.folders.find(it->second.parentId)) {
            if (it->first == folderId)
                return length;
            if (!it->second.parentId)
                break;
            length += 1 + it->second.name.size();
        }
        return std::wstring::npos;
    };
    size_t deepest = 0;
    for (const auto &[id, f] : state.folders) {
        size_t length = below(id);
        if (length != std::wstring::npos)
            deepest = std::max(deepest, length);
    }
    for (const auto &[id, f] : state.files) {
        size_t length = below(f.folderId);
        if (length != std::wstring::npos)
            deepest = std::max(deepest, length + 1 + f.name.size());
    }
    return deepest;
}

namespace {

// The record of another name in the folder whose local item a local path reaches (through the
// item's short name, say); empty when none does.
std::wstring RecordReached(const VaultStore &store, const VaultState &state, long folderId, const std::wstring &name,
                           const DiskIdentity &reached)
{
    std::wstring folderPath = FolderLocalPath(store, state, folderId);
    auto reaches = [&](const std::wstring &other) {
        DiskIdentity identity;
        return !SameName(other, name) && ReadDiskIdentity(folderPath + L"\\" + other, identity) == ERROR_SUCCESS
            && identity == reached;
    };
    for (const auto &[id, f] : state.folders)
        if (f.parentId == folderId && reaches(f.name))
            return f.name;
    for (const auto &[id, f] : state.files)
        if (f.folderId == folderId && reaches(f.name))
            return f.name;
    return std::wstring();
}

} // namespace

HRESULT CheckItemName(const VaultStore &store, const VaultState &state, long folderId, const std::wstring &name,
                      const wchar_t *kind, size_t below)
{
    auto invalid = [&] { return VaultFail(E_ZEM_INVALID_NAME, L"'" + name + L"' is not a valid " + kind + L" name."); };
    if (!IsValidName(name) || IsOwnFolder(state, folderId, name))
        return invalid();
    std::wstring path = FolderLocalPath(store, state, folderId) + L"\\" + name;
    if (path.size() + below > MaxLocalPath)
        return VaultFail(E_ZEM_INVALID_NAME, std::wstring(below ? L"The local paths below '" : L"The local path '") + path
                                                 + L"' would be longer than " + std::to_wstring(MaxLocalPath) + L" characters.");
    // Another spelling of an item on disk (a short name) must not make it an item of another record.
    DiskIdentity reached, own;
    if (ReadDiskIdentity(path, reached) != ERROR_SUCCESS)
        return S_OK;
    if (ReadDiskIdentity(store.Root() + L"\\" + VaultStore::OwnFolderName, own) == ERROR_SUCCESS && own == reached)
        return invalid();
    std::wstring other = RecordReached(store, state, folderId, name, reached);
    if (!other.empty())
        return VaultFail(E_ZEM_NAME_ALREADY_EXISTS, L"The name '" + name + L"' reaches the local item of '" + other + L"'.");
    return S_OK;
}

// Windows drops a trailing dot or blank from a local name, so that the local item would get another
// name than the record; it refuses device names and names longer than 255 characters.
bool IsValidName(const std::wstring &name)
{
    return !name.empty() && name.size() <= MaxNameLength && name.back() != L'.' && name.back() != L' '
        && name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos && !IsDeviceName(name);
}

std::wstring PrincipalName(const VaultState &state, long id)
{
    auto it = state.principals.find(id);
    return it == state.principals.end() ? std::wstring() : it->second.name;
}

double Now()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    double date = 0;
    SystemTimeToVariantTime(&now, &date);
    return date;
}

namespace {

// The file that stands where a folder of a path is to be: the path itself or a folder above it; empty
// when the first item on the way up is a folder, or none is found.
std::wstring FileInTheWay(std::wstring path)
{
    for (;;) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return attributes & FILE_ATTRIBUTE_DIRECTORY ? std::wstring() : path;
        size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash <= 2)
            return std::wstring();
        path.erase(slash);
    }
}

} // namespace

HRESULT EnsureDirectory(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        size_t slash = path.find_last_of(L'\\');
        if (slash != std::wstring::npos && slash > 2)
            EnsureDirectory(path.substr(0, slash));
        if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            return S_OK;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return S_OK;
    }
    const DWORD error = GetLastError();
    const std::wstring file = FileInTheWay(path);
    return VaultFail(E_ZEM_COULD_NOT_CREATE_LOCAL_FOLDER,
                     L"The local folder '" + path + L"' cannot be made: "
                         + (file.empty() ? WindowsErrorText(error) : L"the file '" + file + L"' stands where a folder of that path is to be")
                         + L".");
}

void SetReadOnly(const std::wstring &path, bool readOnly)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    attributes = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
    SetFileAttributesW(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

HRESULT CopyContents(const std::wstring &from, const std::wstring &to)
{
    if (CompareStringOrdinal(from.c_str(), -1, to.c_str(), -1, TRUE) == CSTR_EQUAL)
        return S_OK;
    size_t slash = to.find_last_of(L'\\');
    HRESULT made = slash == std::wstring::npos ? S_OK : EnsureDirectory(to.substr(0, slash));
    if (FAILED(made))
        return made;
    SetReadOnly(to, false);
    if (CopyFileW(from.c_str(), to.c_str(), FALSE))
        return S_OK;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? E_ZEM_LOCAL_FILE_NOT_FOUND : E_ZEM_IO_ERROR;
}

bool LocalFileExists(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

bool ReadToEnd(HANDLE file, std::string &bytes)
{
    char buffer[65536];
    DWORD n = 0;
    BOOL ok;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n)
        bytes.append(buffer, n);
    return ok;
}

// How long a read waits for another program to stop writing a file, in steps.
constexpr DWORD WriterWaitMilliseconds = 1000;
constexpr DWORD WriterWaitStep = 50;

// ERROR_SUCCESS or the Windows error. open: the file opened to read it, writers kept out.
DWORD ReadKeepingWritersOut(const std::function<std::shared_ptr<void>()> &open, std::string &bytes)
{
    bytes.clear();
    for (DWORD waited = 0;; waited += WriterWaitStep) {
        std::shared_ptr<void> file = open();
        if (file)
            return ReadToEnd(file.get(), bytes) ? ERROR_SUCCESS : GetLastError();
        DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION || waited >= WriterWaitMilliseconds)
            return error;
        Sleep(WriterWaitStep);
    }
}

DWORD ReadKeepingWritersOut(const std::wstring &path, std::string &bytes)
{
    return ReadKeepingWritersOut(
        [&] { return Held(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)); }, bytes);
}

} // namespace

HRESULT ReadLocalCopy(const PathOnDisk &disk, const std::wstring &path, std::string &bytes)
{
    DWORD error = ReadKeepingWritersOut([&] { return ReopenItem(disk, GENERIC_READ, FILE_SHARE_READ); }, bytes);
    if (error == ERROR_SUCCESS)
        return S_OK;
    if (error == ERROR_SHARING_VIOLATION)
        return VaultFail(E_ZEM_IO_ERROR, L"The local copy '" + path + L"' is in use by another program.");
    if (error == ERROR_FILE_INVALID)
        return VaultFail(E_ZEM_IO_ERROR, L"The local copy '" + path + L"' was replaced while it was looked at: it is left as it is.");
    return VaultFail(E_ZEM_IO_ERROR,
                     L"The local copy '" + path + L"' cannot be read: " + WindowsErrorText(error) + L".");
}

bool FileHolds(const std::wstring &path, const std::string &bytes)
{
    std::string held;
    return ReadKeepingWritersOut(path, held) == ERROR_SUCCESS && held == bytes;
}

bool SameContents(const std::wstring &local, const std::wstring &archived)
{
    std::string bytes;
    return ReadKeepingWritersOut(local, bytes) == ERROR_SUCCESS && FileHolds(archived, bytes);
}

namespace {

// The folder held for the last name of a path opened so, its missing folders made below the deepest
// one held; null, with the failure described, when one cannot be made.
std::shared_ptr<void> MakeMissingFolders(const PathOnDisk &disk, const std::wstring &path, HRESULT &hr)
{
    std::shared_ptr<void> folder = disk.folder;
    for (size_t i = 0; i + 1 < disk.missing.size() && folder; ++i)
        folder = OpenIn(folder.get(), disk.missing[i], FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN_IF, FILE_DIRECTORY_FILE);
    if (!folder)
        hr = VaultFail(E_ZEM_COULD_NOT_CREATE_LOCAL_FOLDER, L"The local folder '" + path.substr(0, path.find_last_of(L'\\'))
                                                                + L"' cannot be made: " + WindowsErrorText(GetLastError()) + L".");
    return folder;
}

} // namespace

HRESULT WriteMovingLocal(VaultStore &store, bool isFolder,
                         const std::function<HRESULT(VaultState &, std::wstring &, std::wstring &)> &change)
{
    std::wstring from, to;
    return store.Write([&](VaultState &state) {
        const HRESULT changed = change(state, from, to);
        if (FAILED(changed) || from == to)
            return changed;
        PathOnDisk source, target;
        HRESULT hr = OpenOwnPlace(store, state, from, isFolder, false, source);
        if (FAILED(hr) || !source.item)
            return FAILED(hr) ? hr : changed;
        hr = OpenOwnPlace(store, state, to, isFolder, false, target);
        if (FAILED(hr))
            return hr;
        // The records hold no item of that name, so what is on disk there is somebody's own. A change
        // of letter case only finds the item itself there, unless the disk tells case (Wine on a
        // Linux disk) and another file has the new spelling: told apart by their file indexes.
        if (target.item && !IsSameOpenItem(source.item.get(), target.item.get()))
            return VaultFail(E_ZEM_NAME_ALREADY_EXISTS, L"The local item '" + to + L"' is not in the vault and stands in the way.");
        const std::wstring item = isFolder ? L"The local folder" : L"The local copy";
        std::shared_ptr<void> held = ReopenItem(source, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (!held)
            return VaultFail(E_ZEM_IO_ERROR, item + L" '" + from + L"' cannot be moved to '" + to + L"': "
                                                 + (GetLastError() == ERROR_FILE_INVALID ? std::wstring(L"it was replaced while it was looked at")
                                                                                         : WindowsErrorText(GetLastError()))
                                                 + L".");
        std::shared_ptr<void> into = MakeMissingFolders(target, to, hr);
        // Noted first: a write that ends before its save moves the item back.
        hr = into ? store.DiskWork().Move(held.get(), source.folder.get(), from, into.get(), to, item) : hr;
        return FAILED(hr) ? hr : changed;
    });
}

} // namespace VaultRules
