/*
 * Starts the application as a child process, finds its COM object through the running-object table
 * and shuts it down again; an event sink and file helpers serve the tests beside it. Waits are
 * polls that dispatch this thread's messages in between, so COM calls and events sent to a
 * single-threaded apartment still arrive. A test constructs the process, calls Attach and finishes
 * with EndApplication, which lets go of the interface before it waits for the exit. The destructor
 * terminates a process that is still running.
 */
#include "KrdxProcess.h"

#include <shellapi.h>

#include <cwchar>

std::wstring TestProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The backslash is cut off too: C:\bin\tests.exe gives C:\bin, so callers add their own
    // separator.
    return folder.substr(0, folder.find_last_of(L'\\'));
}

void PumpFor(DWORD milliseconds)
{
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0
    // to 0x10 is 0x20, that is 32 ms.
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Sleeps at most 10 ms but wakes early for a new message, so the loop neither spins nor
        // delays incoming calls.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

KrdxProcess::KrdxProcess(const std::wstring &switches, const std::wstring &program)
{
    std::wstring commandLine = (program.empty() ? TestProgramFolder() + L"\\KRDX.EXE" : program) + L" " + switches;
    STARTUPINFOW startup = {sizeof(startup)};
    // CreateProcessW may write into the command line, hence the string's own buffer. After a
    // failure the handles are null, which Attach and the destructor test for.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_process))
        m_process = {};
}

KrdxProcess::~KrdxProcess()
{
    if (m_process.hProcess == nullptr)
        return;
    // With a timeout of 0 the elapsed time is never below it, so this reads the exit code once
    // without pumping.
    if (WaitForExit(0) == STILL_ACTIVE)
        TerminateProcess(m_process.hProcess, 255);
    // Termination is asynchronous; the process is given up to 10 seconds to be gone before its
    // handles are closed.
    WaitForSingleObject(m_process.hProcess, 10000);
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
}

HRESULT KrdxProcess::Attach(IKrdx **application, const wchar_t *format, DWORD timeoutMs)
{
    *application = nullptr;
    if (m_process.hProcess == nullptr)
        return E_FAIL;
    wchar_t name[64];
    _snwprintf(name, 64, format, m_process.dwProcessId);
    const DWORD start = GetTickCount();
    do {
        IRunningObjectTable *table = nullptr;
        IMoniker *moniker = nullptr;
        IUnknown *object = nullptr;
        HRESULT hr = GetRunningObjectTable(0, &table);
        if (SUCCEEDED(hr))
            hr = CreateItemMoniker(L"", name, &moniker);
        if (SUCCEEDED(hr))
            hr = table->GetObject(moniker, &object);
        if (moniker != nullptr)
            moniker->Release();
        if (table != nullptr)
            table->Release();
        // An object that is found ends the polling even if it lacks IKrdx; the caller then gets
        // the QueryInterface error. On success the caller owns the reference.
        if (hr == S_OK) {
            hr = object->QueryInterface(__uuidof(IKrdx), reinterpret_cast<void **>(application));
            object->Release();
            return hr;
        }
        PumpFor(50);
    } while (GetTickCount() - start < timeoutMs);
    // S_FALSE passes SUCCEEDED although the pointer is null, so callers have to compare with S_OK.
    return S_FALSE;
}

DWORD KrdxProcess::WaitForExit(DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    DWORD code = STILL_ACTIVE;
    while (GetExitCodeProcess(m_process.hProcess, &code) && code == STILL_ACTIVE && GetTickCount() - start < timeoutMs)
        PumpFor(20);
    GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

void EndApplication(IKrdx *&app, std::unique_ptr<KrdxProcess> &process)
{
    if (app != nullptr) {
        VARIANT_BOOL done = VARIANT_FALSE;
        app->AppCloseStep(VARIANT_TRUE, &done);
        app->AppExit();
        app->Release();
        app = nullptr;
    }
    if (process)
        process->WaitForExit(10000);
    process.reset();
}

HRESULT RecordingSink::QueryInterface(REFIID iid, void **out)
{
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *out = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT RecordingSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *)
{
    std::wstring entry = std::to_wstring(id) + L":";
    // IDispatch passes arguments last first, so counting down restores the order of the call:
    // event 5 with 1 and "a" is recorded as "5:1,a".
    for (UINT i = params->cArgs; i > 0; --i) {
        VARIANT text;
        VariantInit(&text);
        if (SUCCEEDED(VariantChangeType(&text, &params->rgvarg[i - 1], 0, VT_BSTR)))
            entry += std::wstring(i == params->cArgs ? L"" : L",") + V_BSTR(&text);
        VariantClear(&text);
    }
    events.push_back(entry);
    return S_OK;
}

HRESULT RecordingSink::Advise(IUnknown *source, REFIID iid)
{
    IConnectionPointContainer *container = nullptr;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
    if (FAILED(hr))
        return hr;
    hr = container->FindConnectionPoint(iid, &m_point);
    container->Release();
    return SUCCEEDED(hr) ? m_point->Advise(static_cast<IDispatch *>(this), &m_cookie) : hr;
}

void RecordingSink::Unadvise()
{
    if (m_point == nullptr)
        return;
    m_point->Unadvise(m_cookie);
    m_point->Release();
    m_point = nullptr;
}

TempFolder::TempFolder()
{
    wchar_t temp[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetTempFileNameW(temp, L"kdx", 0, name);
    // GetTempFileNameW has created a file of this name to reserve it; a directory can take the
    // name only once the file is gone.
    DeleteFileW(name);
    CreateDirectoryW(name, nullptr);
    m_path = name;
}

TempFolder::~TempFolder()
{
    // The shell expects a list of paths closed by an empty one, so a second null must follow the
    // one c_str supplies.
    std::wstring from = m_path + std::wstring(1, L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

std::wstring TempFolder::Write(const std::wstring &name, const std::string &text) const
{
    const std::wstring path = File(name);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

std::string ReadFileBytes(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // A file that cannot be opened gives the same empty string as an empty file.
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}
