#pragma once
// The task add-in object that the vault client creates: it describes the add-in, registers the
// six task hooks and hands every task event to its hook handler.
#include <optional>
#include <string>

#include <atlbase.h>
#include <atlcom.h>
#include <Harnock.h>
#include <KXManager.h>
#include <MacroBuilder.h>
#include <Sleeper.h>
#include <ZemManager.h>
#include <ZemVault.h>
#include "TaskPages.h"

class ATL_NO_VTABLE CHarnock : public ATL::IDispatchImpl<IHarnock, &IID_IHarnock, &LIBID_HarnockLib, 1, 0>,
                               public IZemAddIn5,
                               public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                               public ATL::CComCoClass<CHarnock, &CLSID_Harnock>
{
public:
    CHarnock() = default;

    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CHarnock)
        COM_INTERFACE_ENTRY(IHarnock)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(IZemAddIn5)
    END_COM_MAP()

    // IZemAddIn5
    STDMETHOD(DescribeAddIn)(AddInInfoRecord *info, IDispatch *vault, IZemAddInRegistration *registration) override;
    STDMETHOD(HandleVaultCommand)(ZemCmd *command, SAFEARRAY **items) override;

    // Reads "__type" of a set-up object (fromInstance false) or of a task instance and keeps it
    // as the task type of the command being handled. A missing value counts as a general task.
    HRESULT mlLoadTaskType(IUnknown *task, bool fromInstance, unsigned long *taskType);

    unsigned long mlGetTaskType() const { return m_taskType; }

    // The run of a task instance (hook 43) and its parts.
    HRESULT mlProcessTaskFiles(IZemVault5 *vault, IZemTaskInstance *instance, ZemCmd *command, SAFEARRAY **items,
                               ZemManager::FileList &files);
    // Throws _com_error 1 when the vault asks to cancel; waits while it asks to pause.
    void mvCheckPauseOrCancel(IZemTaskInstance *instance);
    HRESULT mlReportTaskResult(IZemTaskInstance *instance, HRESULT result, const ZemManager::FileList &files);
    void mvReportUnreportedResult(IZemTaskInstance *instance, HRESULT refused);
    // The run's waits (pause polls, the CAD application's polls) go to this sleeper.
    void mvSetSleeper(Sleeper &sleeper) { m_sleeper.mvSetTarget(sleeper); }
    KXManager &moKXManager() { return m_kxManager; }

private:
    HRESULT mlDispatchHook(IZemVault5 *vault, ZemCmd *command, SAFEARRAY **items);

    // Hook handlers.
    HRESULT OnCreateSetupPages(IZemVault5 *vault, ZemCmd *command);
    HRESULT OnSaveSetupPages(IZemVault5 *vault, ZemCmd *command);
    HRESULT OnShowInstanceFiles(IZemVault5 *vault, ZemCmd *command);
    HRESULT OnExecuteTask(IZemVault5 *vault, ZemCmd *command, SAFEARRAY **items);
    HRESULT OnPrepareLaunch(IZemVault5 *vault, ZemCmd *command, SAFEARRAY **items);
    HRESULT OnSaveLaunchPage(IZemVault5 *vault, ZemCmd *command);

    // Stores the menu command page's command (or none) as the task's explorer menu command.
    HRESULT mlSaveMenuCommand(IZemTaskSetup *setup, unsigned long taskType);

    // The per-file preparation of a convert task: 3D PDF theme and DXF/DWG map file.
    HRESULT mlPrepareFormat(IZemTaskInstance *instance, const ZemManager::File &file, IZemVault5 *vault,
                            ZemCmd *command);
    HRESULT mlFetchMapFile(IZemVault5 *vault, const CString &path, ZemCmd *command);
    HRESULT mlReportPreparationFailure(IZemTaskInstance *instance, const wchar_t *text, const CString &path, HRESULT hr);
    // Throws the failure of the preparation, with its text kept for the final report.
    void mvPrepareFile(IZemTaskInstance *instance, const ZemManager::File &file, IZemVault5 *vault, ZemCmd *command);
    HRESULT mlStartApplication();
    // Keeps the text for the final report and returns hr.
    HRESULT mlFailRun(const CString &text, HRESULT hr);
    // Adds the outputs, writes the lists and checks in the log; total 0: no progress was shown.
    HRESULT mlFinishRun(IZemVault5 *vault, IZemTaskInstance *instance, ZemManager::FileList &files, long total,
                        const CString &log, RecoveryLog &runLog, HRESULT result);
    // Puts right what runs whose host ended left; their steps go to the run's log.
    void mvRecoverAbandonedRuns(RecoveryLog &runLog);
    // The run's log holds lines the run did not write itself: a macro's (its failures) or an
    // earlier run's; true also where the run has no log of its own.
    bool mbLogHoldsOthersLines() const;

    unsigned long m_taskType = 0;
    TaskPages m_pages;
    ForwardingSleeper m_sleeper;
    ZemManager m_zemManager;
    KXManager m_kxManager{m_sleeper};
    MacroBuilder m_macroBuilder;
    // A failure the final report shows that the CAD driver did not name.
    CString m_runErrorText;
    // The run's log, and what it holds while that is only the run's own lines; none once it holds
    // anything else (an earlier run's lines, a macro's).
    CString m_runLog;
    std::optional<std::string> m_ownLogLines;
    // The run logged an error of its own, or its recovery of ended runs could not finish.
    bool m_loggedError = false;
    // The result of the output pass: a failure fails the run's status.
    HRESULT m_outputPass = S_OK;
};
