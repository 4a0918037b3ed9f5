#pragma once
// Turns a macro template and the task's values into the VBA macro run for one task file, and
// owns the task's log file. Task-value tokens ([Name], {Name}, {#Id}) are filled once per run,
// placeholders (<Name>) for every file.
#include <afxstr.h>
#include <atlbase.h>
#include <comdef.h>
#include <ZemVault.h>
#include <VaultErrorLog.h>

class MacroBuilder : public VaultErrorLog
{
public:
    MacroBuilder();
    MacroBuilder(const MacroBuilder &) = delete;
    MacroBuilder &operator=(const MacroBuilder &) = delete;

    // Once per run, before any file. Throws _com_error.
    void mvPrepareRun(IZemVault5 *vault, IZemTaskInstance *instance, const _bstr_t &script);
    // <vault root>\<log folder>\<instance id>.log, or empty without "ErrorLogPath". Throws.
    CString msGetErrorLogPath();
    // The file the templates' Log writes: the task's log, or <vault root>\<instance id>.log when
    // "ErrorLogPath" is unset; empty when the value cannot be read.
    CString msGetMacroLogPath();
    // Once per task file; looks the file's version data up only when an output pattern needs it.
    void mvSetFile(const _bstr_t &path, const CString &confOrSheet, unsigned long fileId, unsigned long folderId,
                   unsigned long version);
    // The macro of the current file; cadVersion is the application's first version text.
    _bstr_t msBuildMacro(const _bstr_t &cadVersion);
    // Appends the text as it is (line ends as CR LF); never fails visibly.
    void mvAppendErrorLog(const CString &text);
    // "An error occured: " and the vault's texts of the HRESULT. Throws E_POINTER without a vault.
    void mvLogVaultError(HRESULT hr, const CString &text) override;

    // mode 0: braces, task-instance variables; mode 1: square brackets, task values. Each value
    // is inserted as the inside of the literal its token stands in, or as a string expression; no
    // pass searches what it inserted.
    void mvReplaceTaskTokens(CString &script, wchar_t open, wchar_t close, IZemTaskInstance *instance, int mode);
    void mvReplacePlaceholders(CString &text);
    CString msVarReplacerScript();
    static CString msVariantToText(const VARIANT &value);

    const CString &msPreparedScript() const { return m_preparedScript; }
    // The moment "Today" is taken from; the local time unless a test sets its own.
    void mvSetClock(DATE (*now)()) { m_now = now; }

private:
    CString msReadTokenText(const CString &name, IZemTaskInstance *instance, int mode);
    ATL::CComPtr<IZemFile> mpLookUpCurrentFile();
    void mvReadVersionData(IZemFile *file);
    void mvReadTodayText(const CString &vaultName);

    ATL::CComPtr<IZemTaskInstance> m_instance;
    ATL::CComPtr<IZemVault5> m_vault;
    CString m_filepath;
    CString m_selCfgOrSheet;
    CString m_path;
    CString m_vaultPath;
    CString m_taskInstanceGuid;
    CString m_preparedScript;
    unsigned long m_fileId = 0;
    unsigned long m_folderId = 0;
    unsigned long m_version = 0;
    CString m_revision;
    CString m_versionText;
    CString m_workflowState;
    CString m_today;
    CString m_latestRevision;
    bool m_needLatestRevision = false;
    bool m_needRevisionAndState = false;
    _variant_t m_supported2017;
    _variant_t m_supported2018;
    DATE (*m_now)();
};
