#include "VaultDiskWork.h"
#include "DiskIdentity.h"
#include "VaultStore.h"
#include "VaultSession.h"
#include "VaultErrors.h"
#include "VaultPath.h"
#include "ZemErrorCodes.h"
#include <bcrypt.h>
#include <winternl.h>
#include <algorithm>
#include <cstddef>
#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <utility>

DWORD RenameBelow(HANDLE item, HANDLE folder, const std::wstring &relative, bool replace)
{
    const ULONG bytes = static_cast<ULONG>(relative.size() * sizeof(wchar_t));
    std::vector<BYTE> buffer(std::max<size_t>(sizeof(FILE_RENAME_INFORMATION), offsetof(FILE_RENAME_INFORMATION, FileName) + bytes));
    auto *rename = reinterpret_cast<FILE_RENAME_INFORMATION *>(buffer.data());
    rename->ReplaceIfExists = replace;
    rename->RootDirectory = folder;
    rename->FileNameLength = bytes;
    memcpy(rename->FileName, relative.data(), bytes);
    IO_STATUS_BLOCK status = {};
    NTSTATUS moved = NtSetInformationFile(item, &status, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    DWORD error = moved >= 0 ? ERROR_SUCCESS : RtlNtStatusToDosError(moved);
    SetLastError(error);
    return error;
}

namespace {

constexpr ULONG ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An open item's attributes; INVALID_FILE_ATTRIBUTES when it is not open or cannot be looked at.
DWORD AttributesOf(HANDLE item)
{
    BY_HANDLE_FILE_INFORMATION information;
    return item != INVALID_HANDLE_VALUE && GetFileInformationByHandle(item, &information) ? information.dwFileAttributes
                                                                                         : INVALID_FILE_ATTRIBUTES;
}

} // namespace

DWORD AttributesBelow(HANDLE folder, const std::wstring &relative)
{
    FileHandle item(OpenBelow(folder, relative, FILE_READ_ATTRIBUTES, ShareAll, 0));
    return AttributesOf(item);
}

namespace {

// The proof of a file's contents that the notes hold: its SHA-256 in lower-case hex, read from
// where the handle stands; empty when a read fails.
std::wstring ContentHash(HANDLE file)
{
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
        return std::wstring();
    std::unique_ptr<void, NTSTATUS(WINAPI *)(BCRYPT_ALG_HANDLE)> algorithm(
        opened, [](BCRYPT_ALG_HANDLE a) { return BCryptCloseAlgorithmProvider(a, 0); });
    BCRYPT_HASH_HANDLE created = nullptr;
    if (BCryptCreateHash(opened, &created, nullptr, 0, nullptr, 0, 0) < 0)
        return std::wstring();
    std::unique_ptr<void, decltype(&BCryptDestroyHash)> hash(created, BCryptDestroyHash);
    std::vector<UCHAR> buffer(1 << 16);
    DWORD read = 0;
    BOOL ok;
    while ((ok = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) && read)
        if (BCryptHashData(created, buffer.data(), read, 0) < 0)
            return std::wstring();
    UCHAR digest[32];
    if (!ok || BCryptFinishHash(created, digest, sizeof digest, 0) < 0)
        return std::wstring();
    std::wstring text;
    for (UCHAR byte : digest) {
        wchar_t pair[3];
        _snwprintf(pair, 3, L"%02x", byte);
        text.append(pair, 2);
    }
    return text;
}

std::atomic<long> gKillAt{VaultDiskWork::NoKill};
std::function<void()> gBeforeSettle;

const wchar_t *const KindNames[] = {L"Create", L"MakeFolder", L"Move", L"Attributes", L"Remove", L"Made", L"Overwrite", L"GiveBack"};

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


// The identity of an item by its path below a folder, none when it cannot be opened; "" is the folder.
std::optional<DiskIdentity> IdentityBelow(HANDLE folder, const std::wstring &relative)
{
    DiskIdentity identity;
    if (relative.empty())
        return ReadDiskIdentity(folder, identity) == ERROR_SUCCESS ? std::optional<DiskIdentity>(identity) : std::nullopt;
    FileHandle item(OpenBelow(folder, relative, FILE_READ_ATTRIBUTES, ShareAll, 0));
    if (item.Valid() && ReadDiskIdentity(item, identity) == ERROR_SUCCESS)
        return identity;
    return std::nullopt;
}

// Moves an item below a folder to another path below it, never over an item there.
bool MoveBelow(HANDLE folder, const std::wstring &from, const std::wstring &to)
{
    FileHandle item(OpenBelow(folder, from, DELETE, ShareAll, 0));
    return item.Valid() && RenameBelow(item, folder, to) == ERROR_SUCCESS;
}

// Removes a folder below a folder while it is empty.
void RemoveFolderBelow(HANDLE folder, const std::wstring &relative)
{
    FileHandle item(OpenBelow(folder, relative, DELETE, ShareAll, FILE_DIRECTORY_FILE));
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (item.Valid())
        SetFileInformationByHandle(item, FileDispositionInfo, &disposition, sizeof disposition);
}

// The path the disk gives an open item, its links followed; false when it cannot tell.
bool FinalPath(HANDLE item, std::wstring &path)
{
    path.assign(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetFinalPathNameByHandleW(item, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (!length)
            return false;
        if (length < path.size()) {
            path.resize(length);
            return true;
        }
        path.assign(length, L'\0');
    }
}

// A file of the vault's own folder, beside the note, by its path below the root.
std::wstring BesideBelow(const DiskWorkFolder &folder, const wchar_t *name)
{
    return folder.Below(Beside(folder.notePath, name));
}

// Appends a line, with the local time, to the log beside the note.
void Tell(const DiskWorkFolder &folder, const std::wstring &text)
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
    FileHandle log(OpenBelow(folder.handle, BesideBelow(folder, L"diskwork.log"), FILE_APPEND_DATA, ShareAll,
                             FILE_NON_DIRECTORY_FILE, FILE_OPEN_IF));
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

// Empty, or why the log or the list of removals beside the note cannot be written: a folder in its
// place would lose their lines unseen.
std::wstring BlockedOwnFile(const DiskWorkFolder &folder)
{
    const std::pair<const wchar_t *, const wchar_t *> files[] = {
        {L"diskwork.log", L"The vault's log of disk work"},
        {L"removals.zem", L"The vault's list of removals to try again"},
    };
    for (const auto &[name, what] : files) {
        DWORD attributes = AttributesBelow(folder.handle, BesideBelow(folder, name));
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::wstring(what) + L" '" + Beside(folder.notePath, name)
                + L"' cannot be written: a folder stands in its place. No change can be made until it is removed.";
    }
    return std::wstring();
}

// A file's size, last write and content hash through an open handle; false when it cannot be read.
bool Measure(HANDLE file, long long &size, ULONGLONG &written, std::wstring &hash)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    size = (static_cast<long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    written = TimeValue(information.ftLastWriteTime);
    hash = ContentHash(file);
    return !hash.empty();
}

bool SetAttributes(HANDLE file, DWORD attributes)
{
    FILE_BASIC_INFO basic = {};  // times of zero stay as they are
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

enum class Removal { Removed, NotProven, Failed };

// Removes a file through a handle that has the right to delete it and to write its attributes.
Removal Delete(HANDLE file, DWORD &error)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        error = GetLastError();
        return Removal::Failed;
    }
    // A read-only file cannot be marked for deletion: cleared through the same handle, put back on failure.
    const DWORD attributes = information.dwFileAttributes;
    const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if ((!readOnly || SetAttributes(file, attributes & ~FILE_ATTRIBUTE_READONLY))
        && SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
        return Removal::Removed;
    error = GetLastError();
    if (readOnly)
        SetAttributes(file, attributes);
    return Removal::Failed;
}

// Removes a file only while it is the one proven by its size, last write and content hash: looked at
// and removed through one handle that keeps writers out, so that nothing saved in between is
// removed. Reached by its path below a folder open already. No hash proves nothing; a file already gone counts as removed; error: the Windows error
// of a failure.
Removal RemoveProven(HANDLE folder, const std::wstring &relative, long long size, ULONGLONG written, const std::wstring &hash,
                     DWORD &error)
{
    error = ERROR_SUCCESS;
    if (hash.empty())
        return Removal::NotProven;
    FileHandle file(OpenBelow(folder, relative, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ));
    error = file.Valid() ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return Removal::Removed;
    long long sizeNow = -1;
    ULONGLONG writtenNow = 0;
    std::wstring hashNow;
    if (!file.Valid() || !Measure(file, sizeNow, writtenNow, hashNow)) {
        error = error ? error : GetLastError();
        return Removal::Failed;
    }
    if (sizeNow != size || writtenNow != written || hashNow != hash)
        return Removal::NotProven;
    return Delete(file, error);
}

// Whether a folder below the root, by where its links lead, lies in the root: the root's final path
// leads to its final path. A folder that is not there holds nothing to take.
bool LiesInRoot(const DiskWorkFolder &folder, const std::wstring &relative)
{
    if (relative.empty())
        return true;
    FileHandle item(OpenBelow(folder.handle, relative, FILE_READ_ATTRIBUTES, ShareAll, 0));
    if (!item.Valid())
        return true;
    std::wstring reached;
    std::vector<std::wstring> steps;
    return !folder.finalRoot.empty() && FinalPath(item, reached) && StepsBelow(folder.finalRoot, reached, steps);
}

std::wstring Digits(uint64_t value)
{
    wchar_t digits[17];
    _snwprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(value));
    return std::wstring(digits, 16);
}

// The name a get keeps a local copy's former bytes under, beside it: of a fixed length, whatever
// the copy's name, and one no person's file is likely to have. tag: the get's own 16 digits, so
// that no later get takes a kept copy left behind for its own; a note of the builds before holds
// none, and its kept copy was named by the copy's name.
std::wstring KeptName(const std::wstring &name, const std::wstring &tag)
{
    if (!tag.empty())
        return L"~zemkept" + tag;
    const std::wstring key = VaultStore::IndexKey(name);
    return L"~zemkept" + Digits(ContinueChecksum(ChecksumBasis, reinterpret_cast<const char *>(key.data()), key.size() * sizeof(wchar_t)));
}

// 16 random digits; empty when none can be drawn.
std::wstring NewKeptTag()
{
    uint64_t value = 0;
    return BCryptGenRandom(nullptr, reinterpret_cast<UCHAR *>(&value), sizeof value, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0 ? Digits(value)
                                                                                                                      : std::wstring();
}

long long SizeOf(HANDLE file)
{
    LARGE_INTEGER size = {};
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

bool Rewind(HANDLE file)
{
    LARGE_INTEGER start = {};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
}

// Whether two files hold the same bytes, read from their starts; false when a read fails.
bool SameBytes(HANDLE one, HANDLE other)
{
    const long long size = SizeOf(one);
    if (size < 0 || size != SizeOf(other) || !Rewind(one) || !Rewind(other))
        return false;
    constexpr DWORD block = 1 << 16;
    std::vector<char> a(block), b(block);
    for (long long at = 0; at < size; at += block) {
        DWORD gotA = 0, gotB = 0;
        if (!ReadFile(one, a.data(), block, &gotA, nullptr) || !ReadFile(other, b.data(), block, &gotB, nullptr) || !gotA || gotA != gotB
            || memcmp(a.data(), b.data(), gotA) != 0)
            return false;
    }
    return true;
}

enum class Left { ByGet, BySomebody, Unreadable };

// Whether a local copy is what a get writing `fresh` in place over `former` (none: null) can have
// left, killed or not, and its undo after it, killed or not: the former's bytes up to a point (the
// undo's), the fresh bytes up to a later one (the get's) and the former's after it. A get grows
// the copy from the former's size and cuts it to the fresh one's once it is whole; an undo cuts it
// to the former's once it is whole. Unreadable: a read failed, which proves nothing.
Left LeftByGet(HANDLE copy, HANDLE fresh, HANDLE former)
{
    const long long size = SizeOf(copy), freshSize = SizeOf(fresh), formerSize = former ? SizeOf(former) : 0;
    if (size < 0 || freshSize < 0 || formerSize < 0 || !Rewind(copy) || !Rewind(fresh) || (former && !Rewind(former)))
        return Left::Unreadable;
    constexpr DWORD block = 1 << 16;
    std::vector<char> held(block), fromFresh(block), fromFormer(block);
    enum { GivenBack, Fresh, Former } part = GivenBack;
    for (long long at = 0; at < size; at += block) {
        DWORD got = 0, gotFresh = 0, gotFormer = 0;
        if (!ReadFile(copy, held.data(), block, &got, nullptr) || !ReadFile(fresh, fromFresh.data(), block, &gotFresh, nullptr)
            || (former && !ReadFile(former, fromFormer.data(), block, &gotFormer, nullptr)) || !got)
            return Left::Unreadable;
        for (DWORD i = 0; i < got; ++i) {
            const bool asFormer = i < gotFormer && held[i] == fromFormer[i];
            if (part == GivenBack && !asFormer)
                part = Fresh;
            if (part == Fresh && !(i < gotFresh && held[i] == fromFresh[i]))
                part = Former;
            if (part == Former && !asFormer)
                return Left::BySomebody;
        }
    }
    const bool sized = part == GivenBack ? size == formerSize || size >= freshSize
        : part == Fresh                  ? size == freshSize || size >= formerSize
                                         : size == formerSize;
    return sized ? Left::ByGet : Left::BySomebody;
}

} // namespace

DWORD RemoveOwnFile(HANDLE folder, const std::wstring &relative)
{
    FileHandle file(OpenBelow(folder, relative, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ));
    DWORD error = file.Valid() ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return ERROR_SUCCESS;
    if (error == ERROR_SUCCESS)
        Delete(file, error);
    return error;
}

DiskWorkFolder::DiskWorkFolder(HANDLE handle, std::wstring root, std::wstring notePath)
    : handle(handle), root(std::move(root)), notePath(std::move(notePath))
{
    rootIdentity = IdentityBelow(handle, L"");
    ownIdentity = IdentityBelow(handle, VaultStore::OwnFolderName);
    if (!FinalPath(handle, finalRoot))
        finalRoot.clear();
}

std::wstring DiskWorkFolder::Below(const std::wstring &path) const
{
    std::wstring relative;
    return RelativeTo(root, path, relative) ? relative : std::wstring();
}

void VaultDiskWork::KillNextWriteAt(long point)
{
    gKillAt = point;
}

void VaultDiskWork::BeforeNextSettle(std::function<void()> action)
{
    gBeforeSettle = std::move(action);
}

void VaultDiskWork::KillPoint(long point)
{
    long expected = point;
    if (gKillAt.compare_exchange_strong(expected, NoKill))
        throw Killed();
}

VaultDiskWork::VaultDiskWork(HANDLE rootFolder, std::wstring root, std::wstring notePath, long generation,
                             std::function<void()> announce)
    : mRootFolder(rootFolder), mRoot(std::move(root)), mPath(std::move(notePath)), mGeneration(generation), mAnnounce(std::move(announce))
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
            std::to_wstring(step.size), std::to_wstring(step.written), step.hash};
}

// Empty, or what is wrong with the fields. Notes of the builds before name whole paths in five
// fields and no removed file's size and last write, or relative paths in seven and no hash, or in
// eight with a 64-bit checksum (16 digits) in place of the SHA-256 (64): a file they noted is never
// shown to be the one noted.
std::wstring VaultDiskWork::FromFields(const std::wstring &root, const std::vector<std::wstring> &fields, long &generation,
                                       Step &step)
{
    bool whole = fields.size() == 5, hashed = fields.size() == 8;
    if (!whole && !hashed && fields.size() != 7)
        return L"is malformed";
    auto kind = std::find_if(std::begin(KindNames), std::end(KindNames), [&](const wchar_t *k) { return fields[1] == k; });
    const std::wstring hash = hashed ? fields[7] : std::wstring();
    const bool digits = hash.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
    if (kind == std::end(KindNames) || !Number(fields[0], generation) || !Number(fields[4], step.value)
        || (!whole && (!Number(fields[5], step.size) || !Number(fields[6], step.written)))
        || !digits || (hash.size() != 0 && hash.size() != 16 && hash.size() != 64))
        return L"is malformed";
    step.kind = static_cast<Kind>(kind - std::begin(KindNames));
    if (hash.size() == 64 || ((step.kind == Kind::Overwrite || step.kind == Kind::GiveBack) && hash.size() == 16))
        step.hash = hash;
    else if (step.kind == Kind::Create || step.kind == Kind::Made)
        step.size = -1;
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

const DiskWorkFolder &VaultDiskWork::Folder()
{
    if (!mFolder)
        mFolder = std::make_unique<DiskWorkFolder>(mRootFolder, mRoot, mPath);
    return *mFolder;
}

HANDLE VaultDiskWork::OpenItem(const std::wstring &path, ACCESS_MASK access, ULONG share, ULONG options)
{
    std::wstring relative;
    if (mRootFolder != INVALID_HANDLE_VALUE && RelativeTo(mRoot, path, relative))
        return OpenBelow(mRootFolder, relative, access, share, options);
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                       options == FILE_NON_DIRECTORY_FILE ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

DWORD VaultDiskWork::ItemAttributes(const std::wstring &path)
{
    FileHandle item(OpenItem(path, FILE_READ_ATTRIBUTES, ShareAll, 0));
    return AttributesOf(item);
}

// Held open, sharing nothing, until the write ends: a killed process's note is closed by its death.
HRESULT VaultDiskWork::Note(const Step &step)
{
    std::wstring relative;
    if (!RelativeTo(mRoot, step.path, relative) || (!step.other.empty() && !RelativeTo(mRoot, step.other, relative)))
        return VaultFail(E_ZEM_IO_ERROR, L"'" + step.path + L"' is no item below the vault folder '" + mRoot + L"'.");
    if (mNote == INVALID_HANDLE_VALUE) {
        if (mRootFolder == INVALID_HANDLE_VALUE)
            return Unwritable();
        std::wstring blocked = BlockedOwnFile(Folder());
        if (!blocked.empty())
            return VaultFail(E_ZEM_IO_ERROR, blocked);
        mAnnounce();
        // With the right to delete it: it goes through this handle when the write ends.
        mNote = OpenBelow(mFolder->handle, mFolder->Below(mPath), GENERIC_WRITE | DELETE, 0, FILE_NON_DIRECTORY_FILE,
                          FILE_OVERWRITE_IF);
        if (mNote == INVALID_HANDLE_VALUE)
            return Unwritable();
        mOuter = tRunning;
        tRunning = this;
    }
    // The file a step before created is whole by now: the caller goes on only once it is written.
    HRESULT hr = NoteWholeFiles();
    if (SUCCEEDED(hr))
        hr = Append(step);
    if (FAILED(hr))
        return hr;
    mSteps.push_back(step);
    KillPoint(++mNoted);
    return S_OK;
}

HRESULT VaultDiskWork::Append(const Step &step)
{
    std::string record = VaultJournal::FieldsRecord(Fields(mRoot, mGeneration, step));
    DWORD written = 0;
    if (!WriteFile(mNote, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) || written != record.size()
        || !FlushFileBuffers(mNote))
        return Unwritable();
    return S_OK;
}

HRESULT VaultDiskWork::NoteWholeFiles()
{
    for (; mWholeLooked < mSteps.size(); ++mWholeLooked) {
        Step &created = mSteps[mWholeLooked];
        Step made{Kind::Made, created.path, std::wstring()};
        if (created.kind != Kind::Create)
            continue;
        FileHandle file(OpenItem(created.path, GENERIC_READ, FILE_SHARE_READ, FILE_NON_DIRECTORY_FILE));
        if (!file.Valid() || !Measure(file, made.size, made.written, made.hash))
            continue;
        HRESULT hr = Append(made);
        if (FAILED(hr))
            return hr;
        created.size = made.size;
        created.written = made.written;
        created.hash = made.hash;
    }
    return S_OK;
}

HRESULT VaultDiskWork::WillCreate(const std::wstring &path)
{
    return Note(Step{Kind::Create, path, std::wstring()});
}

HRESULT VaultDiskWork::WillMakeArchive(const std::wstring &path, std::wstring &made, DWORD &error)
{
    made = path + L".new";
    error = ClearLeftover(path);
    if (ClearLeftover(made) == ERROR_SUCCESS)
        return S_OK;
    const std::wstring tag = NewKeptTag();
    if (tag.empty())
        return VaultFail(E_ZEM_IO_ERROR, L"The archive file '" + path + L"' cannot be written: no name can be drawn to make it under.");
    made = path + L"." + tag + L".new";
    return WillCreate(made);
}

HRESULT VaultDiskWork::WillMakeFolder(const std::wstring &path)
{
    return Note(Step{Kind::MakeFolder, path, std::wstring()});
}

HRESULT VaultDiskWork::Move(HANDLE item, HANDLE fromFolder, const std::wstring &from, HANDLE toFolder, const std::wstring &to,
                            const std::wstring &what)
{
    auto failed = [&](const std::wstring &reason) {
        return VaultFail(E_ZEM_IO_ERROR, what + L" '" + from + L"' cannot be moved to '" + to + L"': " + reason + L".");
    };
    auto nameOf = [](const std::wstring &path) { return path.substr(path.find_last_of(L'\\') + 1); };
    std::vector<std::pair<std::wstring, HANDLE>> stops{{from, fromFolder}};
    // Wine finds the target of a change of letter case to be the item itself, and leaves the old case.
    if (VaultRules::SameName(from, to)) {
        stops.emplace_back(PassingName(from), fromFolder);
        if (stops.back().first.empty())
            return failed(L"no name of its own is free for it to pass through");
    }
    stops.emplace_back(to, toFolder);
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        HRESULT hr = Note(Step{Kind::Move, stops[i].first, stops[i + 1].first});
        if (FAILED(hr))
            return hr;
        if (RenameBelow(item, stops[i + 1].second, nameOf(stops[i + 1].first)) != ERROR_SUCCESS)
            return failed(WindowsErrorText(GetLastError()));
    }
    return S_OK;
}

HRESULT VaultDiskWork::WillOverwrite(const std::wstring &path, const std::wstring &source, HANDLE former)
{
    HRESULT hr = CheckNotWaiting(FileIdOfArchive(source), path);
    if (FAILED(hr))
        return hr;
    if (std::any_of(mSteps.begin(), mSteps.end(), [&](const Step &s) { return s.kind == Kind::Overwrite && s.path == path; }))
        return S_FALSE;
    Step step{Kind::Overwrite, path, source};
    step.size = -2;
    step.hash = NewKeptTag();
    if (step.hash.empty())
        return VaultFail(E_ZEM_IO_ERROR, L"'" + path + L"' cannot be written: no name can be drawn for the copy a get keeps.");
    BY_HANDLE_FILE_INFORMATION information;
    if (former && !GetFileInformationByHandle(former, &information))
        return VaultFail(E_ZEM_IO_ERROR, L"'" + path + L"' cannot be read: " + WindowsErrorText(GetLastError()) + L".");
    if (former) {
        step.size = (static_cast<long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
        step.value = information.dwFileAttributes;
        step.written = TimeValue(information.ftLastWriteTime);
    }
    return Note(step);
}

HRESULT VaultDiskWork::KeepFormer(HANDLE folder, HANDLE former, const std::wstring &path)
{
    auto step = std::find_if(mSteps.rbegin(), mSteps.rend(), [&](const Step &s) { return s.kind == Kind::Overwrite && s.path == path; });
    const std::wstring name = KeptName(path.substr(path.find_last_of(L'\\') + 1), step == mSteps.rend() ? std::wstring() : step->hash);
    FileHandle kept(OpenBelow(folder, name, GENERIC_WRITE, 0, FILE_NON_DIRECTORY_FILE, FILE_CREATE));
    if (!kept.Valid() || !Rewind(former) || !CopyBytes(former, kept, HalfwayThroughKeeping) || !FlushFileBuffers(kept))
        return VaultFail(E_ZEM_IO_ERROR, L"The copy of '" + path + L"' cannot be kept beside it as '" + name + L"' before a get writes over it: "
                                             + WindowsErrorText(GetLastError()) + L".");
    return S_OK;
}

bool VaultDiskWork::CopyBytes(HANDLE from, HANDLE to, long halfway)
{
    std::vector<char> buffer(1 << 16);
    DWORD read = 0, written = 0;
    for (bool first = true;; first = false) {
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return false;
        if (!read)
            return SetEndOfFile(to);
        if (!WriteFile(to, buffer.data(), read, &written, nullptr) || written != read)
            return false;
        if (first && halfway != NoKill)
            KillPoint(halfway);
    }
}

HRESULT VaultDiskWork::SetReadOnly(const std::wstring &path, bool readOnly)
{
    FileHandle item(OpenItem(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAll, 0));
    return item.Valid() ? SetReadOnly(item, path, readOnly) : S_OK;
}

HRESULT VaultDiskWork::SetReadOnly(HANDLE item, const std::wstring &path, bool readOnly)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(item, &information) || !(information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == !readOnly)
        return S_OK;
    const DWORD attributes = information.dwFileAttributes;
    HRESULT hr = Note(Step{Kind::Attributes, path, std::wstring(), attributes});
    if (SUCCEEDED(hr))
        SetAttributes(item, readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY);
    return hr;
}

// A file is held from its note to its removal, keeping writers, movers and deleters out, so that the
// proof read now is what goes. One that another program holds open for writing (or deleting) has its
// proof read while it may go on writing: changed before its removal is finished, it no longer
// matches and stays. One that cannot be read now is noted without a hash, and stays.
HRESULT VaultDiskWork::RemoveAfterSave(const std::wstring &path)
{
    Step step{Kind::Remove, path, std::wstring()};
    const DWORD attributes = ItemAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        step.size = -2;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Opened to look at it and remove it, keeping writers, movers and deleters out meanwhile.
        HANDLE opened = OpenItem(path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, FILE_NON_DIRECTORY_FILE);
        if (opened != INVALID_HANDLE_VALUE) {
            std::shared_ptr<void> held(opened, CloseHandle);
            if (Measure(opened, step.size, step.written, step.hash))
                step.held = std::move(held);
        }
        FileHandle shared(step.held ? INVALID_HANDLE_VALUE : OpenItem(path, GENERIC_READ, ShareAll, FILE_NON_DIRECTORY_FILE));
        if (shared.Valid())
            Measure(shared, step.size, step.written, step.hash);
    }
    return Note(step);
}

DWORD VaultDiskWork::Undo(const DiskWorkFolder &folder, const Step &step)
{
    const std::wstring path = folder.Below(step.path), other = folder.Below(step.other);
    switch (step.kind) {
    case Kind::Create:
        UndoCreate(folder, step);
        break;
    case Kind::MakeFolder:
        RemoveFolderBelow(folder.handle, path);
        break;
    case Kind::Move:
        // Never over an item that took the source's place since.
        if (AttributesBelow(folder.handle, other) != INVALID_FILE_ATTRIBUTES && !MoveBelow(folder.handle, other, path)
            && AttributesBelow(folder.handle, path) != INVALID_FILE_ATTRIBUTES)
            Tell(folder, L"'" + step.other + L"' is left where it is: '" + step.path + L"' is taken.");
        break;
    case Kind::Attributes: {
        FileHandle item(OpenBelow(folder.handle, path, FILE_WRITE_ATTRIBUTES, ShareAll, 0));
        if (item.Valid())
            SetAttributes(item, step.value);
        break;
    }
    case Kind::Overwrite:
    case Kind::GiveBack:
        return UndoOverwrite(folder, step);
    case Kind::Remove:
    case Kind::Made:
        break;
    }
    return ERROR_SUCCESS;
}

// A created file goes only while it is the one shown whole: one that was never shown so (its
// creation noted but perhaps never taken, or cut short) or that was written since is somebody's.
void VaultDiskWork::UndoCreate(const DiskWorkFolder &folder, const Step &step)
{
    const std::wstring path = folder.Below(step.path);
    if (AttributesBelow(folder.handle, path) == INVALID_FILE_ATTRIBUTES)
        return;
    DWORD error = ERROR_SUCCESS;
    Removal removal = RemoveProven(folder.handle, path, step.size, step.written, step.hash, error);
    if (removal == Removal::NotProven)
        Tell(folder, L"'" + step.path + L"' is left: it is not shown to be the file that an unfinished write made.");
    else if (removal == Removal::Failed)
        Tell(folder, L"'" + step.path + L"' is left, named by no record: it cannot be removed now (" + WindowsErrorText(error) + L").");
}

std::wstring VaultDiskWork::KeptBelow(const DiskWorkFolder &folder, const Step &step)
{
    const std::wstring path = folder.Below(step.path);
    const size_t slash = path.find_last_of(L'\\');
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + KeptName(path.substr(slash + 1), step.hash);
}

namespace {

// The last write and attributes a get's step noted of the copy it wrote over.
FILE_BASIC_INFO BasicOf(ULONGLONG written, DWORD attributes)
{
    FILE_BASIC_INFO basic = {};
    basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(written);
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return basic;
}

// A copy another program holds against writers, which the get never came to write: it still holds
// the kept bytes, so nothing is to be given back. Read through the item looked at.
bool HoldsKeptBytes(HANDLE in, const std::wstring &name, HANDLE look, HANDLE kept)
{
    FileHandle copy(OpenBelow(in, name, GENERIC_READ, ShareAll));
    return copy.Valid() && IsSameOpenItem(look, copy) && SameBytes(copy, kept);
}

} // namespace

// Through the local copy's folder, where the former copy was kept: a folder swapped with a link
// since holds no kept copy of that name, and nothing is written there. No kept copy means none was
// written over yet; one cut short, the same. A copy not shown to be what the get left was written
// since by somebody, whose copy it is now. A copy or kept copy that cannot be opened, read or
// written now (another program holds it) proves nothing: the kept copy stays for a later try. The
// give-back writes over the copy in place, so that a kill halfway leaves what the next try
// recognises; the kept copy goes only once it is done.
DWORD VaultDiskWork::UndoOverwrite(const DiskWorkFolder &folder, const Step &step, const std::wstring &impossible)
{
    const std::wstring path = folder.Below(step.path);
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring name = path.substr(slash + 1);
    const bool hadCopy = step.size != -2;
    auto gone = [](DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; };
    auto failed = [] { return GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_GEN_FAILURE); };
    FileHandle parent(slash == std::wstring::npos ? INVALID_HANDLE_VALUE
                                                  : OpenBelow(folder.handle, path.substr(0, slash), FILE_TRAVERSE | FILE_LIST_DIRECTORY,
                                                              ShareAll, FILE_DIRECTORY_FILE));
    DWORD error = slash == std::wstring::npos || parent.Valid() ? ERROR_SUCCESS : GetLastError();
    // Its folder renamed or removed by hand: what the get wrote over went with it, under its kept name.
    if (gone(error) && hadCopy)
        Tell(folder, L"'" + step.path + L"' cannot be given back the copy an unfinished get wrote over: its folder is gone. If it was"
                                        L" renamed or moved, that copy went with it, as '"
                         + KeptName(name, step.hash) + L"'.");
    if (error != ERROR_SUCCESS)
        return gone(error) ? ERROR_SUCCESS : error;
    const HANDLE in = slash == std::wstring::npos ? folder.handle : static_cast<HANDLE>(parent);
    FileHandle kept(hadCopy ? OpenBelow(in, KeptName(name, step.hash), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ)
                            : INVALID_HANDLE_VALUE);
    error = kept.Valid() || !hadCopy ? ERROR_SUCCESS : GetLastError();
    if (error != ERROR_SUCCESS)
        return gone(error) ? ERROR_SUCCESS : error;
    auto removeKept = [&] { return !kept.Valid() || Delete(kept, error) == Removal::Removed ? ERROR_SUCCESS : error; };
    if (hadCopy && SizeOf(kept) != step.size)
        return removeKept();
    if (!impossible.empty())
        return SetKeptAside(folder, step, in, kept, impossible);
    // Made writable through one handle, then held against other writers while it is looked at.
    FileHandle look(OpenBelow(in, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAll));
    BY_HANDLE_FILE_INFORMATION information;
    if (!look.Valid() || !GetFileInformationByHandle(look, &information)) {
        error = failed();
        // Removed or moved since by somebody: what was there before the get is kept aside.
        return gone(error) ? SetKeptAside(folder, step, in, kept, L"the copy is gone from its place") : error;
    }
    SetAttributes(look, information.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    FileHandle copy(OpenBelow(in, name, GENERIC_READ | GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE));
    error = copy.Valid() ? ERROR_SUCCESS : failed();
    FILE_BASIC_INFO basic = BasicOf(step.written, step.value);
    if (error == ERROR_SHARING_VIOLATION && hadCopy && HoldsKeptBytes(in, name, look, kept))
        return SetFileInformationByHandle(look, FileBasicInfo, &basic, sizeof basic) ? removeKept() : failed();
    FileHandle source(error ? INVALID_HANDLE_VALUE : OpenBelow(folder.handle, folder.Below(step.other), GENERIC_READ, FILE_SHARE_READ));
    if (!error && !source.Valid() && gone(error = failed())) {
        SetAttributes(look, information.dwFileAttributes);
        return SetKeptAside(folder, step, in, kept, L"the version that get wrote is no longer in the vault");
    }
    ULONGLONG looked = 0, opened = 1;
    if (!error && (ReadFileIndex(look, looked) != ERROR_SUCCESS || ReadFileIndex(copy, opened) != ERROR_SUCCESS || looked != opened))
        error = ERROR_FILE_INVALID;
    const Left left = error ? Left::Unreadable : LeftByGet(copy, source, kept.Valid() ? static_cast<HANDLE>(kept) : nullptr);
    if (left == Left::Unreadable && !error)
        error = failed();
    if (left != Left::ByGet)
        SetAttributes(look, information.dwFileAttributes);
    if (left == Left::Unreadable)
        return error;
    if (left == Left::BySomebody) {
        Tell(folder, L"'" + step.path + L"' is left: it is not shown to be what an unfinished get wrote there, and the copy that get"
                                        L" wrote over goes.");
        return removeKept();
    }
    if (!hadCopy)
        return Delete(copy, error) == Removal::Removed ? ERROR_SUCCESS : error;
    if (!Rewind(copy) || !Rewind(kept) || !CopyBytes(kept, copy, HalfwayThroughGivingBack)
        || !SetFileInformationByHandle(copy, FileBasicInfo, &basic, sizeof basic))
        return failed();
    KillPoint(GivenBack);
    return removeKept();
}

namespace {

// The name a local copy's former bytes are set aside under beside it: its name with a note before
// its extension, numbered past the first.
std::wstring SetAsideName(const std::wstring &name, int number)
{
    const size_t dot = name.find_last_of(L'.');
    const size_t cut = dot == std::wstring::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + L" (before an unfinished get" + (number > 1 ? L" " + std::to_wstring(number) : std::wstring()) + L")"
        + name.substr(cut);
}

} // namespace

// None kept: nothing was written over. A name that cannot be taken (too long for the disk, or a
// hundred taken) leaves the kept copy under its own name: kept all the same, and told.
DWORD VaultDiskWork::SetKeptAside(const DiskWorkFolder &folder, const Step &step, HANDLE in, HANDLE kept, const std::wstring &why)
{
    if (kept == INVALID_HANDLE_VALUE)
        return ERROR_SUCCESS;
    const std::wstring name = step.path.substr(step.path.find_last_of(L'\\') + 1);
    std::wstring aside;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int number = 1; number <= 100 && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS); ++number)
        error = RenameBelow(kept, in, aside = SetAsideName(name, number));
    if (error != ERROR_SUCCESS)
        aside = KeptName(name, step.hash);
    Tell(folder, L"'" + step.path + L"' cannot be given back the copy an unfinished get wrote over: " + why + L"; that copy is kept as '"
                     + aside + L"' beside it.");
    return ERROR_SUCCESS;
}

DWORD VaultDiskWork::RemoveKept(const DiskWorkFolder &folder, const Step &step)
{
    return step.size == -2 ? ERROR_SUCCESS : RemoveOwnFile(folder.handle, KeptBelow(folder, step));
}

void VaultDiskWork::Wait(const DiskWorkFolder &folder, const std::vector<NotGiven> &waiting)
{
    std::string records;
    for (NotGiven given : waiting) {
        const std::wstring kept = KeptBelow(folder, given.step);
        given.step.kind = Kind::GiveBack;
        records += VaultJournal::FieldsRecord(Fields(folder.root, given.generation, given.step));
        Tell(folder, L"'" + given.step.path + L"' cannot be given back the copy an unfinished get wrote over"
                         + (given.step.size != -2 ? L": it is kept as '" + kept.substr(kept.find_last_of(L'\\') + 1) + L"' beside it ("
                                                  : std::wstring(L" ("))
                         + WindowsErrorText(given.error) + L"); every write tries again, and until then no record names a version"
                                                             L" for it.");
    }
    AppendToRetryList(folder, records);
}

// Only the vault writes in its archive folder, and a settle comes before any later write: an
// archive file that an unfinished write created and no record names is that write's, shown whole or
// not (killed while writing it, or before its proof was noted), and goes with the file it was
// written through.
void VaultDiskWork::UndoArchive(const DiskWorkFolder &folder, const Step &step)
{
    for (const std::wstring &file : {step.path, step.path + L".new"})
        RemoveLeftover(folder, file);
}

DWORD VaultDiskWork::RemoveLeftover(const DiskWorkFolder &folder, const std::wstring &path)
{
    const DWORD error = RemoveOwnFile(folder.handle, folder.Below(path));
    if (error == ERROR_SUCCESS)
        return error;
    const std::string record = VaultJournal::FieldsRecord(Fields(folder.root, 0, Step{Kind::Create, path, std::wstring()}));
    std::string listed;
    {
        FileHandle list(OpenBelow(folder.handle, BesideBelow(folder, L"removals.zem"), GENERIC_READ, FILE_SHARE_READ));
        if (list.Valid())
            ReadNote(list, MaxRetryListBytes, listed);
    }
    if (listed.find(record) == std::string::npos) {
        Tell(folder, L"'" + path + L"' is left, named by no record: it cannot be removed now (" + WindowsErrorText(error)
                         + L"); every write tries again.");
        AppendToRetryList(folder, record);
    }
    return error;
}

// A file goes only while it is the one noted: one written at its path since, however late the
// settle comes, is somebody's own. The Windows error of a removal to be tried again, else ERROR_SUCCESS.
DWORD VaultDiskWork::Finish(const DiskWorkFolder &folder, const Step &step)
{
    DWORD error = ERROR_SUCCESS;
    if (step.held) {
        Delete(step.held.get(), error);
        return error;
    }
    if (step.kind == Kind::Overwrite)
        return RemoveKept(folder, step);
    const std::wstring path = folder.Below(step.path);
    DWORD attributes = step.kind == Kind::Remove ? AttributesBelow(folder.handle, path) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ERROR_SUCCESS;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolderBelow(folder.handle, path);
        return ERROR_SUCCESS;
    }
    if (RemoveProven(folder.handle, path, step.size, step.written, step.hash, error) == Removal::NotProven)
        Tell(folder, L"'" + step.path + L"' is left: it is not shown to be the file whose removal was saved.");
    return error;
}

// Removals that cannot be finished now (another program holds the file) are tried again by each
// write, so that no file named by no record stays in the way of a later add, and no kept copy
// stays beside a local copy.
void VaultDiskWork::FinishAll(const DiskWorkFolder &folder, const std::vector<Step> &steps)
{
    std::string left;
    for (const Step &step : steps)
        if (DWORD error = Finish(folder, step)) {
            Tell(folder, (step.kind == Kind::Overwrite ? L"'" + folder.root + L"\\" + KeptBelow(folder, step) + L"', the copy a get kept,"
                                                       : L"'" + step.path + L"'")
                             + L" is left, named by no record: it cannot be removed now (" + WindowsErrorText(error)
                             + L"); every write tries again.");
            left += VaultJournal::FieldsRecord(Fields(folder.root, 0, step));
        }
    AppendToRetryList(folder, left);
}

VaultDiskWork::Waiting VaultDiskWork::RetryRemovals(HANDLE rootFolder, const std::wstring &root, const std::wstring &notePath,
                                                    const std::function<bool(const std::wstring &)> &recorded,
                                                    const std::function<bool(const std::wstring &)> &unnamedArchive,
                                                    const std::function<std::wstring(long)> &localCopyOf)
{
    const std::wstring path = RetryListPath(notePath);
    std::wstring relative;
    Waiting waiting;
    if (!RelativeTo(root, path, relative) || AttributesBelow(rootFolder, relative) == INVALID_FILE_ATTRIBUTES)
        return waiting;
    const DiskWorkFolder folder(rootFolder, root, notePath);
    std::string text, left;
    std::vector<std::pair<long, Step>> steps;
    DWORD code;
    {
        FileHandle list(OpenBelow(rootFolder, relative, GENERIC_READ, FILE_SHARE_READ));
        code = list.Valid() ? ReadNote(list, MaxRetryListBytes, text) : GetLastError();
    }
    if (code != ERROR_SUCCESS && code != ERROR_FILE_TOO_LARGE)
        return waiting;
    size_t consumed = 0;
    std::wstring damage = code == ERROR_FILE_TOO_LARGE ? std::wstring(L"it is larger than such a list can be")
                                                       : StepsOf(folder, text, steps, RetriedByOneWrite, consumed);
    if (!damage.empty()) {
        std::wstring aside = path + L".damaged";
        FileHandle list(OpenBelow(rootFolder, relative, DELETE, ShareAll));
        if (list.Valid())
            RenameBelow(list, rootFolder, relative + L".damaged", true);
        Tell(folder, L"The list of removals to try again is damaged (" + damage + L"): it is kept as '" + aside
                         + L"', and the files it names are left.");
        return waiting;
    }
    for (auto [generation, step] : steps) {
        DWORD error = ERROR_SUCCESS;
        // An item added in place since is the vault's again; a local copy is a record's by design.
        if (step.kind == Kind::GiveBack) {
            // Bound to the record the get wrote for, wherever a folder renamed in the vault took its
            // copy and the kept copy beside it: once the record is gone, no give-back can be done.
            const long fileId = FileIdOfArchive(step.other);
            const std::wstring own = localCopyOf(fileId);
            if (!own.empty() && Trespass(folder, own).empty())
                step.path = own;
            if ((error = UndoOverwrite(folder, step, own.empty() ? L"its file was removed from the vault" : std::wstring())))
                waiting.push_back(WaitingCopy{step.path, fileId, error});
        } else if (step.kind == Kind::Remove && recorded(step.path)) {
            Tell(folder, L"'" + step.path + L"' is no longer removed: a record names it again.");
        } else if (step.kind == Kind::Create) {
            // What a dead write left in the archive.
            if (unnamedArchive(step.path))
                error = RemoveOwnFile(rootFolder, folder.Below(step.path));
        } else {
            error = Finish(folder, step);
        }
        if (error)
            left += VaultJournal::FieldsRecord(Fields(root, generation, step));
    }
    // Those not tried by this write wait all the same.
    std::vector<std::pair<long, Step>> rest;
    size_t restConsumed = 0;
    StepsOf(folder, text.substr(consumed), rest, SIZE_MAX, restConsumed);
    AddGiveBacks(rest, waiting);
    // Those still left go behind the rest, so that every one has its turn.
    left = text.substr(consumed) + left;
    if (left.empty())
        RemoveOwnFile(rootFolder, relative);
    else if (left != text)
        ReplaceFileContents(rootFolder, relative, left);
    return waiting;
}

std::wstring VaultDiskWork::RetryListPath(const std::wstring &notePath)
{
    return Beside(notePath, L"removals.zem");
}

VaultDiskWork::Waiting VaultDiskWork::WaitingGiveBacks(HANDLE rootFolder, const std::wstring &root, const std::wstring &notePath)
{
    Waiting waiting;
    std::wstring relative;
    std::string text;
    if (!RelativeTo(root, RetryListPath(notePath), relative))
        return waiting;
    {
        FileHandle list(OpenBelow(rootFolder, relative, GENERIC_READ, FILE_SHARE_READ));
        if (!list.Valid() || ReadNote(list, MaxRetryListBytes, text) != ERROR_SUCCESS)
            return waiting;
    }
    std::vector<std::pair<long, Step>> steps;
    size_t consumed = 0;
    StepsOf(DiskWorkFolder(rootFolder, root, notePath), text, steps, SIZE_MAX, consumed);
    AddGiveBacks(steps, waiting);
    return waiting;
}

void VaultDiskWork::AddGiveBacks(const std::vector<std::pair<long, Step>> &steps, Waiting &waiting)
{
    for (const auto &[generation, step] : steps)
        if (step.kind == Kind::GiveBack)
            waiting.push_back(WaitingCopy{step.path, FileIdOfArchive(step.other), ERROR_SUCCESS});
}

void VaultDiskWork::UndoSince(size_t mark)
{
    while (mSteps.size() > mark) {
        if (DWORD error = Undo(*mFolder, mSteps.back()))
            mNotGivenBack.push_back(NotGiven{mGeneration, mSteps.back(), error});
        mSteps.pop_back();
    }
    mWholeLooked = std::min(mWholeLooked, mSteps.size());
}

void VaultDiskWork::End(bool saved)
{
    if (saved && mFolder)
        FinishAll(*mFolder, mSteps);
    else
        UndoSince(0);
    if (!mNotGivenBack.empty())
        Wait(*mFolder, mNotGivenBack);
    mSteps.clear();
    if (mNote == INVALID_HANDLE_VALUE)
        return;
    // One that cannot go now is settled again by the next transaction: its steps bear repeating.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(mNote, FileDispositionInfo, &disposition, sizeof disposition);
    Release();
}

VaultDiskWork::Waiting VaultDiskWork::NotGivenBack() const
{
    Waiting copies;
    for (const NotGiven &given : mNotGivenBack)
        copies.push_back(WaitingCopy{given.step.path, FileIdOfArchive(given.step.other), given.error});
    return copies;
}

HRESULT VaultDiskWork::CheckNotWaiting(long fileId, const std::wstring &path) const
{
    auto copy = std::find_if(mWaiting.begin(), mWaiting.end(), [&](const WaitingCopy &c) { return c.fileId == fileId; });
    if (copy == mWaiting.end())
        return S_OK;
    const std::wstring waits = L"The local copy '" + path + L"' waits to be given back the copy an unfinished get wrote over";
    if (copy->error == ERROR_SHARING_VIOLATION || copy->error == ERROR_LOCK_VIOLATION)
        return VaultFail(E_ZEM_IO_ERROR, waits + L": another program holds it, or the copy kept beside it (" + WindowsErrorText(copy->error)
                                             + L"). Once that program closes it, the next write gives it back; until then it is neither"
                                               L" written over, checked in nor moved.");
    return VaultFail(E_ZEM_IO_ERROR, waits + (copy->error ? L" (" + WindowsErrorText(copy->error) + L")" : std::wstring())
                                         + L": it is neither written over, checked in nor moved until a write has given it back.");
}

long VaultDiskWork::FileIdOfArchive(const std::wstring &archive)
{
    const std::wstring name = archive.substr(archive.find_last_of(L'\\') + 1);
    wchar_t *end = nullptr;
    const long id = wcstol(name.c_str(), &end, 10);
    return end != name.c_str() && *end == L'_' ? id : 0;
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

HRESULT VaultDiskWork::Settle(HANDLE rootFolder, const std::wstring &root, const std::wstring &notePath, long savedGeneration,
                              const std::function<bool(const std::wstring &)> &unnamedArchive,
                              const std::function<HRESULT(const Waiting &)> &forget, std::wstring &error)
{
    if (gBeforeSettle)
        std::exchange(gBeforeSettle, nullptr)();
    const DiskWorkFolder folder(rootFolder, root, notePath);
    // Read and removed through one handle, with the right to delete it: a holder that would keep it
    // from going is met before any step is settled.
    FileHandle note(OpenBelow(rootFolder, folder.Below(notePath), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ));
    std::string text;
    DWORD code = note.Valid() ? ReadNote(note, VaultStore::MaxStateBytes, text) : GetLastError();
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
    std::wstring blocked = BlockedOwnFile(folder);
    if (!blocked.empty()) {
        error = blocked;
        return E_ZEM_IO_ERROR;
    }
    std::vector<std::pair<long, Step>> steps;
    size_t consumed = 0;
    std::wstring damage = StepsOf(folder, text, steps, SIZE_MAX, consumed);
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
    std::vector<NotGiven> waiting;
    Waiting copies;
    std::for_each(undo.rbegin(), undo.rend(), [&](const Step &step) {
        if (step.kind == Kind::Create && unnamedArchive(step.path))
            UndoArchive(folder, step);
        else if (DWORD failed = Undo(folder, step)) {
            waiting.push_back(NotGiven{savedGeneration + 1, step, failed});
            copies.push_back(WaitingCopy{step.path, FileIdOfArchive(step.other), failed});
        }
    });
    FinishAll(folder, finish);
    // Waiting in the list before the records forget the copies' versions, and both before the note
    // goes: a kill in between has the next settle do its steps again.
    if (!waiting.empty()) {
        Wait(folder, waiting);
        HRESULT hr = forget(copies);
        if (FAILED(hr)) {
            error = L"The records cannot be saved without a version for the local copies that wait to be given back.";
            return hr;
        }
    }
    // Until it goes, no state may be saved over it: a later save would make its steps look saved. A
    // read-only attribute set by anyone else is the vault's own to clear.
    if (Delete(note, code) != Removal::Removed) {
        error = L"The vault's note of unfinished disk work '" + notePath + L"' cannot be removed: " + WindowsErrorText(code) + L".";
        return E_ZEM_IO_ERROR;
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
std::wstring VaultDiskWork::StepsOf(const DiskWorkFolder &folder, const std::string &text, std::vector<std::pair<long, Step>> &steps,
                                    size_t most, size_t &consumed)
{
    std::vector<std::string> records;
    std::wstring damage;
    if (FAILED(VaultJournal::ReadRecords(text, records, consumed, damage, most)))
        return damage;
    for (size_t i = 0; i < records.size(); ++i) {
        std::vector<std::wstring> fields;
        long generation = 0;
        Step step{Kind::Remove, std::wstring(), std::wstring()};
        std::wstring wrong = VaultJournal::ReadFieldsRecord(records[i], fields) ? FromFields(folder.root, fields, generation, step)
                                                                               : std::wstring(L"is malformed");
        if (wrong.empty() && step.kind != Kind::Made)
            wrong = Trespass(folder, step.path);
        if (wrong.empty() && !step.other.empty())
            wrong = Trespass(folder, step.other);
        if (!wrong.empty())
            return L"its record " + std::to_wstring(i + 1) + L" " + wrong;
        if (step.kind != Kind::Made) {
            steps.emplace_back(generation, step);
            continue;
        }
        // The proof of the latest creation at its path.
        auto created = std::find_if(steps.rbegin(), steps.rend(), [&](const std::pair<long, Step> &noted) {
            return noted.first == generation && noted.second.kind == Kind::Create && noted.second.path == step.path;
        });
        if (created != steps.rend()) {
            created->second.size = step.size;
            created->second.written = step.written;
            created->second.hash = step.hash;
        }
    }
    return std::wstring();
}

std::wstring VaultDiskWork::Trespass(const DiskWorkFolder &folder, const std::wstring &path)
{
    const std::wstring relative = folder.Below(path);
    const size_t slash = relative.find_last_of(L'\\');
    const std::wstring parent = slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash);
    auto reaches = [&](const std::wstring &below, const std::optional<DiskIdentity> &item) {
        std::optional<DiskIdentity> reached = IdentityBelow(folder.handle, below);
        return reached && item && *reached == *item;
    };
    if (reaches(relative, folder.ownIdentity) || reaches(parent, folder.ownIdentity) || reaches(relative, folder.rootIdentity))
        return L"names the vault's own file '" + path + L"'";
    if (!LiesInRoot(folder, parent))
        return L"names an item outside the vault, reached through a link: '" + path + L"'";
    return std::wstring();
}

DWORD VaultDiskWork::ReadNote(HANDLE note, long long most, std::string &text)
{
    LARGE_INTEGER size = {};
    DWORD read = 0;
    if (!GetFileSizeEx(note, &size))
        return GetLastError();
    if (size.QuadPart > most)
        return ERROR_FILE_TOO_LARGE;
    text.assign(static_cast<size_t>(size.QuadPart), '\0');
    if (!text.empty() && (!ReadFile(note, &text[0], static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size()))
        return read != text.size() && GetLastError() == ERROR_SUCCESS ? ERROR_HANDLE_EOF : GetLastError();
    return ERROR_SUCCESS;
}

void VaultDiskWork::AppendToRetryList(const DiskWorkFolder &folder, const std::string &records)
{
    if (records.empty())
        return;
    FileHandle file(OpenBelow(folder.handle, BesideBelow(folder, L"removals.zem"), FILE_APPEND_DATA, FILE_SHARE_READ,
                              FILE_NON_DIRECTORY_FILE, FILE_OPEN_IF));
    DWORD written = 0;
    if (file.Valid())
        WriteFile(file, records.data(), static_cast<DWORD>(records.size()), &written, nullptr);
}
