#include "ZemManager.h"
#include "CanonicalPath.h"
#include "KeptCopy.h"
#include "KnownExtensions.h"
#include "PathOccupant.h"
#include "RunJournal.h"
#include "RunJournalTasks.h"
#include "TaskValues.h"
#include "VaultErrorLog.h"
#include "VaultPipeNotice.h"
#include "ZemVaultCalls.h"
#include <ZemErrorCodes.h>
#include <comdef.h>
#include <shlwapi.h>
#include <algorithm>

namespace
{
bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool localFileExists(const CString &path)
{
    return !path.IsEmpty() && PathFileExistsW(path);
}

// The absolute form of a path of any length; empty when it has none.
CString fullPath(const CString &path)
{
    DWORD length = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (!length)
        return CString();
    CString full;
    DWORD written = GetFullPathNameW(path, length, full.GetBuffer(static_cast<int>(length)), nullptr);
    full.ReleaseBuffer(written < length ? static_cast<int>(written) : 0);
    return full;
}

// The form of an absolute path that file calls take beyond MAX_PATH characters.
CString longPathForm(const CString &full)
{
    if (full.Left(2) == L"\\\\")
        return L"\\\\?\\UNC\\" + full.Mid(2);
    return L"\\\\?\\" + full;
}

HRESULT lastError()
{
    DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// A copy of the vault's latest version, made before a replace takes the file out of the vault. Its
// name is noted before it is written: a host killed while the vault writes it leaves a note that
// names it, never a copy that nobody knows. On failure kept is empty.
HRESULT keepVaultVersion(IZemFile *file, const CString &canonical, CString &kept)
{
    kept = KeptCopy::msNewPath();
    if (kept.IsEmpty())
        return lastError();
    long version = 0;
    HRESULT hr = file->CurrentVersion(&version);
    if (SUCCEEDED(hr)) {
        RunJournal::gvNoteKeptCopy(canonical, kept);
        hr = file->FetchLocalCopy(0, _variant_t(version), _variant_t(kept), 0, nullptr);
        if (SUCCEEDED(hr))
            return hr;
        gbDeleteLocalFile(kept);
        RunJournal::gvForgetKeptCopy(canonical);
    }
    kept.Empty();
    return hr;
}
} // namespace

CString goNormalizePath(const CString &path)
{
    if (path.IsEmpty())
        return path;
    const wchar_t *text = path;
    CString result;
    if (text[0] == L'\\' && text[1] == L'\\') {
        result = L"\\\\";
        text += 2;
    } else if (text[0] == L'\\') {
        ++text;
    }
    for (; *text; ++text) {
        if (!isSeparator(*text))
            result.AppendChar(*text);
        else if (!isSeparator(text[1]))
            result.AppendChar(L'\\');
    }
    if (!result.IsEmpty() && result[result.GetLength() - 1] == L'\\')
        result.Delete(result.GetLength() - 1);
    if (result.GetLength() == 2 && result[1] == L':')
        result.AppendChar(L'\\');
    return result;
}

bool gbSameTextIgnoringCase(const wchar_t *a, const wchar_t *b)
{
    return CompareStringOrdinal(a ? a : L"", -1, b ? b : L"", -1, TRUE) == CSTR_EQUAL;
}

bool gbDeleteLocalFile(const CString &path)
{
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileW(path) != FALSE;
}

bool gbIsPathUnderRoot(const wchar_t *path, const wchar_t *root)
{
    CString inner = gsOutputPath(path), outer = gsOutputPath(root);
    int length = outer.GetLength();
    if (!length || inner.GetLength() < length)
        return false;
    if (CompareStringOrdinal(inner, length, outer, length, TRUE) != CSTR_EQUAL)
        return false;
    return isSeparator(outer[length - 1]) || inner.GetLength() == length || isSeparator(inner[length]);
}

CString goParentPath(const CString &path)
{
    int separator = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    if (separator < 0)
        return CString();
    CString parent = path.Left(separator);
    if (parent.IsEmpty() || (parent.GetLength() == 2 && parent[1] == L':'))
        parent.AppendChar(L'\\');
    return parent;
}

bool ZemManager::mbIsNativeCadFile(const wchar_t *name)
{
    return gbIsNativeCadExtension(name);
}

ZemManager::~ZemManager()
{
    mvPutBackLeftKeptCopies();
}

// A run that ended before its output pass leaves no replaced output out of the vault.
void ZemManager::mvPutBackLeftKeptCopies()
{
    try
    {
        mlPutBackKeptCopies(m_log);
    }
    catch (const _com_error &)
    {
    }
}

HRESULT ZemManager::mlInit(IZemVault5 *vault, unsigned long taskType, bool replaceOutput)
{
    mvPutBackLeftKeptCopies();
    m_outputs.clear();
    m_currentFile.reset();
    m_skippedOutput = S_OK;
    m_tooLongOutputs.clear();
    m_tooLongNoted = 0;
    mvReleaseHeldOutputs();
    m_heldOutputText.Empty();
    m_outcomes.clear();
    m_vault = vault;
    m_taskType = taskType;
    m_replaceOutput = replaceOutput;
    gpRequired(vault);
    _bstr_t root;
    HRESULT hr = vault->QueryRootPath(root.GetAddress());
    if (FAILED(hr))
        return hr;
    m_vaultRoot = root.length() ? static_cast<const wchar_t *>(root) : L"";
    return S_OK;
}

IZemVault5 *ZemManager::mpRequireVault() const
{
    return gpRequired(m_vault.p);
}

bool ZemManager::mbIsUnderVaultRoot(const wchar_t *path) const
{
    return gbIsPathUnderRoot(path, m_vaultRoot);
}

// Paths of MAX_PATH characters and more do not fit the platform's path calls: they are left out
// of the vault work and reported, never cut.
bool ZemManager::mbCanonicalize(const CString &path, CString &canonical)
{
    if (gbCanonicalPath(path, canonical))
        return true;
    mvLogTooLongPath(path);
    return false;
}

void ZemManager::mvLogTooLongPath(const CString &path)
{
    if (m_log) {
        CString text;
        text.Format(L"The path '%s' is too long for the vault and was skipped.", static_cast<const wchar_t *>(path));
        m_log->mvLogVaultError(E_ZEM_PATH_TOO_LONG, text);
    }
}

HRESULT ZemManager::mlLookUpFile(const wchar_t *path, ATL::CComPtr<IZemFolder> &folder,
                                 ATL::CComPtr<IZemFile> &file) const
{
    folder.Release();
    file.Release();
    return mpRequireVault()->LookUpFileByPath(_bstr_t(path), &folder, &file);
}

void ZemManager::mvRecordOutputFile(const CString &path, const CString &label)
{
    CString canonical;
    if (path.IsEmpty())
        return;
    if (!mbCanonicalize(path, canonical)) {
        m_skippedOutput = E_ZEM_PATH_TOO_LONG;
        mvRecordTooLongOutput(path);
        return;
    }
    CString name = gsOutputPath(canonical);
    // Another selected file saves the output again (a part and its drawing of one name): its proof
    // is taken again once this save is written.
    for (File &output : m_outputs)
        if (!output.informational && gbSameTextIgnoringCase(output.outputPath, name)) {
            output.saved = true;
            return;
        }
    if (mbIsHeldOutput(canonical))
        return;
    // Noted before the application writes it: a killed host's output is then found and, when
    // the vault never took it, removed, unless a file was there before the run.
    RunJournal::gvNoteOutput(canonical, PathFileExistsW(canonical) ? RunJournal::kOutputExisted : 0);
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    HRESULT hr = mlLookUpFile(canonical, folder, file);
    if (FAILED(hr)) {
        // Nothing shows whether the file at the path is the vault's: it is neither removed nor written.
        mbFailOutput(hr, L"The output '%s' could not be looked up in the vault and was skipped.", canonical);
        mvHoldOutput(canonical);
        return;
    }
    if (hr == S_OK && mbHoldAnotherUsersOutput(file, canonical))
        return;
    File record;
    record.path = path;
    record.outputPath = name;
    record.owner = m_currentFile;
    record.label = label;
    record.underVaultRoot = mbIsUnderVaultRoot(name);
    record.saved = true;
    if (hr != S_OK) {
        if (!mbClearPathOfUnknownFile(canonical)) {
            mvHoldOutput(canonical);
            return;
        }
    } else if (!mbPrepareVaultOutput(folder, file, canonical, record)) {
        mvHoldOutput(canonical);
        return;
    }
    if (record.fileId == 0)
        for (int notice = 0; notice < 3; ++notice)
            gvNotifyVaultPipe(1, canonical);
    m_outputs.push_back(record);
}

// A file the vault does not know at a new output's path goes, whoever saved it there, so that the
// CAD application writes the output afresh; the log names it. One that another run's notes name
// (the copy that run wrote there, or any file where its kept copy is to go back) is that run's to
// judge: it is set aside whole, and this run's output fails. Judged and moved under the journal's
// lock, so that no run notes or recovers the path meanwhile. False: the output failed.
bool ZemManager::mbClearPathOfUnknownFile(const CString &path)
{
    RunJournal::Lock lock;
    PathOccupant occupant;
    HRESULT hr = occupant.mlOpen(path);
    if (hr == S_FALSE)
        return true;
    if (!mbIsNamedByAnotherRun(occupant, RunJournal::goNotesOfOtherRunsAt(path))) {
        mvDeleteUnknownFile(occupant, path);
        return true;
    }
    CString aside;
    if (hr == S_OK)
        hr = occupant.mlSetAside(aside, [&](const CString &name) {
            mvFailOutputAt(Outcome::SetAside, E_ZEM_NAME_ALREADY_EXISTS,
                           L"The output '%s' was skipped: the file at its path, which another run's notes name, was "
                           L"set aside as '%s'.", path, name);
        });
    if (FAILED(hr))
        mvFailOutputAt(Outcome::Left, hr, L"The output '%s' was skipped: the file at its path, which another run's "
                                          L"notes name, could not be set aside and was left.", path);
    return false;
}

void ZemManager::mvFailOutputAt(Outcome outcome, HRESULT hr, const wchar_t *format, const CString &path,
                                const CString &where)
{
    CString why;
    why.Format(format, path.GetString(), where.GetString());
    mvLogSkippedFile(hr, why);
    mvSetOutcome(path, outcome, hr, why);
}

// A file that cannot be opened (held by another program) may be any of them; so may any file where
// a note cannot be read whole.
bool ZemManager::mbIsNamedByAnotherRun(const PathOccupant &occupant, const std::vector<RunJournal::OutputNote> &notes)
{
    CString why;
    return std::any_of(notes.begin(), notes.end(), [&](const RunJournal::OutputNote &note) {
        bool written = (note.flags & RunJournal::kOutputWritten) != 0;
        return note.damaged || (written && (!occupant.mbIsOpen() || !note.hasCopy || occupant.mbIs(note.copy)))
            || (!note.kept.IsEmpty() && !mbKeptCopyGoes(note, nullptr, L"", why));
    });
}

// One that could not be opened to be judged (another program holds it) is deleted by its path, as
// far as the holder lets it go.
void ZemManager::mvDeleteUnknownFile(PathOccupant &occupant, const CString &path)
{
    HRESULT hr = occupant.mbIsOpen() ? occupant.mlRemove() : gbDeleteLocalFile(path) ? S_OK : lastError();
    if (!m_log)
        return;
    CString text;
    text.Format(SUCCEEDED(hr) ? L"Deleted '%s', which the vault does not know, before the output was written there."
                              : L"Deleting '%s', which the vault does not know, before the output is written there.",
                path.GetString());
    if (SUCCEEDED(hr))
        m_log->mvLogLine(text);
    else
        m_log->mvLogVaultError(hr, text);
}

void ZemManager::mvRecordTooLongOutput(const CString &path)
{
    CString full = fullPath(path);
    if (full.IsEmpty() || !mbIsUnderVaultRoot(full))
        return;
    TooLongOutput output{path, longPathForm(full)};
    output.existed = localFileExists(output.callPath);
    m_tooLongOutputs.push_back(output);
}

bool ZemManager::mbIsHeldOutput(const CString &canonical) const
{
    CString name = gsOutputPath(canonical);
    for (const HeldOutput &held : m_heldOutputs)
        if (gbSameTextIgnoringCase(gsOutputPath(held.path), name))
            return true;
    return false;
}

bool ZemManager::mbHoldAnotherUsersOutput(IZemFile *file, const CString &path)
{
    long holder = 0, user = 0;
    // The vault's user ids start at 2: a smaller one means nobody holds the file.
    if (FAILED(gpRequired(file)->CheckedOutByUser(&holder)) || holder < 2
        || FAILED(mpRequireVault()->QueryLoggedInUserId(&user)) || holder == user)
        return false;
    mvHoldOutput(path);
    CString text;
    text.Format(L"The output '%s' is checked out by %s and was skipped.", path.GetString(),
                msUserName(holder).GetString());
    if (m_heldOutputText.IsEmpty())
        m_heldOutputText = text;
    if (m_log)
        m_log->mvLogVaultError(E_ZEM_LOCKED_BY_ANOTHER_USER, text);
    return true;
}

void ZemManager::mvHoldOutput(const CString &path)
{
    // The save opens its target for writing with no sharing: an open handle makes it fail and
    // leaves the file as it is. A missing local copy is held by a placeholder that goes with
    // the handle.
    HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        handle = CreateFileW(path, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    HeldOutput held{path, nullptr};
    if (handle != INVALID_HANDLE_VALUE)
        held.handle.reset(handle, [](HANDLE open) { CloseHandle(open); });
    m_heldOutputs.push_back(held);
}

bool ZemManager::mbFailOutput(HRESULT hr, const wchar_t *format, const CString &path, const CString &where)
{
    CString text;
    text.Format(format, path.GetString(), where.GetString());
    mvLogSkippedFile(hr, text);
    return false;
}

void ZemManager::mvReleaseHeldOutputs()
{
    m_heldOutputs.clear();
}

// The user's name as the vault lists it; the number when the vault does not list the user.
CString ZemManager::msUserName(long userId)
{
    ATL::CComPtr<IZemUserManager> users = goQueryOptional<IZemUserManager>(mpRequireVault());
    ATL::CComPtr<IZemPosition> position;
    if (users && SUCCEEDED(users->FirstUserPosition(&position))) {
        VARIANT_BOOL atEnd = VARIANT_TRUE;
        while (position && position->PositionIsNull(&atEnd) == S_FALSE) {
            ATL::CComPtr<IZemUser> user;
            long id = 0;
            if (FAILED(users->NextUser(position, &user)) || !user)
                break;
            _bstr_t name;
            if (SUCCEEDED(user->UserId(&id)) && id == userId && SUCCEEDED(user->PrincipalName(name.GetAddress()))
                && name.length())
                return CString(static_cast<const wchar_t *>(name));
        }
    }
    CString number;
    number.Format(L"user %ld", userId);
    return number;
}

bool ZemManager::mbPrepareVaultOutput(IZemFolder *folder, IZemFile *file, const CString &canonical, File &record)
{
    long id = 0;
    HRESULT hr = gpRequired(file)->FileId(&id);
    if (SUCCEEDED(hr))
        record.fileId = static_cast<unsigned long>(id);
    if (m_replaceOutput) {
        gvNotifyVaultPipe(1, canonical);
        if (FAILED(hr))
            return mbFailOutput(hr, L"The output '%s' could not be replaced and was skipped.", canonical);
        // Nothing leaves the vault without a kept copy of it. The replace is noted with the id of
        // the file it takes out before the copy: a host killed before the delete leaves the next
        // run to drop the copy, one killed before the new file goes in leaves it to add the new
        // local copy, or when there is none, the kept copy.
        RunJournal::gvNoteTakingOut(canonical, record.fileId);
        if (FAILED(hr = keepVaultVersion(file, canonical, record.kept)))
            return mbFailOutput(hr, L"The output '%s' was not replaced and was skipped: no copy of its version in the "
                                    L"vault could be kept in '%s'.", canonical, KeptCopy::msFolderPath());
        if (FAILED(hr = gpRequired(folder)->RemoveFileFromFolder(0, id, TRUE))) {
            mvDropKeptCopy(record);
            return mbFailOutput(hr, L"The output '%s' could not be taken out of the vault to be replaced and was "
                                    L"skipped.", canonical);
        }
        record.fileId = 0;
        return true;
    }
    long folderId = 0, version = 0;
    VARIANT_BOOL checkedOut = VARIANT_FALSE;
    if (FAILED(hr) || FAILED(hr = gpRequired(folder)->FolderId(&folderId)) || FAILED(hr = file->CurrentVersion(&version))
        || FAILED(hr = file->IsCheckedOut(&checkedOut)))
        return mbFailOutput(hr, L"The output '%s' could not be checked out and was skipped.", canonical);
    record.folderId = static_cast<unsigned long>(folderId);
    record.version = static_cast<unsigned long>(version);
    if (!checkedOut) {
        // The local copy as the check-out left it (which may fetch the vault's version): while it
        // is still that copy, the check-out of a killed run can be undone without loss. A host
        // killed before the note leaves the recovery to compare the copy with the vault's version.
        RunJournal::gvNoteOutput(canonical, RunJournal::kOutputCheckedOut, record.fileId);
        if (FAILED(hr = file->CheckOutFile(folderId, 0, 0)))
            return mbFailOutput(hr, L"The output '%s' could not be checked out and was skipped.", canonical);
        RunJournal::gvNoteLocalCopy(canonical, false);
    }
    record.checkedOut = true;
    return true;
}

// The recovery of a killed host, and the output pass, remove or check in an output only while its
// local copy is still the one noted here, after the application wrote it. An output is noted again
// only after the application saved it again: a file at its path later is not the application's.
void ZemManager::mvNoteWrittenOutputs()
{
    CString run = RunJournal::gsCurrentRunName();
    for (File &output : m_outputs) {
        if (!output.saved)
            continue;
        output.saved = false;
        LocalCopy copy;
        if (!output.underVaultRoot || !copy.mbRead(output.path))
            continue;
        output.written = copy;
        RunJournal::gvNoteWrittenCopyOf(run, output.path, copy);
    }
    for (size_t i = m_tooLongNoted; i < m_tooLongOutputs.size(); ++i) {
        TooLongOutput &output = m_tooLongOutputs[i];
        LocalCopy copy;
        if (!output.existed && copy.mbRead(output.callPath))
            output.written = copy;
    }
    m_tooLongNoted = m_tooLongOutputs.size();
}

// The file goes before its note: a host killed between the two leaves a note whose file is gone,
// which the recovery passes over, never a copy that no note names.
void ZemManager::mvDropKeptCopy(File &output)
{
    if (output.kept.IsEmpty())
        return;
    gbDeleteLocalFile(output.kept);
    RunJournal::gvForgetKeptCopy(output.path);
    output.kept.Empty();
}

void ZemManager::mvRecordSavedFile(const CString &path, const CString &label)
{
    File record;
    record.extra = path;
    record.label = label;
    record.owner = m_currentFile;
    record.informational = true;
    m_outputs.push_back(record);
}

void ZemManager::mvEnsureVaultFolder(const CString &path)
{
    CString canonical;
    if (path.IsEmpty() || !mbCanonicalize(path, canonical) || !mbIsUnderVaultRoot(canonical))
        return;
    ATL::CComPtr<IZemFolder> fileFolder;
    ATL::CComPtr<IZemFile> file;
    if (SUCCEEDED(mlLookUpFile(canonical, fileFolder, file)) && file)
        return;
    CString folderPath = goParentPath(goNormalizePath(canonical));
    ATL::CComPtr<IZemFolder> existing, root;
    IZemVault5 *vault = mpRequireVault();
    if (FAILED(vault->LookUpFolderByPath(_bstr_t(folderPath), &existing)) || FAILED(vault->QueryRootFolder(&root))
        || existing || !root)
        return;
    if (folderPath.GetLength() > m_vaultRoot.GetLength()) {
        ATL::CComPtr<IZemFolder> created;
        root->CreateFolderPath(_bstr_t(folderPath.Mid(m_vaultRoot.GetLength())), 0, &created);
    }
}

bool ZemManager::mbCheckOutLocalFile(const CString &path)
{
    CString canonical;
    if (path.IsEmpty() || !mbCanonicalize(path, canonical))
        return false;
    // The run's log: the recovery of an ended run of the same instance leaves it to this run.
    RunJournal::gvNoteOutput(canonical, RunJournal::kOutputLog);
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    if (mlLookUpFile(canonical, folder, file) != S_OK || !file || !folder)
        return false;
    VARIANT_BOOL checkedOut = VARIANT_TRUE;
    long folderId = 0, fileId = 0;
    if (FAILED(file->IsCheckedOut(&checkedOut)) || checkedOut || FAILED(folder->FolderId(&folderId)))
        return false;
    file->FileId(&fileId);
    RunJournal::gvNoteOutput(canonical, RunJournal::kOutputCheckedOut, static_cast<unsigned long>(fileId));
    return SUCCEEDED(file->CheckOutFile(folderId, 0, 0));
}

void ZemManager::mvUndoCheckOutLocalFile(const CString &path)
{
    CString canonical;
    if (path.IsEmpty() || !mbCanonicalize(path, canonical))
        return;
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    if (mlLookUpFile(canonical, folder, file) != S_OK || !file)
        return;
    // The vault's undo puts its copy back over the local one, which fails while another program
    // holds the file (the usual reason it could not be written). The copy is then still as the
    // check-out left it, the latest version: checked in, it makes no new version.
    if (FAILED(file->UndoCheckOut(0, 0)))
        file->CheckInFile(0, _bstr_t(L""), 0, 0);
}

long ZemManager::mlCountLocalOutputs(bool includeSeparate, bool includeOutsideRoot) const
{
    long count = 0;
    for (const File &output : m_outputs)
        if (!output.informational && (output.underVaultRoot || includeOutsideRoot)
            && (!output.separate || includeSeparate) && localFileExists(output.path))
            ++count;
    return count;
}

// ---------------------------------------------------------------- result files, task type

void ZemManager::mlCollectResultFiles(std::vector<TaskAttachmentRecord> &attachments, bool includeSeparate)
{
    for (const File &output : m_outputs) {
        if (output.informational || !output.underVaultRoot || (output.separate && !includeSeparate)
            || !localFileExists(output.path))
            continue;
        ATL::CComPtr<IZemFolder> folder;
        ATL::CComPtr<IZemFile> file;
        HRESULT hr = mlLookUpFile(output.path, folder, file);
        if (hr == S_FALSE)
            continue;
        long fileId = 0, folderId = 0, version = 0;
        if (FAILED(hr) || FAILED(gpRequired(file.p)->FileId(&fileId)) || FAILED(gpRequired(folder.p)->FolderId(&folderId))
            || FAILED(file->CurrentVersion(&version)))
            return;
        attachments.push_back(TaskAttachmentRecord{fileId, 1, folderId, version});
    }
}

bool ZemManager::mbAnyAddedFileExists() const
{
    for (const File &output : m_outputs)
        if (output.separate && localFileExists(output.path))
            return true;
    return false;
}

void ZemManager::mvSetOutcome(const CString &path, Outcome outcome, HRESULT hr, const CString &why, VaultErrorLog *log)
{
    if (log && !why.IsEmpty())
        log->mvLogVaultError(hr, why);
    const OutputOutcome *known = mpOutcomeOf(path);
    if (!known)
        m_outcomes.push_back(OutputOutcome{path, outcome, hr, why});
    else if (mbIsInVault(known->outcome) || !mbIsInVault(outcome))
        m_outcomes[static_cast<size_t>(known - m_outcomes.data())] = OutputOutcome{path, outcome, hr, why};
}

const ZemManager::OutputOutcome *ZemManager::mpOutcomeOf(const CString &path) const
{
    CString name = gsOutputPath(path);
    for (const OutputOutcome &known : m_outcomes)
        if (gbSameTextIgnoringCase(gsOutputPath(known.path), name))
            return &known;
    return nullptr;
}

bool ZemManager::mbAnyOutputFailed() const
{
    return FAILED(mlFirstOutputFailure());
}

HRESULT ZemManager::mlFirstOutputFailure() const
{
    for (const OutputOutcome &known : m_outcomes)
        if (!mbIsInVault(known.outcome))
            return FAILED(known.hr) ? known.hr : E_FAIL;
    return S_OK;
}

// Open on doubt: only a lookup the vault denies, or a folder that denies reading, says no.
bool ZemManager::mbCanReadConfiguredFile(CString &path)
{
    path.Replace(L"<VaultPath>", m_vaultRoot);
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    HRESULT hr = mlLookUpFile(path, folder, file);
    if (hr == E_ZEM_PERMISSION_DENIED)
        return false;
    if (SUCCEEDED(hr) && folder && file) {
        long fileId = 0;
        file->FileId(&fileId);
        VARIANT_BOOL allowed = VARIANT_TRUE;
        if (SUCCEEDED(folder->HasFolderPermission(1, fileId, &allowed)) && !allowed)
            return false;
    }
    return true;
}

HRESULT ZemManager::mlGetTaskType(IZemTaskInstance *instance, unsigned long *taskType)
{
    _variant_t value;
    HRESULT hr = gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::Type), &value);
    if (FAILED(hr))
        return hr;
    if (hr == S_FALSE) {
        *taskType = e_taskGeneral;
        return S_FALSE;
    }
    value.ChangeType(VT_I4);
    *taskType = static_cast<unsigned long>(value.lVal);
    return S_OK;
}
