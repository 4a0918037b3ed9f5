// The disk work of one write to a vault: each step is noted in a file beside the state before it is
// done, so that the save decides what stays. A write that fails, or whose process dies before its
// save, has its steps undone; removals wait until the state is saved. The next transaction settles
// what a dead process left: finished when its state was saved, undone when it was not. What a
// settle leaves on disk for want of proof is told in the log beside the note.
#pragma once
#include "DiskIdentity.h"
#include <windows.h>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Moves an open item to a path below a folder open already, never over an item there (replace: over
// a file there): the item held and the folder held, whatever links or another program change on
// their paths meanwhile. ERROR_SUCCESS or the Windows error (also set as the last error).
DWORD RenameBelow(HANDLE item, HANDLE folder, const std::wstring &relative, bool replace = false);
// An item's attributes by its path below a folder; INVALID_FILE_ATTRIBUTES when it cannot be opened.
DWORD AttributesBelow(HANDLE folder, const std::wstring &relative);
// Removes one of the vault's own files by its path below a folder, read-only or not, unproven: only
// the vault writes them. ERROR_SUCCESS when it is gone or was never there, else the Windows error.
DWORD RemoveOwnFile(HANDLE folder, const std::wstring &relative);

// The vault folder whose noted steps are taken: open, each item reached by its path below it,
// whatever the root's drive letter comes to map meanwhile. The root's and the note's paths name the
// items in what the log tells.
struct DiskWorkFolder
{
    DiskWorkFolder(HANDLE handle, std::wstring root, std::wstring notePath);
    // The part of a path below the root; empty when it is not below it.
    std::wstring Below(const std::wstring &path) const;

    HANDLE handle;
    std::wstring root, notePath;
    std::optional<DiskIdentity> rootIdentity, ownIdentity;  // of the root and of the vault's own folder in it
    std::wstring finalRoot;                  // the root's path as the disk gives it, links followed
};

class VaultDiskWork
{
public:
    // rootFolder: the vault folder every step lies below, opened and checked by the write and held
    // while it runs: the note, and the items this class looks at, removes or notes, are opened below
    // it, whatever the root's drive letter comes to map meanwhile; root: its path; generation: the
    // one the write's save gives the state; announce: called before the first note is written, so
    // that every other store looks at the files again.
    VaultDiskWork(HANDLE rootFolder, std::wstring root, std::wstring notePath, long generation, std::function<void()> announce);
    // A write ended by an exception leaves its note, as a killed process would, for the next transaction.
    ~VaultDiskWork();
    VaultDiskWork(const VaultDiskWork &) = delete;
    VaultDiskWork &operator=(const VaultDiskWork &) = delete;

    // Each notes a step before the caller takes it; a step whose note fails must not be taken.
    // A new file: undone by deleting it while it is still the file made. It is taken to be whole
    // once the write notes its next step or comes to its save, and its size, last write and content
    // hash are noted then; one never shown whole is left for its undo, and the log tells it.
    HRESULT WillCreate(const std::wstring &path);
    // Before a new archive file is made (a path no record names; the lock keeps every other write
    // out): what a dead write left at its path or at the name it is made under goes; one another
    // program holds goes in the list of removals to try again, and the file is then made under a
    // name of this write's own, noted. made: the name to make it under; error: ERROR_SUCCESS, or the
    // Windows error of a leftover at the path itself that cannot go now.
    HRESULT WillMakeArchive(const std::wstring &path, std::wstring &made, DWORD &error);
    // Removes what a dead write left at a path no record names; one another program holds goes in
    // the list of removals to try again. ERROR_SUCCESS when the path is free.
    DWORD ClearLeftover(const std::wstring &path) { return RemoveLeftover(Folder(), path); }
    HRESULT WillMakeFolder(const std::wstring &path);  // a new folder: undone by removing it when empty
    // Sets or clears a file's read-only attribute, noting the attributes it had.
    HRESULT SetReadOnly(const std::wstring &path, bool readOnly);
    // The same through an item open already with the right to write its attributes: the one looked
    // at, whatever its path reaches meanwhile. path names it in the note.
    HRESULT SetReadOnly(HANDLE item, const std::wstring &path, bool readOnly);
    // Removes a file or an empty folder once the state is saved; a file only while its size, last
    // write and content hash are still the ones noted now (a file held by the write since is).
    HRESULT RemoveAfterSave(const std::wstring &path);
    // Moves a local item held open (with the right to delete it) from its folder held into another
    // folder held, under the last name of `to`: through those handles, whatever links or another
    // program change on their paths. Each move is noted before it is taken by the paths from and to
    // (undone by moving back). A change of letter case only passes through a name of its own in its
    // folder, as two moves, so that an undo finds the item wherever a kill left it. A failed move is
    // described with `what` ("The local copy").
    HRESULT Move(HANDLE item, HANDLE fromFolder, const std::wstring &from, HANDLE toFolder, const std::wstring &to,
                 const std::wstring &what);
    // A get that writes `source` (an archive file) in place over a file's own local copy `path`:
    // noted before the copy there is kept or made. former: the copy there now, open (null when
    // none). Undone, the copy gets back the former bytes, last write and attributes (or goes, when
    // there was none) while it is shown to be what the get or its undo left: the former's bytes up to
    // a point, the source's up to a later one and the former's after it. S_FALSE: a get of the path
    // earlier in this write noted it already. Refused while the copy waits to be given back.
    HRESULT WillOverwrite(const std::wstring &path, const std::wstring &source, HANDLE former);
    // Then keeps the former copy, open to read, beside it in its folder held, before it is written
    // over: under a name of this get's own, which its note holds.
    HRESULT KeepFormer(HANDLE folder, HANDLE former, const std::wstring &path);
    // S_OK, or E_ZEM_IO_ERROR, described, while the local copy of a file (by its record's id) waits
    // to be given back what an unfinished get wrote over: it is no version to write over, to check
    // in or to move until then. A new record at that path is not the one the get wrote for.
    HRESULT CheckNotWaiting(long fileId, const std::wstring &path) const;
    // The local copies that wait so: the path, the id of the record the get wrote for (told by the
    // archive file it wrote), and the Windows error that kept its give-back from being done
    // (ERROR_SUCCESS: not tried by this write); set by the write before its operation.
    struct WaitingCopy
    {
        std::wstring path;
        long fileId;
        DWORD error;
    };
    using Waiting = std::vector<WaitingCopy>;
    void SetWaiting(Waiting waiting) { mWaiting = std::move(waiting); }
    // The record id an archive file's name gives ("<file id>_<version>"); 0 when it gives none.
    static long FileIdOfArchive(const std::wstring &archive);

    // Notes the files created since the last step as whole; the store calls it before its save.
    HRESULT NoteWholeFiles();

    // Undoes the steps noted since a mark: a part of the write that failed on its own.
    size_t Mark() const { return mSteps.size(); }
    void UndoSince(size_t mark);
    // Ends the write: its steps are finished when the state was saved, undone when not; the note goes.
    // A give-back that cannot be done now waits in the list of steps to try again.
    void End(bool saved);
    // The local copies whose give-back End left waiting: no record may name a version for them.
    Waiting NotGivenBack() const;

    // Settles the note a write left (its process died, or an exception ended it) against the
    // generation of the saved state, each of its steps taken in the root folder open (with the log
    // and the list of removals to try again). Only a write of this thread, nested, still runs while the vault
    // is locked: a note held open by anyone else, one that is damaged or names a path outside the
    // root or the vault's own files, or one whose log or list of removals cannot be written, is
    // refused (no transaction may save over it) with its description in error. rootFolder: the root,
    // open and shown to be the vault's folder: the note is read, settled and removed in it, whatever
    // its drive letter comes to map meanwhile. unnamedArchive: whether a path is an archive file that no
    // record of the saved state names; one the unsaved write created goes, proven or not. A local copy
    // that cannot be given back now waits in the list of steps to try again, and forget is called
    // with their paths before the note goes, to save records that name no version for them.
    static HRESULT Settle(HANDLE rootFolder, const std::wstring &root, const std::wstring &notePath, long savedGeneration,
                          const std::function<bool(const std::wstring &)> &unnamedArchive,
                          const std::function<HRESULT(const Waiting &)> &forget, std::wstring &error);

    // Tries again the removals that another program's handle kept from being finished (a file not
    // of a path that a record names again, recorded; a get's kept copy) and the give-backs that could
    // not be done; each write does, before its own work, with the first RetriedByOneWrite of them
    // (the rest wait for later writes). Each write reads and rewrites what it keeps: a list longer
    // than MaxRetryListBytes (thousands of files held open at once) is set aside, as a damaged one is.
    static constexpr size_t RetriedByOneWrite = 64;
    static constexpr long long MaxRetryListBytes = 1 << 20;
    // rootFolder: the root, open and checked by the write; the list and the files go below it.
    // recorded: whether a record names a path; unnamedArchive: as Settle's (an archive file a record
    // names since is that record's); localCopyOf: the local path of a record by its id, empty when
    // it is gone. A give-back follows its record's copy; one that can no longer be done (its record,
    // its version or its copy gone) ends at once: the copy the get wrote over is set aside beside
    // the local copy, told in the log. Returns the local copies that still wait to be given back.
    static Waiting RetryRemovals(HANDLE rootFolder, const std::wstring &root, const std::wstring &notePath,
                                 const std::function<bool(const std::wstring &)> &recorded,
                                 const std::function<bool(const std::wstring &)> &unnamedArchive,
                                 const std::function<std::wstring(long)> &localCopyOf);
    // The local copies the list of steps to try again has waiting to be given back, read only:
    // a reader answers as the records will once they are settled. rootFolder: the root, open.
    static Waiting WaitingGiveBacks(HANDLE rootFolder, const std::wstring &root, const std::wstring &notePath);
    // The path of that list, beside the note.
    static std::wstring RetryListPath(const std::wstring &notePath);

    // Test seam: the next write of the process ends at a point as if its process were killed there:
    // n > 0 before its n-th disk step (noted, not taken), 0 before its save, -1 after its save, or
    // one of the points halfway through a copy below.
    static void KillNextWriteAt(long point);
    // HalfwayThroughGivingBack: a settle's or a write's give-back of a get's copy; GivenBack: once
    // that copy is whole again, before the kept copy goes.
    // ArchiveWritten: a new archive file written under the name it is made under, before its rename.
    static constexpr long HalfwayThroughKeeping = -2, HalfwayThroughGetting = -3, HalfwayThroughGivingBack = -4, GivenBack = -5,
                          ArchiveWritten = -6;
    static constexpr long NoKill = LONG_MIN;  // a copy no kill ends
    // Copies a file's bytes from where each handle stands, the target cut at their end; the write
    // ends at `halfway` after the first block when a kill is asked there. false with the Windows error set.
    static bool CopyBytes(HANDLE from, HANDLE to, long halfway);
    // Test seam: the next settle of the process runs an action first, once the vault folder it
    // settles in is checked and before it reads the note there.
    static void BeforeNextSettle(std::function<void()> action);
    // Throws Killed when the write has reached the point asked for.
    static void KillPoint(long point);
    struct Killed
    {
    };

private:
    // Made: a created file shown whole, noted after its Create. Overwrite: a get's, its path the
    // local copy, other the source; size the former copy's (-2: none), value and written its
    // attributes and last write, hash the 16 digits that name its kept copy (none in a note of the
    // builds before: named by the copy's name). GiveBack: an Overwrite whose undo waits in the list
    // of steps to try again.
    enum class Kind { Create, MakeFolder, Move, Attributes, Remove, Made, Overwrite, GiveBack };
    struct Step
    {
        Kind kind;
        std::wstring path, other;  // a move's source and target
        DWORD value = 0;           // a move's flags, the attributes a file had
        // A removed file's size, last write and content hash (its SHA-256 in hex) when noted, a
        // created file's once whole: size -1, none (a folder, a file never shown whole, or a note of
        // a build that noted neither); -2, no file was there. An empty hash proves nothing.
        long long size = -1;
        ULONGLONG written = 0;
        std::wstring hash;
        // A file to remove, held by this write since its proof was read, with no write or delete
        // sharing: it is removed through this handle unread. Never in a note.
        std::shared_ptr<void> held;
    };
    HRESULT Note(const Step &step);
    // The folder the write's steps are taken, undone and finished in: the root it holds.
    const DiskWorkFolder &Folder();
    // An item by its path below the root, opened in that folder; by its path when it lies elsewhere
    // or no root is held (its note is refused then). INVALID_HANDLE_VALUE, with the Windows error
    // set, on failure.
    HANDLE OpenItem(const std::wstring &path, ACCESS_MASK access, ULONG share, ULONG options);
    // Its attributes; INVALID_FILE_ATTRIBUTES when it cannot be opened.
    DWORD ItemAttributes(const std::wstring &path);
    HRESULT Append(const Step &step);
    HRESULT Unwritable() const;
    void Release();
    // ERROR_SUCCESS, or the Windows error of a give-back that cannot be done now.
    static DWORD Undo(const DiskWorkFolder &folder, const Step &step);
    static void UndoCreate(const DiskWorkFolder &folder, const Step &step);
    static void UndoArchive(const DiskWorkFolder &folder, const Step &step);
    // Removes one of the vault's own files that no record names; one that cannot go now goes in
    // the list of removals to try again (once), told in the log. ERROR_SUCCESS or the Windows error.
    static DWORD RemoveLeftover(const DiskWorkFolder &folder, const std::wstring &path);
    // impossible: why the give-back can no longer be done (its record gone), which ends it at once;
    // empty: it is tried.
    static DWORD UndoOverwrite(const DiskWorkFolder &folder, const Step &step, const std::wstring &impossible = std::wstring());
    // Ends a get's step that can no longer be undone, for a reason told in the log: its kept copy,
    // open (or not there), is set aside beside the local copy in its folder `in`. ERROR_SUCCESS, or
    // the Windows error of a kept copy that cannot be set aside now.
    static DWORD SetKeptAside(const DiskWorkFolder &folder, const Step &step, HANDLE in, HANDLE kept, const std::wstring &why);
    static DWORD RemoveKept(const DiskWorkFolder &folder, const Step &step);
    static DWORD Finish(const DiskWorkFolder &folder, const Step &step);
    static void FinishAll(const DiskWorkFolder &folder, const std::vector<Step> &steps);
    static void AppendToRetryList(const DiskWorkFolder &folder, const std::string &records);
    // A give-back that cannot be done now: the step of a write of a generation, and the Windows error.
    struct NotGiven
    {
        long generation;
        Step step;
        DWORD error;
    };
    // The give-backs among the steps of the list to try again, not tried.
    static void AddGiveBacks(const std::vector<std::pair<long, Step>> &steps, Waiting &waiting);
    // Puts them in the list of steps to try again, told in the log.
    static void Wait(const DiskWorkFolder &folder, const std::vector<NotGiven> &waiting);
    // The kept copy of a get's step, by its path below the root.
    static std::wstring KeptBelow(const DiskWorkFolder &folder, const Step &step);
    // Empty, or what is wrong with the first `most` records of a note; consumed: their length. A
    // created file shown whole is told by the Create step's size, last write and hash.
    static std::wstring StepsOf(const DiskWorkFolder &folder, const std::string &text, std::vector<std::pair<long, Step>> &steps,
                                size_t most, size_t &consumed);
    // Empty, or why no step may touch a path: the vault's own folder or a file in it (the archive's
    // files aside), or an item outside the vault folder, reached through a link.
    static std::wstring Trespass(const DiskWorkFolder &folder, const std::wstring &path);
    // ERROR_SUCCESS or the Windows error; ERROR_FILE_TOO_LARGE past `most` bytes.
    static DWORD ReadNote(HANDLE note, long long most, std::string &text);
    static std::vector<std::wstring> Fields(const std::wstring &root, long generation, const Step &step);
    // Empty, or what is wrong with the fields.
    static std::wstring FromFields(const std::wstring &root, const std::vector<std::wstring> &fields, long &generation,
                                   Step &step);
    static HRESULT Damaged(const std::wstring &notePath, const std::wstring &damage, std::wstring &error);
    static bool HeldByRunningWrite(const std::wstring &notePath);

    HANDLE mRootFolder;
    std::wstring mRoot;
    std::wstring mPath;
    long mGeneration;
    std::function<void()> mAnnounce;
    HANDLE mNote = INVALID_HANDLE_VALUE;
    std::unique_ptr<DiskWorkFolder> mFolder;  // made at the first look below the root
    VaultDiskWork *mOuter = nullptr;  // the write this one runs inside, on this thread, while its note is open
    std::vector<Step> mSteps;
    size_t mWholeLooked = 0;  // of the steps, those whose created file was looked at
    std::vector<NotGiven> mNotGivenBack;  // by the undo of this write
    Waiting mWaiting;
    long mNoted = 0;
};
