#include "VaultDiskWork.h"
#include "DiskIdentity.h"
#include "VaultStore.h"
#include "VaultSession.h"
#include "VaultErrors.h"
#include "VaultPath.h"
#include "ZemErrorCodes.h"
#include <algorithm>
#include <atomic>
#include <climits>

namespace {

constexpr long NoKill = LONG_MIN;
std::atomic<long> gKillAt{NoKill};

const wchar_t *const KindNames[] = {L"Create", L"MakeFolder", L"Move", L"Attributes", L"Remove"};

// The writes of this thread whose notes are open, innermost first.
thread_local VaultDiskWork *tRunning = nullptr;

// A path below the root, as names of the vault make it: no step that Windows would take for
// another one ("..", a trailing dot or blank), no stream or drive.
bool IsRelativeBelow(const std::wstring &relative)
{
    if (relative.empty() || relative.find_first_of(L"/:*?\"<>|") != std::wstring::npos)
        return false;
    for (size_t start = 0;;) {
        size_t end = relative.find(L'\\', start);
        std::wstring part = relative.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part.back() == L'.' || part.back() == L' ')
            return false;
        if (end == std::wstring::npos)
            return true;
        start = end + 1;
    }
}

// The part of a path below the root; false when the path is not below it, or not spelled as the
// vault spells the paths it notes.
bool RelativeTo(const std::wstring &root, const std::wstring &path, std::wstring &relative)
{
    std::vector<std::wstring> steps;
    if (CanonicalPath(path) != path || !StepsBelow(root, path, steps) || steps.empty())
        return false;
    relative = steps[0];
    for (size_t i = 1; i < steps.size(); ++i)
        relative += L"\\" + steps[i];
    return IsRelativeBelow(relative);
}

// A whole field as a number; false when it is not one.
template <class T>
bool Number(const std::wstring &field, T &value)
{
    wchar_t *end = nullptr;
    value = static_cast<T>(wcstoll(field.c_str(), &end, 10));
    return !field.empty() && end == field.c_str() + field.size();
}

ULONGLONG TimeValue(const FILETIME &time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A file of the vault's own folder, beside the note.
std::wstring Beside(const std::wstring &notePath, const wchar_t *name)
{
    return notePath.substr(0, notePath.find_last_of(L'\\') + 1) + name;
}

std::wstring RetryPath(const std::wstring &notePath)
{
    return Beside(notePath, L"removals.zem");
}

// Appends a line, with the local time, to the log beside a note.
void Tell(const std::wstring &notePath, const std::wstring &text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t stamp[32];
    _snwprintf(stamp, 32, L"%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
               now.wSecond);
    stamp[31] = 0;
    std::wstring line = stamp + text + L"\r\n";
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], bytes, nullptr, nullptr);
    FileHandle log(CreateFileW(Beside(notePath, L"diskwork.log").c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (log.Valid())
        WriteFile(log, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// A name in the item's folder for it to pass through, free now; empty when none is.
std::wstring PassingName(const std::wstring &from)
{
    std::wstring folder = from.substr(0, from.find_last_of(L'\\') + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::wstring passing = folder + L"~zemcase" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(attempt);
        if (GetFileAttributesW(passing.c_str()) == INVALID_FILE_ATTRIBUTES)
            return passing;
    }
    return std::wstring();
}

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

VaultDiskWork::VaultDiskWork(std::wstring root, std::wstring notePath, long generation, std::function<void()> announce)
    : mRoot(std::move(root)), mPath(std::move(notePath)), mGeneration(generation), mAnnounce(std::move(announce))
{
}

VaultDiskWork::~VaultDiskWork()
{
    Release();
}

void VaultDiskWork::Release()
{
    if (mNote == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(mNote);
    mNote = INVALID_HANDLE_VALUE;
    for (VaultDiskWork **link = &tRunning; *link; link = &(*link)->mOuter)
        if (*link == this) {
            *link = mOuter;
            break;
        }
}

// The paths are noted below the root, so that a settle through another spelling of the root finds them.
std::vector<std::wstring> VaultDiskWork::Fields(const std::wstring &root, long generation, const Step &step)
{
    std::wstring path, other;
    RelativeTo(root, step.path, path);
    if (!step.other.empty())
        RelativeTo(root, step.other, other);
    return {std::to_wstring(generation), KindNames[static_cast<int>(step.kind)], path, other, std::to_wstring(step.value),
            std::to_wstring(step.size), std::to_wstring(step.written)};
}

// Empty, or what is wrong with the fields. A note of the build before names whole paths in five
// fields and no removed file's size and last write.
std::wstring VaultDiskWork::FromFields(const std::wstring &root, const std::vector<std::wstring> &fields, long &generation,
                                       Step &step)
{
    bool whole = fields.size() == 5;
    if (!whole && fields.size() != 7)
        return L"is malformed";
    auto kind = std::find_if(std::begin(KindNames), std::end(KindNames), [&](const wchar_t *k) { return fields[1] == k; });
    if (kind == std::end(KindNames) || !Number(fields[0], generation) || !Number(fields[4], step.value)
        || (!whole && (!Number(fields[5], step.size) || !Number(fields[6], step.written))))
        return L"is malformed";
    step.kind = static_cast<Kind>(kind - std::begin(KindNames));
    for (auto [field, path] : {std::make_pair(&fields[2], &step.path), std::make_pair(&fields[3], &step.other)}) {
        std::wstring relative;
        bool below = whole ? RelativeTo(root, *field, relative) : IsRelativeBelow(*field);
        if (field->empty() && path == &step.other && step.kind != Kind::Move)
            continue;
        if (!below)
            return L"names a path outside the vault: '" + *field + L"'";
        *path = root + L"\\" + (whole ? relative : *field);
    }
    return std::wstring();
}

HRESULT VaultDiskWork::Unwritable() const
{
    return VaultFail(E_ZEM_IO_ERROR, L"The vault's note of disk work '" + mPath + L"' cannot be written.");
}

// Held open, sharing nothing, until the write ends: a killed process's note is closed by its death.
HRESULT VaultDiskWork::Note(const Step &step)
{
    std::wstring relative;
    if (!RelativeTo(mRoot, step.path, relative) || (!step.other.empty() && !RelativeTo(mRoot, step.other, relative)))
        return VaultFail(E_ZEM_IO_ERROR, L"'" + step.path + L"' is no item below the vault folder '" + mRoot + L"'.");
    if (mNote == INVALID_HANDLE_VALUE) {
        mAnnounce();
        mNote = CreateFileW(mPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (mNote == INVALID_HANDLE_VALUE)
            return Unwritable();
        mOuter = tRunning;
        tRunning = this;
    }
    std::string record = VaultJournal::FieldsRecord(Fields(mRoot, mGeneration, step));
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

HRESULT VaultDiskWork::Move(const std::wstring &from, const std::wstring &to, DWORD moveFlags, const std::wstring &item)
{
    auto failed = [&](const std::wstring &reason) {
        return VaultFail(E_ZEM_IO_ERROR, item + L" '" + from + L"' cannot be moved to '" + to + L"': " + reason + L".");
    };
    std::vector<std::wstring> stops{from};
    // Wine finds the target of a change of letter case to be the item itself, and leaves the old case.
    if (VaultRules::SameName(from, to)) {
        stops.push_back(PassingName(from));
        if (stops.back().empty())
            return failed(L"no name of its own is free for it to pass through");
    }
    stops.push_back(to);
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        HRESULT hr = Note(Step{Kind::Move, stops[i], stops[i + 1], moveFlags});
        if (FAILED(hr))
            return hr;
        if (!MoveFileExW(stops[i].c_str(), stops[i + 1].c_str(), moveFlags))
            return failed(WindowsErrorText(GetLastError()));
    }
    return S_OK;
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
    Step step{Kind::Remove, path, std::wstring()};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        step.size = -2;
    } else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        step.size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        step.written = TimeValue(data.ftLastWriteTime);
    }
    return Note(step);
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
        MoveFileExW(step.other.c_str(), step.path.c_str(), step.value);
        break;
    case Kind::Attributes:
        if (GetFileAttributesW(step.path.c_str()) != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(step.path.c_str(), step.value);
        break;
    case Kind::Remove:
        break;
    }
}

// A file goes only while it is the one noted: one written at its path since, however late the
// settle comes, is somebody's own. The Windows error of a removal to be tried again, else ERROR_SUCCESS.
DWORD VaultDiskWork::Finish(const Step &step, const std::wstring &notePath)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (step.kind != Kind::Remove || !GetFileAttributesExW(step.path.c_str(), GetFileExInfoStandard, &data))
        return ERROR_SUCCESS;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(step.path.c_str());
        return ERROR_SUCCESS;
    }
    long long size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (step.size != size || step.written != TimeValue(data.ftLastWriteTime)) {
        Tell(notePath, L"'" + step.path + L"' is left: it is not shown to be the file whose removal was saved.");
        return ERROR_SUCCESS;
    }
    VaultRules::SetReadOnly(step.path, false);
    if (DeleteFileW(step.path.c_str()))
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    VaultRules::SetReadOnly(step.path, data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    return error;
}

// Removals that cannot be finished now (another program holds the file) are tried again by each
// write, so that no file named by no record stays in the way of a later add.
void VaultDiskWork::FinishAll(const std::wstring &root, const std::wstring &notePath, const std::vector<Step> &steps)
{
    std::string left;
    for (const Step &step : steps)
        if (DWORD error = Finish(step, notePath)) {
            Tell(notePath, L"'" + step.path + L"' is left, named by no record: it cannot be removed now ("
                               + WindowsErrorText(error) + L"); every write tries again.");
            left += VaultJournal::FieldsRecord(Fields(root, 0, step));
        }
    if (left.empty())
        return;
    FileHandle file(CreateFileW(RetryPath(notePath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file.Valid())
        WriteFile(file, left.data(), static_cast<DWORD>(left.size()), &written, nullptr);
}

void VaultDiskWork::RetryRemovals(const std::wstring &root, const std::wstring &notePath,
                                  const std::function<bool(const std::wstring &)> &recorded)
{
    std::wstring path = RetryPath(notePath);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    std::string text, left;
    std::vector<std::pair<long, Step>> steps;
    if (ReadNote(path, 0, text) != ERROR_SUCCESS)
        return;
    std::wstring damage = StepsOf(root, text, steps);
    if (!damage.empty()) {
        std::wstring aside = path + L".damaged";
        MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING);
        Tell(notePath, L"The list of removals to try again is damaged (" + damage + L"): it is kept as '" + aside
                           + L"', and the files it names are left.");
        return;
    }
    for (const auto &[generation, step] : steps) {
        // An item added in place since is the vault's again.
        if (recorded(step.path))
            Tell(notePath, L"'" + step.path + L"' is no longer removed: a record names it again.");
        else if (Finish(step, notePath) != ERROR_SUCCESS)
            left += VaultJournal::FieldsRecord(Fields(root, generation, step));
    }
    if (left.empty())
        DeleteFileW(path.c_str());
    else if (left.size() != text.size())
        ReplaceFileContents(path, left);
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
        FinishAll(mRoot, mPath, mSteps);
    else
        UndoSince(0);
    mSteps.clear();
    if (mNote == INVALID_HANDLE_VALUE)
        return;
    Release();
    // One that cannot go now is settled again by the next transaction: its steps bear repeating.
    DeleteFileW(mPath.c_str());
}

bool VaultDiskWork::HeldByRunningWrite(const std::wstring &notePath)
{
    for (const VaultDiskWork *write = tRunning; write; write = write->mOuter)
        if (VaultRules::SameName(write->mPath, notePath) || IsSameDiskItem(write->mPath, notePath))
            return true;
    return false;
}

namespace {

HRESULT NoteInUse(const std::wstring &notePath, std::wstring &error)
{
    error = L"The vault's note of unfinished disk work '" + notePath
        + L"' is in use by another program: no change can be made until it lets the note go.";
    return E_ZEM_LOCKED;
}

} // namespace

HRESULT VaultDiskWork::Settle(const std::wstring &root, const std::wstring &notePath, long savedGeneration, std::wstring &error)
{
    // The vault's own file: a read-only attribute set by anyone else would keep it from going.
    DWORD attributes = GetFileAttributesW(notePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        VaultRules::SetReadOnly(notePath, false);
    // With the right to delete it: a holder that would keep it from going is met before any step is settled.
    std::string text;
    DWORD code = ReadNote(notePath, DELETE, text);
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return S_OK;
    if (code == ERROR_SHARING_VIOLATION)
        return HeldByRunningWrite(notePath) ? S_OK : NoteInUse(notePath, error);
    if (code == ERROR_FILE_TOO_LARGE)
        return Damaged(notePath, L"it is larger than a note can be", error);
    if (code != ERROR_SUCCESS) {
        error = L"The vault's note of unfinished disk work '" + notePath + L"' cannot be read: " + WindowsErrorText(code) + L".";
        return E_ZEM_IO_ERROR;
    }
    std::vector<std::pair<long, Step>> steps;
    std::wstring damage = StepsOf(root, text, steps);
    if (!damage.empty())
        return Damaged(notePath, damage, error);
    std::vector<Step> undo, finish;
    for (const auto &[generation, step] : steps) {
        // Of the write that saved the state last, or of the one whose save never happened.
        if (generation == savedGeneration)
            finish.push_back(step);
        else if (generation == savedGeneration + 1)
            undo.push_back(step);
    }
    std::for_each(undo.rbegin(), undo.rend(), Undo);
    FinishAll(root, notePath, finish);
    // Until it goes, no state may be saved over it: a later save would make its steps look saved.
    if (!DeleteFileW(notePath.c_str())) {
        code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION)
            return NoteInUse(notePath, error);
        if (code != ERROR_FILE_NOT_FOUND) {
            error = L"The vault's note of unfinished disk work '" + notePath + L"' cannot be removed: " + WindowsErrorText(code) + L".";
            return E_ZEM_IO_ERROR;
        }
    }
    return S_OK;
}

HRESULT VaultDiskWork::Damaged(const std::wstring &notePath, const std::wstring &damage, std::wstring &error)
{
    error = L"The vault's note of unfinished disk work '" + notePath + L"' is damaged: " + damage
        + L". None of its steps is settled.";
    return E_ZEM_CANT_OPEN_DATABASE;
}

// A step is noted before it is taken: a note cut short names no step taken. Anything else wrong
// with it leaves every step as it is.
std::wstring VaultDiskWork::StepsOf(const std::wstring &root, const std::string &text, std::vector<std::pair<long, Step>> &steps)
{
    std::vector<std::string> records;
    size_t consumed = 0;
    std::wstring damage;
    if (FAILED(VaultJournal::ReadRecords(text, records, consumed, damage)))
        return damage;
    for (size_t i = 0; i < records.size(); ++i) {
        std::vector<std::wstring> fields;
        long generation = 0;
        Step step{Kind::Remove, std::wstring(), std::wstring()};
        std::wstring wrong = VaultJournal::ReadFieldsRecord(records[i], fields) ? FromFields(root, fields, generation, step)
                                                                               : std::wstring(L"is malformed");
        if (!wrong.empty())
            return L"its record " + std::to_wstring(i + 1) + L" " + wrong;
        steps.emplace_back(generation, step);
    }
    return std::wstring();
}

DWORD VaultDiskWork::ReadNote(const std::wstring &path, DWORD access, std::string &text)
{
    FileHandle note(CreateFileW(path.c_str(), GENERIC_READ | access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    DWORD read = 0;
    if (!note.Valid() || !GetFileSizeEx(note, &size))
        return GetLastError();
    if (size.QuadPart > VaultStore::MaxStateBytes)
        return ERROR_FILE_TOO_LARGE;
    text.assign(static_cast<size_t>(size.QuadPart), '\0');
    if (!text.empty() && (!ReadFile(note, &text[0], static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size()))
        return read != text.size() && GetLastError() == ERROR_SUCCESS ? ERROR_HANDLE_EOF : GetLastError();
    return ERROR_SUCCESS;
}
