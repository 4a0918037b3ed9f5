// The application object: the driver's operations, the objects macros work with, the open
// documents, the application events and the test interface.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EventSource.h"
#include "KrdxCom.h"
#include "KrdxFaults.h"

namespace krdx {

class KrdxDocument;
class KrdxFrame;

struct KrdxVersion {
    int major = 0, minor = 0, point = 0;
    int Year() const { return major + 1992; }
};

class KrdxApplication : public DispatchOf<IKrdx>, public DispatchOf<IKrdxTesting>, public IConnectionPointContainer,
                        public RefCounted {
public:
    // mainWindow: the frame's window; regressionMode: started with /R.
    KrdxApplication(HWND mainWindow, bool regressionMode, KrdxVersion version, KrdxFaults faults);

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
    STDMETHOD_(ULONG, AddRef)() override { return AddRefImpl(); }
    STDMETHOD_(ULONG, Release)() override;

    // IConnectionPointContainer
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **points) override;
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint **point) override;

    // IKrdx: the driver's operations
    STDMETHOD(AppRevisionNumber)(BSTR *revision) override;
    STDMETHOD(AppVersionTexts)(BSTR *base, BSTR *current, BSTR *hotFixes) override;
    STDMETHOD(AppSetToggle)(long setting, VARIANT_BOOL value) override;
    STDMETHOD(AppGetToggle)(long setting, VARIANT_BOOL *value) override;
    STDMETHOD(AppSetIntegerValue)(long setting, long value, VARIANT_BOOL *ok) override;
    STDMETHOD(AppSwitchA)(VARIANT_BOOL value) override;
    STDMETHOD(AppSwitchB)(VARIANT_BOOL value) override;
    STDMETHOD(AppSwitchC)(long number, VARIANT_BOOL value) override;
    STDMETHOD(AppSwitchD)(long number) override;
    STDMETHOD(AppCloseStep)(VARIANT_BOOL force, VARIANT_BOOL *done) override;
    STDMETHOD(AppExit)() override;
    STDMETHOD(AppGetFrame)(IDispatch **frame) override;
    STDMETHOD(AppRunCommand)(long command, VARIANT argument, VARIANT *result) override;
    STDMETHOD(AppRunMacro)(BSTR path, BSTR module, BSTR procedure, VARIANT_BOOL *success) override;
    STDMETHOD(AppRunMacroEx)(BSTR path, BSTR module, BSTR procedure, long options, long *error,
                             VARIANT_BOOL *success) override;
    STDMETHOD(AppFirstDocument)(IKrdxDocument **document) override;
    // IKrdx: what macros call
    STDMETHOD(GetOpenDocRequest)(BSTR path, IKrdxOpenRequest **request) override;
    STDMETHOD(OpenDoc7)(IKrdxOpenRequest *request, IKrdxDocument **document) override;
    STDMETHOD(LoadFile4)(BSTR path, BSTR arguments, VARIANT *errors, IKrdxDocument **document) override;
    STDMETHOD(ActivateDoc)(BSTR name, VARIANT *errors, IKrdxDocument **document) override;
    STDMETHOD(get_ActiveDoc)(IKrdxDocument **document) override;
    STDMETHOD(QuitDoc)(BSTR name) override;
    STDMETHOD(SetExportOption)(BSTR name, VARIANT value) override;
    STDMETHOD(GetExportOption)(BSTR name, VARIANT *value) override;
    STDMETHOD(get_ExportOptions)(BSTR *options) override;
    STDMETHOD(put_ExportOptions)(BSTR options) override;
    STDMETHOD(ClearErrorMessages)() override;
    STDMETHOD(get_ErrorMessages)(VARIANT *messages) override;
    STDMETHOD(get_Printers)(VARIANT *names) override;
    STDMETHOD(get_Visible)(VARIANT_BOOL *value) override;
    STDMETHOD(put_Visible)(VARIANT_BOOL value) override;

    // IKrdxTesting
    STDMETHOD(FailCall)(BSTR operation, long hr) override;
    STDMETHOD(SetRunResult)(long errorCode, VARIANT_BOOL success) override;
    STDMETHOD(ShowBlockingDialog)(BSTR title, BSTR parentTitle, long *answer) override;
    STDMETHOD(GrowWorkingSet)(long megabytes) override;
    STDMETHOD(SetRevision)(BSTR revision) override;
    STDMETHOD(get_CallLog)(BSTR *log) override;

    // What the program and the documents use.
    // The close step withdraws the application from the running-object table (through this
    // callback); it then ends when the program's own reference is the last.
    void OnCloseStep(std::function<void()> withdraw) { m_withdraw = std::move(withdraw); }
    const KrdxFaults &Faults() const { return m_faults; }
    const KrdxVersion &Version() const { return m_version; }
    std::wstring ExportOptionsText() const;
    const std::map<std::wstring, std::wstring> &ExportOptionValues() const { return m_exportOptions; }
    void AddErrorMessage(const std::wstring &message) { m_errorMessages.push_back(message); }
    void Log(const std::wstring &entry);
    // Logs a call and answers the fault set for it (S_OK when none).
    HRESULT Enter(const wchar_t *operation, const std::wstring &arguments = std::wstring());
    // A document was closed (QuitDoc, close step): drop it from the list.
    void Forget(KrdxDocument *document);
    KrdxDocument *FindDocument(const std::wstring &name) const;
    IKrdxDocument *NextDocument(const KrdxDocument *document) const;
    // Opens a document (or finds it open) and fires the application events; error: KrdxFileError.
    KrdxDocument *Open(const std::wstring &path, const std::wstring &configuration, long *error);
    KrdxDocument *Import(const std::wstring &path, long *error);
    // The documents' handle on the application (not counted: documents die before it).
    IKrdx *Application() { return static_cast<IKrdx *>(this); }

private:
    ~KrdxApplication() override;
    static void RecordMacroTime(double milliseconds);
    HRESULT RunMacro(BSTR path, BSTR module, BSTR procedure, long *error, VARIANT_BOOL *success);
    void AddDocument(KrdxDocument *document);
    void FireApplicationEvent(DISPID id, const std::wstring &path);

    EventSource m_events;
    KrdxFrame *m_frame;
    bool m_regressionMode;
    KrdxVersion m_version;
    KrdxFaults m_faults;
    std::function<void()> m_withdraw;
    bool m_closeStepDone = false;
    bool m_visible = false;
    std::map<long, bool> m_toggles;
    std::map<long, long> m_integers;
    std::map<std::wstring, std::wstring> m_exportOptions;
    std::vector<std::wstring> m_errorMessages;
    std::vector<KrdxDocument *> m_documents;  // counted
    KrdxDocument *m_active = nullptr;
    std::wstring m_callLog;
    std::vector<void *> m_grownMemory;
};

} // namespace krdx
