// KRDX.EXE: the Kadrix CAD application as the task add-in meets it.
//
//   KRDX.EXE /R | /B            start in regression mode (/R) or not (/B)
//   KRDX.EXE -Embedding         started by COM for Krdx.Application
//   KRDX.EXE /install [YEAR [MINOR]] [/view32]   register (default: the program's own version)
//   KRDX.EXE /uninstall YEAR [/view32]           remove a year's ProgID and installation keys
#include <windows.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <vector>

#include <InterfaceHold.h>

#include "BlockingDialog.h"
#include "KrdxApplication.h"
#include "KrdxCom.h"
#include "KrdxInstallation.h"
#include "RunningObjectEntry.h"

namespace {

const wchar_t kFrameClass[] = L"KrdxMainFrame";
// Ties the SetTimer call in RunApplication to the WM_TIMER branch in FrameProc; both must use the
// same id.
const UINT_PTR kRegisterTimer = 1;

struct CommandLine {
    bool install = false, uninstall = false, regression = false, embedding = false, view32 = false;
    // Positional: the first number is the year, the second the minor version, wherever the
    // switches stand between them.
    std::vector<int> numbers;
};

// Switches match without regard to case and in any order, and unknown ones are ignored. "/install
// 2024 /view32 1" gives install, view32 and numbers {2024, 1}.
CommandLine ParseCommandLine()
{
    CommandLine line;
    int count = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        const wchar_t *arg = args[i];
        if (_wcsicmp(arg, L"/install") == 0)
            line.install = true;
        else if (_wcsicmp(arg, L"/uninstall") == 0)
            line.uninstall = true;
        else if (_wcsicmp(arg, L"/view32") == 0)
            line.view32 = true;
        else if (_wcsicmp(arg, L"/R") == 0)
            line.regression = true;
        else if (_wcsicmp(arg, L"-Embedding") == 0 || _wcsicmp(arg, L"/Embedding") == 0)
            line.embedding = true;
        else if (iswdigit(arg[0]))
            line.numbers.push_back(_wtoi(arg));
    }
    LocalFree(args);
    return line;
}

std::wstring ProgramPath()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

// Returns 0 on success, 1 when the registration work fails and 2 when COM cannot start. If both
// /install and /uninstall are given, install wins.
int RunInstaller(const CommandLine &line)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    int major = 0, minor = 0, point = 0;
    krdx::ProgramVersion(ProgramPath(), &major, &minor, &point);
    krdx::InstallRequest request;
    // Without a year the program's major version decides: major 32 gives 32 + 1992 = 2024. A year
    // given alone still takes its minor from the program.
    request.year = line.numbers.size() > 0 ? line.numbers[0] : major + 1992;
    request.minor = line.numbers.size() > 1 ? line.numbers[1] : minor;
    request.view32 = line.view32;
    HRESULT hr = line.install ? krdx::Install(ProgramPath(), request) : krdx::Uninstall(request);
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}

// The class object for COM's start: every creation gets the one application object.
class ApplicationFactory : public IClassFactory {
public:
    // Keeps a borrowed pointer without AddRef, so the application must outlive the factory's
    // registration.
    explicit ApplicationFactory(IUnknown *application) : m_application(application) {}
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
        return *out != nullptr ? S_OK : E_NOINTERFACE;
    }
    // The factory lives on RunApplication's stack, so the count is constant and Release never
    // deletes.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(CreateInstance)(IUnknown *outer, REFIID iid, void **out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return outer != nullptr ? CLASS_E_NOAGGREGATION : m_application->QueryInterface(iid, out);
    }
    // Locks are not counted; the process lives as long as its message loop.
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    IUnknown *m_application;
};

struct Program {
    krdx::KrdxApplication *application = nullptr;
    krdx::RunningObjectEntry table;
};
// Points at a local of RunApplication and is null outside its run, hence the check in FrameProc.
Program *g_program = nullptr;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == kRegisterTimer && g_program != nullptr) {
            // Windows timers repeat until killed, so this makes the registration happen once.
            KillTimer(window, kRegisterTimer);
            g_program->table.Register(static_cast<IKrdx *>(g_program->application), GetCurrentProcessId());
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateFrame(HINSTANCE instance, int show, int year)
{
    WNDCLASSW frameClass = {};
    frameClass.lpfnWndProc = FrameProc;
    frameClass.hInstance = instance;
    // A window class takes a system colour as its index plus one.
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    frameClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    frameClass.lpszClassName = kFrameClass;
    RegisterClassW(&frameClass);
    // Not "Kadrix…": the driver's dialog watchdog answers windows with such titles.
    std::wstring title = L"KADRIX " + std::to_wstring(year);
    HWND window = CreateWindowExW(0, kFrameClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  800, 600, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);
    return window;
}

int RunApplication(HINSTANCE instance, int show, const CommandLine &line)
{
    if (FAILED(OleInitialize(nullptr)))
        return 2;
    krdx::KrdxVersion version;
    krdx::ProgramVersion(ProgramPath(), &version.major, &version.minor, &version.point);
    krdx::KrdxFaults faults = krdx::KrdxFaults::FromRegistry();
    if (faults.startDies) {
        OleUninitialize();
        return 3;
    }
    HWND frame = CreateFrame(instance, show, version.Year());
    // Comes before the application object, the class object and the timer exist, so no client can
    // reach the application yet.
    if (!faults.startDialog.empty())
        krdx::ShowBlockingDialog(faults.startDialog, faults.startDialogParent);

    // Under Wine what clients fetch and free again must stay registered.
    auto interfaceHold = std::make_unique<InterfaceHold>();
    interfaceHold->Hold(krdx::HandedOutInterfaces());
    Program program;
    program.application = new krdx::KrdxApplication(frame, line.regression, version, faults);
    // Revoke is called again after the message loop, and also when the timer never registered
    // anything, so it has to accept both cases.
    program.application->OnCloseStep([&program] { program.table.Revoke(); });
    g_program = &program;
    ApplicationFactory factory(static_cast<IKrdx *>(program.application));
    // Stays 0 unless COM started the program, and then the revoke at the end is skipped.
    DWORD factoryCookie = 0;
    if (line.embedding)
        CoRegisterClassObject(CLSID_KrdxApplication, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &factoryCookie);
    // A delay of 0 becomes 1 because registration always goes through the timer, and so waits
    // until messages are dispatched. With kNever no timer is set.
    if (faults.monikerDelay != krdx::KrdxFaults::kNever)
        SetTimer(frame, kRegisterTimer, faults.monikerDelay > 0 ? faults.monikerDelay : 1, nullptr);

    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; "> 0" ends the loop for both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // New clients are shut out first, while the factory on this stack is still alive.
    if (factoryCookie != 0)
        CoRevokeClassObject(factoryCookie);
    program.table.Revoke();
    // Cuts off remaining remote clients before this function gives up its own reference.
    CoDisconnectObject(static_cast<IKrdx *>(program.application), 0);
    g_program = nullptr;
    program.application->Release();
    // Released by hand because the destructor would run only after OleUninitialize.
    interfaceHold.reset();
    OleUninitialize();
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show)
{
    CommandLine line = ParseCommandLine();
    if (line.install || line.uninstall)
        return RunInstaller(line);
    return RunApplication(instance, show, line);
}
