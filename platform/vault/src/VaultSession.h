// A logged-in connection to one vault: the store, the user and computer it acts for, and what
// tests ask of it (failures on demand, the calls made). Every object handed out by a vault object
// shares its session.
#pragma once
#include "VaultStore.h"
#include "VaultDiskWork.h"
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VaultSession
{
public:
    explicit VaultSession(std::shared_ptr<VaultStore> store, long userId, std::wstring computer);

    VaultStore &Store() { return *mStore; }
    long UserId() const { return mUserId; }
    void SetUserId(long id) { mUserId = id; }
    const std::wstring &Computer() const { return mComputer; }
    void SetComputer(const std::wstring &name) { mComputer = name; }

    // Records a call and answers the failure a test asked for, or S_OK.
    HRESULT Enter(const wchar_t *operation);
    void FailOperation(const std::wstring &operation, HRESULT hr, long count);
    std::vector<std::wstring> CallLog();
    void ClearCallLog();
    void EndProcessAtCall(long call, UINT exitCode);

    // The browse dialogs answer what a test set up (there is no person to ask).
    std::wstring browseFolder;
    std::vector<std::wstring> browseFiles;

private:
    struct Failure { HRESULT hr; long count; };
    std::shared_ptr<VaultStore> mStore;
    long mUserId;
    std::wstring mComputer;
    std::mutex mLock;
    std::vector<std::wstring> mCalls;
    std::map<std::wstring, Failure> mFailures;
    long mCallsToEnd = 0;
    UINT mEndCode = 0;
};

// Helpers over the state that the objects share.
namespace VaultRules {

std::wstring FolderLocalPath(const VaultStore &store, const VaultState &state, long folderId);
std::wstring FileLocalPath(const VaultStore &store, const VaultState &state, const VaultFile &file);
// Where a local path lies for the vault: below its root, outside it, or unknown, when the disk can
// only tell by opening a device or a pipe, when a folder on the way up has the root's file index on
// another volume serial, or when the path or the root cannot be read.
enum class PathPlace { Below, Outside, Unknown };
// Whether a local path reaches the root's folder on disk, whatever its spelling (a short name,
// another drive letter, a share, a trailing dot), and below it the steps as the disk names them.
PathPlace DiskStepsBelowRoot(const VaultStore &store, const std::wstring &path, std::vector<std::wstring> &steps);
// Test seams: the next look of a kind runs an action first, between what it looked at and what it
// opens or reads again: the walk up a path once the root is read; an archive file made once the
// write looked at its root; a get's write once the copy it writes is looked at and kept; the check
// of a folder's place once its final path is read; an item opened again by its name once it was
// looked at.
enum class Between { RootAndWalk, RootAndArchiveFile, LookAndWrite, FinalPathAndFolder, LookAndReopen };
void BeforeNext(Between point, std::function<void()> action);
// Runs the action asked for at a seam, once.
void ReachSeam(Between point);
// A local path as the disk has it, for a write there: the deepest folder of the path on disk, open,
// with the names still missing below it (the item's own the last); the item, open when it is on
// disk; and where it really lies for the vault, learnt from those handles (wherever links or
// another spelling lead), with its steps below the root.
struct PathOnDisk
{
    std::shared_ptr<void> folder, item;
    std::vector<std::wstring> missing;
    std::wstring reached;  // where the item is, or would be, by its folder's final path
    PathPlace place = PathPlace::Unknown;
    std::vector<std::wstring> steps;
    std::wstring fileInTheWay;  // a file met where a folder of the path is: Unknown then
};
// Opens a path's folder and item without changing either. A path whose item or folder the disk
// could only open as a device or a pipe, or that lies in their namespaces, is opened not at all:
// Unknown. So is one whose folders on disk cannot be opened, and one whose folder is not the one its
// final path names (outside: none of the vault's folders by file index; below: the folder its
// steps reach), since Wine reads a final path by its path a moment after the open.
PathPlace OpenPathOnDisk(const VaultStore &store, const VaultState &state, const std::wstring &path, PathOnDisk &disk);
// Writes a file's contents over the item of a path opened so, through its handles: the missing
// folders are made below the folder held, the item written (made writable first) and given the
// source's last write; readOnly then sets or clears its read-only attribute. work: given for a file's
// own local copy, noted there as notedAs, so that an unsaved write gives back what the copy was.
HRESULT WriteOnDisk(PathOnDisk &disk, const std::wstring &from, bool readOnly, VaultDiskWork *work, const std::wstring &notedAs);
// Opens a vault item's local path as OpenPathOnDisk does and tells whether it leads there to the
// item's own place: below the root at the very steps its path names (a link on its way, or the item
// as a link, leads elsewhere). S_OK, where outsideToo also when it leads outside the vault folder;
// else refused, described: E_ZEM_NAME_ALREADY_EXISTS where it leads to another place in the vault
// folder, E_INVALIDARG where it leads outside or cannot be told. A folder's is told as one.
HRESULT OpenOwnPlace(const VaultStore &store, const VaultState &state, const std::wstring &path, bool isFolder,
                     bool outsideToo, PathOnDisk &disk);
// Opens the item of a path opened so once more, by its name in the folder held, while it is still
// the item looked at (by its file index); null, with the Windows error set, when it cannot be
// opened or is another item now (ERROR_FILE_INVALID).
std::shared_ptr<void> ReopenItem(const PathOnDisk &disk, ACCESS_MASK access, ULONG share);
// The folder of a local path under the root, 0 when there is none: by its text, else by the disk.
long FolderByPath(const VaultStore &store, const VaultState &state, const std::wstring &path);
// A file by its steps below the root; 0 when they name no vault file.
long FileBySteps(const VaultStore &store, const VaultState &state, const std::vector<std::wstring> &steps, long *folderId);
// A file by its local path; 0 when the path names no vault file.
long FileByPath(const VaultStore &store, const VaultState &state, const std::wstring &path, long *folderId);
// Whether the user (directly or through a group) is denied any of the bits on the folder or above.
bool IsDenied(const VaultState &state, long folderId, long userId, long permissions);
const VaultFolder *ChildFolder(const VaultState &state, long parentId, const std::wstring &name);
const VaultFile *FileInFolder(const VaultState &state, long folderId, const std::wstring &name);
// Names and paths compare as the file system does: ordinal, ignoring letter case.
bool SameName(const std::wstring &a, const std::wstring &b);
// A name for a vault file or folder that the local file system holds as it is.
bool IsValidName(const std::wstring &name);
// The longest local path that the look-ups by path take.
constexpr size_t MaxLocalPath = MAX_PATH - 1;
// Whether a name in a folder is the vault's own folder (in any letter case, in the root).
bool IsOwnFolder(const VaultState &state, long folderId, const std::wstring &name);
// Whether a folder is another one or lies below it, by the records (not by their paths' text).
bool IsAtOrBelow(const VaultState &state, long folderId, long ancestorId);
// The length that the deepest item below a folder adds to the folder's local path.
size_t DeepestBelow(const VaultState &state, long folderId);
// E_ZEM_INVALID_NAME, with its description, for a name that an item in the folder cannot have: one
// the local file system cannot hold, the vault's own folder, or one whose local path (with `below`
// characters more for the deepest item below it) would be longer than the look-ups take. A kind is
// "file" or "folder".
HRESULT CheckItemName(const VaultStore &store, const VaultState &state, long folderId, const std::wstring &name,
                      const wchar_t *kind, size_t below = 0);
std::wstring PrincipalName(const VaultState &state, long id);
double Now();
// Creates a local folder with its missing parents.
HRESULT EnsureDirectory(const std::wstring &path);
// Copies a file's contents over a target (made writable first).
HRESULT CopyContents(const std::wstring &from, const std::wstring &to);
void SetReadOnly(const std::wstring &path, bool readOnly);
// Reads a whole local copy through one handle that keeps writers out, opened in the folder held as
// the item looked at; a copy another program is writing is waited for about a second, no longer.
// The failure comes with its description; path names the copy in it.
HRESULT ReadLocalCopy(const PathOnDisk &disk, const std::wstring &path, std::string &bytes);
bool FileHolds(const std::wstring &path, const std::string &bytes);
bool SameContents(const std::wstring &local, const std::wstring &archived);
// Changes a record and moves its local file or folder in step, in one write. The change sets the
// item's old and new local path once its checks passed. Both must lead on disk to the item's own
// places (OpenOwnPlace), and the item is moved through the handles that were looked at; else, and
// when a local move fails, the write fails (the record stays as it was, nothing is moved). A state
// that is not saved moves the item back (by the next transaction when the process died).
HRESULT WriteMovingLocal(VaultStore &store, bool isFolder,
                         const std::function<HRESULT(VaultState &, std::wstring &from, std::wstring &to)> &change);
bool LocalFileExists(const std::wstring &path);

} // namespace VaultRules
