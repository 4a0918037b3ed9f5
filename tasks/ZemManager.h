#pragma once
// The vault side of one task: the vault, its local root, the task type and "ReplaceOutput", and
// the records of the files a run writes. Around that state sit the task's vault operations:
// fetching the selected files, the task's file lists, recording outputs, adding and checking them
// in with references and card values, and what the final report asks about them.
#include <afxstr.h>
#include <atlbase.h>
#include <ZemVault.h>
#include <XmlDocument.h>
#include "LocalCopy.h"
#include <map>
#include <memory>
#include <optional>
#include <vector>

class VaultErrorLog;
class RecoveryLog;
class PathOccupant;
class CheckInCallback;
namespace RunJournal
{
struct AbandonedTask;
struct OutputNote;
struct UnfinishedTask;
}
template <class T>
class SafeArr;

class ZemManager
{
public:
    // One file of a task: a selected source, an output the CAD application writes, an
    // informational record of a saved file, or the task's separately checked-in log file.
    struct File
    {
        CString path;              // local path (an output: as the CAD application was asked to save it)
        CString outputPath;        // an output's path as the vault gets it and outputs compare (gsOutputPath)
        CString revision;          // a source's texts, filled by the card-values pass
        CString latestRevision;
        CString workflowState;
        CString label;             // configuration or sheet of an output
        CString extra;             // informational: the saved file; read from a list: its "extra"
        unsigned long fileId = 0;  // 0 = not in the vault
        unsigned long folderId = 0;
        unsigned long version = 0; // a selected file: the version the selection names, 0 none
        long listedVersion = -1;   // what the vault reports; -1 not reported
        CString configuration;     // named by the selection
        bool checkedOut = false;   // checked out for this run, to be checked in by it
        bool separate = false;     // checked in on its own (the log file): never listed or counted
        bool nativeCad = false;
        bool informational = false; // reports a saved file only; its file is in extra
        bool underVaultRoot = false;
        CString kept;               // a replaced output not added yet: the copy of the vault's version taken out
        std::optional<LocalCopy> written; // the local copy last noted as the application's written file
        bool saved = false;         // saved by the application since its written copy was last noted
        // The source an output was made from. Shared, so that an output never outlives it.
        std::shared_ptr<File> owner;
    };
    using FilePtr = std::shared_ptr<File>;
    using FileList = std::vector<FilePtr>;

    // What became of an output the run wrote: the run's status is decided from these, and the log
    // tells each that is not in the vault as the run's own.
    enum class Outcome
    {
        Added,     // added to the vault as the run's file
        CheckedIn, // checked in as the run's file
        Replaced,  // added in place of the version the run took out
        Left,      // not sent to the vault: left where it is (not the run's file, or the vault's already)
        SetAside,  // set aside beside its path
        Refused,   // the vault did not take it
    };
    // One record per output path: its latest outcome, and why (the line the log got), which says where
    // its file is now.
    struct OutputOutcome
    {
        CString path;
        Outcome outcome = Outcome::Left;
        HRESULT hr = S_OK; // the failure told with why
        CString why;
    };
    static bool mbIsInVault(Outcome outcome)
    {
        return outcome == Outcome::Added || outcome == Outcome::CheckedIn || outcome == Outcome::Replaced;
    }

    // One parsed line of "FileCardData".
    struct CardMapping
    {
        long destinationId = 0;
        long sourceId = 0;         // kind 100: the source card variable
        long kind = 0;
        CString text;              // kind 8: the free text
    };
    using CardVariableIds = std::map<CString, long>;

    ZemManager() = default;
    ZemManager(const ZemManager &) = delete;
    ZemManager &operator=(const ZemManager &) = delete;
    ~ZemManager();

    // Attributes
    const std::vector<File> &mvGetOutputs() const { return m_outputs; }
    IZemVault5 *mpGetVault() const { return m_vault; }
    unsigned long mlGetTaskTypeValue() const { return m_taskType; }
    bool mbGetReplaceOutput() const { return m_replaceOutput; }
    // The log line of the first output of the run that another user held, or empty.
    const CString &msGetHeldOutputText() const { return m_heldOutputText; }
    const std::vector<OutputOutcome> &mvGetOutcomes() const { return m_outcomes; }
    // Records what became of the output at the path; a why is logged, with hr, where a log is given.
    // An output that failed stays failed.
    void mvSetOutcome(const CString &path, Outcome outcome, HRESULT hr = S_OK, const CString &why = CString(),
                      VaultErrorLog *log = nullptr);
    // The output's record, or null while nothing became of it.
    const OutputOutcome *mpOutcomeOf(const CString &path) const;
    // Whether an output of the run is not in the vault as the run's own.
    bool mbAnyOutputFailed() const;
    // The failure told of the first output that failed; S_OK when none did.
    HRESULT mlFirstOutputFailure() const;
    // Where paths too long to handle are reported (the run's log, set for the run); may be null.
    void mvSetLog(RecoveryLog *log) { m_log = log; }

    // Binding and recording. A missing vault raises _com_error E_POINTER.
    HRESULT mlInit(IZemVault5 *vault, unsigned long taskType, bool replaceOutput);
    void mvSetCurrentFile(const FilePtr &file) { m_currentFile = file; }
    void mvRecordOutputFile(const CString &path, const CString &label);
    void mvRecordSavedFile(const CString &path, const CString &label);
    void mvEnsureVaultFolder(const CString &path);
    // Notes the local copies of the outputs recorded or recorded again since the last call, once
    // the application has written them (after each file's macro, and at the output pass for the
    // outputs of a macro that did not end).
    void mvNoteWrittenOutputs();
    // Checks out a vault file that nobody holds; true when this call checked it out.
    bool mbCheckOutLocalFile(const CString &path);
    void mvUndoCheckOutLocalFile(const CString &path);
    // The kept copies of a run that ended before its output pass: each goes back or goes as the
    // output pass decides (see mlPutBackKeptCopies). Also done by mlInit and on destruction.
    void mvPutBackLeftKeptCopies();
    // Lets the run's saves reach the outputs other users hold again (their files stay as they are).
    void mvReleaseHeldOutputs();
    long mlCountLocalOutputs(bool includeSeparate, bool includeOutsideRoot) const;
    static bool mbIsNativeCadFile(const wchar_t *name);

    // Fetching the selected files; failures raise _com_error.
    void mvGetFiles(IZemVault5 *vault, IZemTaskInstance *instance, SAFEARRAY *selection, FileList &files, bool get);
    void mvAddFolderFiles(IZemFolder *folder, FileList &files);
    // Rows of the files by path. With notFound, a path the vault does not know is noted there
    // (indexes in order) instead of failing the listing.
    HRESULT mlListFiles(std::vector<File> &files, std::vector<size_t> *notFound = nullptr);

    // The task's file lists "__selection_list" (files given) and "__output_list" (the outputs).
    HRESULT mlWriteFileList(IZemTaskInstance *instance, long listKind, const FileList *files);
    HRESULT mlReadFileList(IZemTaskInstance *instance, std::vector<File> &files, bool wantOutputs);
    static HRESULT mlAddXmlElement(IXMLDOMDocument *document, IXMLDOMElement *parent, const wchar_t *name,
                                   const wchar_t *value);
    static HRESULT mlAddXmlElementNumber(IXMLDOMDocument *document, IXMLDOMElement *parent, const wchar_t *name,
                                         long value);

    // The output pass and the single check-in of the log file.
    HRESULT mlAddOutputFilesToVault(IZemVault5 *vault, IZemTaskInstance *instance, VaultErrorLog &log);
    HRESULT mlCheckInFile(const CString &path);
    HRESULT mlAddSourceReferences(IZemTaskInstance *instance);
    // What runs on this vault whose host ended left: outputs they held checked out are checked in
    // (or, half written and untouched since, their check-out undone), outputs they took out of the
    // vault to replace them are added again, files they provably wrote that the vault does not
    // know are removed, and their instances end as failed. Each step goes to the log. False when
    // a step failed: its notes stay for the next run.
    bool mbRecoverAbandonedRuns(RecoveryLog &log);

    // Card values of the outputs.
    HRESULT mlUpdateOutputCards(IZemTaskInstance *instance);
    HRESULT mlLoadFileCardMapping(IZemTaskInstance *instance, std::vector<CardMapping> &mappings);
    HRESULT mlLoadCardVariableIds(CardVariableIds &ids);
    static HRESULT mlMakeCardValue(const File &source, const File &output, const CardMapping &mapping, VARIANT *value);
    static HRESULT mlGetSourceCardValue(SafeArr<VARIANT> &variables, long sourceId, const File &output, VARIANT *value);
    // Parses "FileCardData" against the vault's variable names; lines naming unknown variables drop.
    static std::vector<CardMapping> gvParseFileCardData(const CString &text, const CardVariableIds &ids);

    // What the final report and the run ask about the files.
    void mlCollectResultFiles(std::vector<TaskAttachmentRecord> &attachments, bool includeSeparate);
    bool mbAnyAddedFileExists() const;
    bool mbCanReadConfiguredFile(CString &path);
    HRESULT mlGetTaskType(IZemTaskInstance *instance, unsigned long *taskType);

private:
    // The outputs that get card values and references: checked out by the run, not the log file,
    // and recorded while a source was current.
    static bool mbTakesSourceData(const File &output) { return output.checkedOut && !output.separate && output.owner; }
    // The canonical form of a path, false (and reported) when it is too long to handle.
    bool mbCanonicalize(const CString &path, CString &canonical);
    void mvLogTooLongPath(const CString &path);
    void mvSkipMissingFiles(FileList &files, const std::vector<size_t> &indexes);
    void mvLogSkippedFile(HRESULT hr, const CString &text);
    bool mbIsUnderVaultRoot(const wchar_t *path) const;
    IZemVault5 *mpRequireVault() const;
    // File by path: S_OK only with both objects.
    HRESULT mlLookUpFile(const wchar_t *path, ATL::CComPtr<IZemFolder> &folder, ATL::CComPtr<IZemFile> &file) const;
    // An output another user has checked out keeps its local copy (it may hold their edits):
    // the file is kept open until the output pass, so that no save of the run can replace it,
    // and named in the log. False when nobody else holds it.
    bool mbHoldAnotherUsersOutput(IZemFile *file, const CString &path);
    bool mbIsHeldOutput(const CString &canonical) const;
    // Keeps the run's saves off the file at the path (a placeholder where there is none) until
    // the output pass.
    void mvHoldOutput(const CString &path);
    // An output the run cannot record fails the pass: the text (a format of the path and where)
    // goes to the log with the refusal. Always false.
    bool mbFailOutput(HRESULT hr, const wchar_t *format, const CString &path, const CString &where = CString());
    CString msUserName(long userId);
    // Recording an output that exists in the vault: false, and logged, when it cannot be checked
    // out or replaced; the vault file is then left as it is.
    bool mbPrepareVaultOutput(IZemFolder *folder, IZemFile *file, const CString &canonical, File &record);
    HRESULT mlAddOutputs(IZemVault5 *vault, IZemTaskInstance *instance, VaultErrorLog &log);
    HRESULT mlAddNewOutputs(IZemVaultEx *vault, VaultErrorLog &log);
    // Removes only the copy the run noted as written; any other file at the path is left and logged.
    void mvRemoveOutputsNotAdded(VaultErrorLog &log);
    // Deletes the local file (through callPath, a form the file calls take) while it is the written
    // copy, judged and deleted through one handle; why tells the removal, or its failure, by path.
    // S_FALSE: another file (or none) is at the path, left, and nothing to tell.
    static HRESULT mlRemoveWrittenCopy(const CString &path, const CString &callPath,
                                       const std::optional<LocalCopy> &written, CString &why);
    // Queues the new outputs; the indexes of those queued go to queued.
    HRESULT mlQueueNewOutputs(IZemBatchAdd *add, VaultErrorLog &log, std::vector<size_t> &queued);
    // Marks the queued outputs the vault added; the first failure when one of them was not.
    HRESULT mlMarkAddedOutputs(SafeArr<BatchAddResultRecord> &results, const std::vector<size_t> &queued,
                               VaultErrorLog &log);
    HRESULT mlCheckInOutputs(IZemVaultEx *vault, IZemTaskInstance *instance, VaultErrorLog &log);
    HRESULT mlCheckInBatch(IZemVaultEx *vault, IZemTaskInstance *instance, const std::vector<const File *> &outputs,
                           CheckInCallback *callback, VaultErrorLog &log);
    // Notes an output's check-in done, or hands the output over to the next run when it failed
    // (refusal: the batch's failure), told.
    void mvNoteCheckIn(const File &output, bool checkedIn, HRESULT refusal, VaultErrorLog &log);
    // Whether the output at the path failed already.
    bool mbHasFailed(const CString &path) const
    {
        const OutputOutcome *known = mpOutcomeOf(path);
        return known && !mbIsInVault(known->outcome);
    }
    // Files the run holds checked in in one batch, with the outputs' comment and callback.
    HRESULT mlCheckInFiles(const std::vector<VaultIdPairRecord> &files, long flags);
    // Clears a new output's path of a file the vault does not know; false where the output failed.
    bool mbClearPathOfUnknownFile(const CString &path);
    // Whether another run's notes name the file at the occupant's path: the copy it noted as written
    // there, or any file where its kept copy is to go back.
    static bool mbIsNamedByAnotherRun(const PathOccupant &occupant, const std::vector<RunJournal::OutputNote> &notes);
    // The output whose path holds another run's file fails: told in the log (a format of the path
    // and where that file is now), and recorded.
    void mvFailOutputAt(Outcome outcome, HRESULT hr, const wchar_t *format, const CString &path,
                        const CString &where = CString());
    // Deletes the file the vault does not know at a new output's path, named in the log.
    void mvDeleteUnknownFile(PathOccupant &occupant, const CString &path);
    // Keeps an output too long for the vault that lies below the vault root, and whether a file was
    // at its path before the run wrote it.
    void mvRecordTooLongOutput(const CString &path);
    // The kept copy of a replaced output goes once its new file is in the vault.
    static void mvDropKeptCopy(File &output);
    // The kept copies whose new files are not in the vault go back into it (see the output pass).
    HRESULT mlPutBackKeptCopies(VaultErrorLog *log);
    // Whether a replaced output's kept copy goes rather than back (see mbKeptCopyGoes), told in the log.
    HRESULT mlDecideKeptCopy(const File &output, VaultErrorLog *log, bool &goes);
    // Sets aside a file at a replaced output's path that the vault does not know, so that its kept
    // copy can go back; S_OK when the path is free.
    HRESULT mlFreePathForKeptCopy(const CString &path, VaultErrorLog *log);
    // Adds a local file to the vault for a run: its local copy and the intent are noted before
    // the add, its id after it. The file is left checked out.
    HRESULT mlAddNotedFile(const CString &run, const CString &path, VaultIdPairRecord &added);
    // Moves a kept copy back to its output's path (its proof noted before the move) and adds it.
    HRESULT mlReturnKeptCopy(const CString &run, const CString &path, const CString &kept, VaultIdPairRecord &added);
    bool mbAddEndedRunLog(const RunJournal::AbandonedTask &task, const CString &path,
                          std::vector<VaultIdPairRecord> &checkIns, RecoveryLog &log);
    // Adds a local file to the vault; it is left checked out.
    HRESULT mlAddLocalFile(const CString &path, long &fileId, long &folderId);
    // The recovery of one ended run: the outputs it could not put right, and those that wait for a live run.
    void mvRecoverOutputs(const RunJournal::AbandonedTask &task, RecoveryLog &log, RunJournal::UnfinishedTask &result);
    bool mbRecoverVaultOutput(const CString &run, const RunJournal::OutputNote &noted, IZemFolder *folder,
                              IZemFile *file, RecoveryLog &log, std::vector<VaultIdPairRecord> &checkIns);
    // An output the ended run holds checked out here: checked in, or its check-out undone.
    bool mbRecoverHeldOutput(const RunJournal::OutputNote &note, IZemFolder *folder, IZemFile *file,
                             RecoveryLog &log, std::vector<VaultIdPairRecord> &checkIns);
    bool mbSetAsideCheckedOutCopy(const RunJournal::OutputNote &note, RecoveryLog &log);
    // Under the journal's lock, which the caller holds while it decides: the marks later runs set on
    // a replace's note since it was read, and the vault's file at its path (S_OK only with both).
    HRESULT mlReadPathNow(RunJournal::OutputNote &note, ATL::CComPtr<IZemFolder> &folder,
                          ATL::CComPtr<IZemFile> &file) const;
    // The one decision on a replace's kept copy, the run's own output pass's and the recovery's alike,
    // from its note as mlReadPathNow leaves it and the vault's file at the path (none: null). True
    // where the copy never goes back and goes: the vault holds the file the run took out or its new
    // file, or a later file took the version's place (in the vault, or by a later run's mark); why
    // tells which, of the run named (empty: nothing to tell). False: the version may go back.
    static bool mbKeptCopyGoes(const RunJournal::OutputNote &note, IZemFile *file, const wchar_t *run, CString &why);
    // The kept copy of a replaced output, by whose file the vault holds at its path (file: none
    // where it holds no file).
    bool mbSettleKeptCopy(const RunJournal::OutputNote &note, IZemFile *file, RecoveryLog &log);
    bool mbRemoveKeptCopy(const CString &kept, RecoveryLog &log);
    // The outputs that wait for another ended run's recovery go to waiting.
    bool mbRecoverLocalOutput(const RunJournal::AbandonedTask &task, const RunJournal::OutputNote &note,
                              RecoveryLog &log, std::vector<VaultIdPairRecord> &checkIns, std::vector<CString> &waiting);
    bool mbRecoverReplacedOutput(const RunJournal::AbandonedTask &task, const RunJournal::OutputNote &note,
                                 std::vector<VaultIdPairRecord> &checkIns, RecoveryLog &log,
                                 std::vector<CString> &waiting);
    bool mbAddReplacingOutput(const RunJournal::AbandonedTask &task, const RunJournal::OutputNote &note,
                              std::vector<VaultIdPairRecord> &checkIns, RecoveryLog &log);
    bool mbReturnKeptCopy(const RunJournal::AbandonedTask &task, const RunJournal::OutputNote &note,
                          std::vector<VaultIdPairRecord> &checkIns, RecoveryLog &log);
    void mvEndAbandonedInstance(const RunJournal::AbandonedTask &task, RecoveryLog &log);
    void mvWriteListEntry(IXMLDOMDocument *document, IXMLDOMElement *parent, const File &record, long listKind,
                          IZemTaskInstance *instance);
    HRESULT mlWriteSourceCards(const File &output, IZemBatchValueUpdater *updater,
                               const std::vector<CardMapping> &mappings);

    FilePtr m_currentFile;
    std::vector<File> m_outputs;
    ATL::CComPtr<IZemVault5> m_vault;
    CString m_vaultRoot;
    unsigned long m_taskType = 0;
    bool m_replaceOutput = false;
    RecoveryLog *m_log = nullptr;
    // Set when the run left an output out because its path was too long or it could not be
    // checked out or replaced, or a selected file it could not take.
    HRESULT m_skippedOutput = S_OK;
    // Those outputs below the vault root: never recorded, but removed from disk with the others
    // the vault did not take, by the same proof. The journal takes no path this long: a killed
    // host leaves them.
    struct TooLongOutput
    {
        CString path;     // as the application was asked to save it
        CString callPath; // its long path form, which the file calls take
        bool existed = false; // a file was at the path before the run: it is never the run's
        std::optional<LocalCopy> written;
    };
    std::vector<TooLongOutput> m_tooLongOutputs;
    size_t m_tooLongNoted = 0;
    // Outputs held by other users, each with the handle that keeps the run's saves off it.
    struct HeldOutput
    {
        CString path;
        std::shared_ptr<void> handle;
    };
    std::vector<HeldOutput> m_heldOutputs;
    CString m_heldOutputText;
    std::vector<OutputOutcome> m_outcomes;
};

// The normalised form of a path: separators single backslashes, no trailing backslash except
// at a drive root, a leading pair of backslashes kept and a single one dropped.
CString goNormalizePath(const CString &path);
// Whether a path lies under a root folder, both taken in their output form (gsOutputPath): the
// root, then a separator or the end.
bool gbIsPathUnderRoot(const wchar_t *path, const wchar_t *root);
// Whether two texts (paths, computer names) are one, letter case aside; a null text is empty.
bool gbSameTextIgnoringCase(const wchar_t *a, const wchar_t *b);
// Deletes a local file, clearing the read-only mark the vault leaves on its copies first.
bool gbDeleteLocalFile(const CString &path);
// Whether the file at the path holds the vault file's latest version, byte for byte: that version
// is fetched into a temporary file to be compared, noted in the run journal while it exists. S_OK
// it does; S_FALSE it does not, or no file can be read at the path; else why the vault's version
// could not be fetched to compare (no temporary folder to write in, a vault that refused).
HRESULT glHoldsLatestVersion(IZemFile *file, const CString &path);
// Whether the vault file's latest version holds one of the copies, fetched and answered the same way.
HRESULT glVaultVersionIsOneOf(IZemFile *file, const std::vector<LocalCopy> &copies);
// The path without its last component (and without the separator before it).
CString goParentPath(const CString &path);
