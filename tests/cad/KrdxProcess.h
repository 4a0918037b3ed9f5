// The stand-in CAD application as a test drives it: started by its command line, found in the
// running-object table by its process id, ended by its close steps (or terminated).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "KrdxPtr.h"

std::wstring TestProgramFolder();

class KrdxProcess {
public:
    // Starts "<bin>\KRDX.EXE <switches>" (or the given program) with this process's environment.
    explicit KrdxProcess(const std::wstring &switches = L"/B", const std::wstring &program = std::wstring());
    ~KrdxProcess();
    KrdxProcess(const KrdxProcess &) = delete;
    KrdxProcess &operator=(const KrdxProcess &) = delete;

    DWORD Id() const { return m_process.dwProcessId; }
    HANDLE Handle() const { return m_process.hProcess; }
    // The application under the moniker made from format and the process id, polled (with
    // messages pumped) until timeoutMs.
    HRESULT Attach(IKrdx **application, const wchar_t *format = L"Kadrix_PID_%lu", DWORD timeoutMs = 15000);
    // Waits for the process to end (messages pumped); its exit code, or STILL_ACTIVE.
    DWORD WaitForExit(DWORD timeoutMs);

private:
    PROCESS_INFORMATION m_process = {};
};

// Ends the application as the driver does (close step, exit), lets go of it and waits for the
// process; app becomes null, process is reset.
void EndApplication(IKrdx *&app, std::unique_ptr<KrdxProcess> &process);

// Pumps messages for the given time.
void PumpFor(DWORD milliseconds);

// Records the events fired to it: "<dispid>:<first argument>".
class RecordingSink : public IDispatch {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_refs; }
    STDMETHOD(GetTypeInfoCount)(UINT *count) override { *count = 0; return S_OK; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override;

    // Advises on source's connection point for iid; Unadvise undoes it.
    HRESULT Advise(IUnknown *source, REFIID iid);
    void Unadvise();
    std::vector<std::wstring> events;

private:
    ULONG m_refs = 1;
    IConnectionPoint *m_point = nullptr;
    DWORD m_cookie = 0;
};

// A folder of its own below %TEMP%, removed with its files.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::wstring &Path() const { return m_path; }
    std::wstring File(const std::wstring &name) const { return m_path + L"\\" + name; }
    // Writes text (UTF-8 / narrow as given) into a file of the folder; returns its path.
    std::wstring Write(const std::wstring &name, const std::string &text) const;

private:
    std::wstring m_path;
};

std::string ReadFileBytes(const std::wstring &path);
