#include "VaultDiskWork.h"
#include "VaultStore.h"
#include "VaultSession.h"
#include "VaultErrors.h"
#include "ZemErrorCodes.h"
#include <algorithm>
#include <atomic>
#include <climits>

namespace {

constexpr long NoKill = LONG_MIN;
std::atomic<long> gKillAt{NoKill};

const wchar_t *const KindNames[] = {L"Create", L"MakeFolder", L"Move", L"Attributes", L"Remove"};

} // namespace

void VaultDiskWork::KillNextWriteAt(long point)
{
    gKillAt = point;
}

void VaultDiskWork::KillPoint(long point)
{
    long expected = point;
    if (gKillAt.compare_exchange_strong(expected, NoKill))
        throw Killed();
}

VaultDiskWork::VaultDiskWork(std::wstring notePath, long generation, std::function<void()> announce)
    : mPath(std::move(notePath)), mGeneration(generation), mAnnounce(std::move(announce))
{
}

VaultDiskWork::~VaultDiskWork()
{
    if (mNote != INVALID_HANDLE_VALUE)
        CloseHandle(mNote);
}

std::vector<std::wstring> VaultDiskWork::Fields(long generation, const Step &step)
{
    return {std::to_wstring(generation), KindNames[static_cast<int>(step.kind)], step.path, step.other,
            std::to_wstring(step.value)};
}

bool VaultDiskWork::FromFields(const std::vector<std::wstring> &fields, long &generation, Step &step)
{
    if (fields.size() != 5)
        return false;
    auto kind = std::find_if(std::begin(KindNames), std::end(KindNames), [&](const wchar_t *k) { return fields[1] == k; });
    if (kind == std::end(KindNames))
        return false;
    generation = wcstol(fields[0].c_str(), nullptr, 10);
    step.kind = static_cast<Kind>(kind - std::begin(KindNames));
    step.path = fields[2];
    step.other = fields[3];
    step.value = wcstoul(fields[4].c_str(), nullptr, 10);
    return true;
}

HRESULT VaultDiskWork::Unwritable() const
{
    return VaultFail(E_ZEM_IO_ERROR, L"The vault's note of disk work '" + mPath + L"' cannot be written.");
}

// Held open, sharing nothing, until the write ends: a note another transaction cannot open is one
// whose write still runs (nested on this thread), and a killed process's note is closed by its death.
HRESULT VaultDiskWork::Note(const Step &step)
{
    if (mNote == INVALID_HANDLE_VALUE) {
        mAnnounce();
        mNote = CreateFileW(mPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (mNote == INVALID_HANDLE_VALUE)
            return Unwritable();
    }
    std::string record = VaultJournal::FieldsRecord(Fields(mGeneration, step));
    DWORD written = 0;
    if (!WriteFile(mNote, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) || written != record.size()
        || !FlushFileBuffers(mNote))
        return Unwritable();
    mSteps.push_back(step);
    KillPoint(++mNoted);
    return S_OK;
}

HRESULT VaultDiskWork::WillCreate(const std::wstring &path)
{
    return Note(Step{Kind::Create, path, std::wstring()});
}

HRESULT VaultDiskWork::WillMakeFolder(const std::wstring &path)
{
    return Note(Step{Kind::MakeFolder, path, std::wstring()});
}

HRESULT VaultDiskWork::WillMove(const std::wstring &from, const std::wstring &to, DWORD moveFlags)
{
    return Note(Step{Kind::Move, from, to, moveFlags});
}

HRESULT VaultDiskWork::WillChangeAttributes(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? S_OK : Note(Step{Kind::Attributes, path, std::wstring(), attributes});
}

HRESULT VaultDiskWork::SetReadOnly(const std::wstring &path, bool readOnly)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) == !readOnly)
        return S_OK;
    HRESULT hr = WillChangeAttributes(path);
    if (SUCCEEDED(hr))
        VaultRules::SetReadOnly(path, readOnly);
    return hr;
}

HRESULT VaultDiskWork::RemoveAfterSave(const std::wstring &path)
{
    return Note(Step{Kind::Remove, path, std::wstring()});
}

void VaultDiskWork::Undo(const Step &step)
{
    switch (step.kind) {
    case Kind::Create:
        VaultRules::SetReadOnly(step.path, false);
        DeleteFileW(step.path.c_str());
        break;
    case Kind::MakeFolder:
        RemoveDirectoryW(step.path.c_str());
        break;
    case Kind::Move:
        VaultRules::MoveLocalItem(step.other, step.path, step.value);
        break;
    case Kind::Attributes:
        if (GetFileAttributesW(step.path.c_str()) != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(step.path.c_str(), step.value);
        break;
    case Kind::Remove:
        break;
    }
}

void VaultDiskWork::Finish(const Step &step)
{
    if (step.kind != Kind::Remove)
        return;
    DWORD attributes = GetFileAttributesW(step.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(step.path.c_str());
    } else {
        VaultRules::SetReadOnly(step.path, false);
        DeleteFileW(step.path.c_str());
    }
}

void VaultDiskWork::UndoSince(size_t mark)
{
    while (mSteps.size() > mark) {
        Undo(mSteps.back());
        mSteps.pop_back();
    }
}

void VaultDiskWork::End(bool saved)
{
    if (saved)
        std::for_each(mSteps.begin(), mSteps.end(), Finish);
    else
        UndoSince(0);
    mSteps.clear();
    if (mNote == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(mNote);
    mNote = INVALID_HANDLE_VALUE;
    // One that cannot go now is settled again by the next transaction: its steps bear repeating.
    DeleteFileW(mPath.c_str());
}

HRESULT VaultDiskWork::Settle(const std::wstring &notePath, long savedGeneration, std::wstring &error)
{
    std::string text;
    auto unreadable = [&] {
        error = L"The vault's note of unfinished disk work '" + notePath + L"' cannot be read.";
        return E_ZEM_IO_ERROR;
    };
    {
        FileHandle note(CreateFileW(notePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!note.Valid()) {
            DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_SHARING_VIOLATION)
                return S_OK;
            return unreadable();
        }
        LARGE_INTEGER size = {};
        DWORD read = 0;
        if (!GetFileSizeEx(note, &size) || size.QuadPart > VaultStore::MaxStateBytes)
            return unreadable();
        text.assign(static_cast<size_t>(size.QuadPart), '\0');
        if (!text.empty() && (!ReadFile(note, &text[0], static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size()))
            return unreadable();
    }
    // A step is noted before it is taken: a note cut short names no step taken, and what stands
    // before a damaged record is still settled.
    std::vector<std::string> records;
    size_t consumed = 0;
    std::wstring damage;
    VaultJournal::ReadRecords(text, records, consumed, damage);
    std::vector<Step> undo, finish;
    for (const std::string &record : records) {
        std::vector<std::wstring> fields;
        long generation = 0;
        Step step{Kind::Remove, std::wstring(), std::wstring()};
        if (!VaultJournal::ReadFieldsRecord(record, fields) || !FromFields(fields, generation, step))
            break;
        // Of the write that saved the state last, or of the one whose save never happened.
        if (generation == savedGeneration)
            finish.push_back(step);
        else if (generation == savedGeneration + 1)
            undo.push_back(step);
    }
    std::for_each(undo.rbegin(), undo.rend(), Undo);
    std::for_each(finish.begin(), finish.end(), Finish);
    // Until it goes, no state may be saved over it: a later save would make its steps look saved.
    if (!DeleteFileW(notePath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        error = L"The vault's note of unfinished disk work '" + notePath + L"' cannot be removed.";
        return E_ZEM_IO_ERROR;
    }
    return S_OK;
}
