// The disk work of one write to a vault: each step is noted in a file beside the state before it is
// done, so that the save decides what stays. A write that fails, or whose process dies before its
// save, has its steps undone; removals wait until the state is saved. The next transaction settles
// what a dead process left: finished when its state was saved, undone when it was not.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

class VaultDiskWork
{
public:
    // generation: the one the write's save gives the state; announce: called before the first
    // note is written, so that every other store looks at the files again.
    VaultDiskWork(std::wstring notePath, long generation, std::function<void()> announce);
    // A write ended by an exception leaves its note, as a killed process would, for the next transaction.
    ~VaultDiskWork();
    VaultDiskWork(const VaultDiskWork &) = delete;
    VaultDiskWork &operator=(const VaultDiskWork &) = delete;

    // Each notes a step before the caller takes it; a step whose note fails must not be taken.
    HRESULT WillCreate(const std::wstring &path);      // a new file: undone by deleting it
    HRESULT WillMakeFolder(const std::wstring &path);  // a new folder: undone by removing it when empty
    HRESULT WillMove(const std::wstring &from, const std::wstring &to, DWORD moveFlags);  // undone by moving back
    // Notes a file's attributes, restored by the undo (its contents are not).
    HRESULT WillChangeAttributes(const std::wstring &path);
    // Sets or clears a file's read-only attribute, noting the attributes it had.
    HRESULT SetReadOnly(const std::wstring &path, bool readOnly);
    // Removes a file or an empty folder once the state is saved.
    HRESULT RemoveAfterSave(const std::wstring &path);

    // Undoes the steps noted since a mark: a part of the write that failed on its own.
    size_t Mark() const { return mSteps.size(); }
    void UndoSince(size_t mark);
    // Ends the write: its steps are finished when the state was saved, undone when not; the note goes.
    void End(bool saved);

    // Settles the note a write left (its process died, or an exception ended it) against the
    // generation of the saved state. A note still held open by a running write is left alone.
    static HRESULT Settle(const std::wstring &notePath, long savedGeneration, std::wstring &error);

    // Test seam: the next write of the process ends at a point as if its process were killed there:
    // n > 0 before its n-th disk step (noted, not taken), 0 before its save, -1 after its save.
    static void KillNextWriteAt(long point);
    // Throws Killed when the write has reached the point asked for.
    static void KillPoint(long point);
    struct Killed
    {
    };

private:
    enum class Kind { Create, MakeFolder, Move, Attributes, Remove };
    struct Step
    {
        Kind kind;
        std::wstring path, other;  // a move's source and target
        DWORD value = 0;           // a move's flags, the attributes a file had
    };
    HRESULT Note(const Step &step);
    HRESULT Unwritable() const;
    static void Undo(const Step &step);
    static void Finish(const Step &step);
    static std::vector<std::wstring> Fields(long generation, const Step &step);
    static bool FromFields(const std::vector<std::wstring> &fields, long &generation, Step &step);

    std::wstring mPath;
    long mGeneration;
    std::function<void()> mAnnounce;
    HANDLE mNote = INVALID_HANDLE_VALUE;
    std::vector<Step> mSteps;
    long mNoted = 0;
};
