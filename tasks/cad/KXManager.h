#pragma once
// The Kadrix CAD application as a task run drives it: started (or found) as its own process,
// attached through the running-object table, watched, restarted when it fails or grows, and
// stopped at the end. Also holds the run's context for the document sinks and the text of the
// last failure that the final report shows.
#include "CadInstallation.h"
#include "CadProcess.h"
#include "DialogWatchdog.h"
#include "StartupAddIns.h"
#include <afxstr.h>
#include <atlbase.h>
#include <atlcom.h>
#include <InterfaceHold.h>
#include <KrdxPtr.h>
#include <ZemVault.h>
#include <map>
#include <memory>
#include <vector>

class CKXDocument;
class ZemManager;

// The application object registered under "Kadrix_PID_<pid>" (or the launch-complete name),
// looked up up to 120 times 1000 ms apart. S_FALSE (and null) when it never appears, or as soon
// as the given process (the one started for it) has ended.
HRESULT glGetApplicationByMoniker(DWORD processId, IKrdx **application, Sleeper &sleeper,
                                  const CadProcess *process = nullptr);

class KXManager : public ATL::IDispEventImpl<0, KXManager, &DIID_DKrdxEvents, &LIBID_Krdx, 17, 0>
{
public:
    static constexpr int kMaxInstanceAge = 100;
    static constexpr unsigned long long kMemoryFloor = 0x10000001;

    explicit KXManager(Sleeper &sleeper = goSystemSleeper());
    KXManager(const KXManager &) = delete;
    KXManager &operator=(const KXManager &) = delete;
    virtual ~KXManager();

    // The run's context; type 1 also reads the sheet and configuration choices. Throws.
    void mvSetTaskContext(ZemManager *zemManager, long taskType, IZemTaskInstance *instance, long wantedVersion);
    HRESULT mlStart();
    HRESULT mlStop(bool wait, HRESULT reason);
    HRESULT mlRestart(HRESULT reason);
    // After each task file: restarts an old or grown application. Throws the failure.
    void mvCheckHealth();
    // The last failure's text, without the " 0" of an unknown version.
    CString msGetLastError();
    // 0 baseline stored now, 1 within the limit, 2 over it, 3 unreadable.
    int mlProbeMemory();
    // Runs the macro's "main" in the application with retries and restarts. Throws.
    void mvExecuteMacro(const _bstr_t &macro);
    void mvStartWatchdog() { m_watchdog.mvStart(); }
    void mvStopWatchdog() { m_watchdog.mvStop(); }
    void mvSwitchStartupAddIns(bool restore);
    // The cloud edition's launcher command line; empty when the cloud start does not apply.
    void mvGetCloudCommandLine(CString &commandLine, const CLSID &classId);

    // Document sinks (one per open document) and the labels of what they record.
    HRESULT mlAttachDocumentSinks();
    HRESULT mlDetachDocument(CKXDocument *document);
    CString msConfigurationLabel(const CString &name) const;
    CString msSheetLabel(const CString &name) const;
    bool mbSheetMetalExportAs() const { return m_sheetMetalFlag; }

    // Attributes
    IKrdx *mpGetApp() const { return m_app; }
    // An application attached, or its process still held.
    bool mbHoldsApplication() const { return m_app || m_process.mbHasHandle(); }
    bool mbRegressionMode() const { return m_regressionMode; }
    unsigned short mnKXMajor() const { return m_major; }
    unsigned short mnKXMinor() const { return m_minor; }
    long mlInstanceAge() const { return m_instanceAge; }
    void mvCountOutput() { ++m_instanceAge; }
    long mlConsequentRestarts() const { return m_consequentRestarts; }
    DWORD mlProcessId() const { return m_process.mlId(); }
    size_t mnDocumentSinks() const { return m_documents.size(); }

    // Application events: documents may have been opened.
    HRESULT __stdcall OnAppEvent22(BSTR path);
    HRESULT __stdcall OnAppEvent7(BSTR path);
    HRESULT __stdcall OnAppEvent12(BSTR path);

    BEGIN_SINK_MAP(KXManager)
        SINK_ENTRY_EX(0, DIID_DKrdxEvents, 22, &KXManager::OnAppEvent22)
        SINK_ENTRY_EX(0, DIID_DKrdxEvents, 12, &KXManager::OnAppEvent12)
        SINK_ENTRY_EX(0, DIID_DKrdxEvents, 7, &KXManager::OnAppEvent7)
    END_SINK_MAP()

private:
    HRESULT mlCreateAndAttach(const CLSID &classId);
    void mvSetLauncherArguments();
    // The application process the launcher started: a "krdx.exe" of a supported version that
    // answers command 60029 with true. Throws when the process list cannot be read.
    void mvFindCloudProcess();
    bool mbTakeCloudProcess(DWORD processId);
    HRESULT mlPrepareAttached();
    void mvDetectRegressionMode(const CString &programPath);
    HRESULT mlRunMacroOnce(const CString &macroPath, VARIANT_BOOL &success, long &errorCode);
    CString msWriteMacroFile(const _bstr_t &macro, HRESULT &hr);
    // Unadvises this sink from the application and every document sink.
    void mvDetachApplicationSinks();
    void mvUnadviseDocuments();
    void mvFreeDetachedDocuments();
    HRESULT mlAdvanceAgeAfter(HRESULT hr);

    Sleeper &m_sleeper;
    bool m_regressionMode = false;
    bool m_baselinePending = false;
    IKrdxPtr m_app;
    // Under Wine the sinks' interfaces stay registered while the application is driven.
    InterfaceHold m_sinkInterfaces;
    std::map<IUnknown *, CKXDocument *> m_documents;
    // Sinks unadvised inside their own handler, freed later.
    std::vector<CKXDocument *> m_detached;
    unsigned short m_major = 0;
    unsigned short m_minor = 0;
    CString m_lastError;
    ZemManager *m_zemManager = nullptr;
    CadProcess m_process;
    long m_wantedVersion = 0;
    long m_instanceAge = 0;
    unsigned long long m_baselineWorkingSet = 0;
    DialogWatchdog m_watchdog;
    long m_taskType = 0;
    long m_consequentRestarts = 0;
    StartupAddIns m_startupAddIns;
    CString m_namedSheet;
    long m_fileSheets = 0;
    long m_outputSheets = 0;
    CString m_namedConf;
    long m_fileConfs = 0;
    long m_outputConfs = 0;
    bool m_productTypeError = false;
    bool m_sheetMetalFlag = false;
};
