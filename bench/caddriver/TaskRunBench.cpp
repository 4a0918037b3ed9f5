// A convert run of 100 and of 1,000 demo parts to PDF against the stand-in application: the
// time per file, split into the application's own time (its macro runs, as the applications of
// the run record them, and its starts, one of which is timed apart), the fixed waits of the
// driver (for an application to register, for it to end), and what is left: the add-in's own cost
// per file (fetch, build, recording, add and check-in). Beside it the CPU time of the run's thread.
// Needs a prefix where "KRDX.EXE /install" and fileprinters.exe have run; says so and ends when
// not, and ends at the first failed run instead of measuring failures.
// Each vault is made in the Temp folder and removed again once measured.
// Run: ./run wine "$PWD/build/bin/caddriver_bench.exe"
#include <CHarnock.h>
#include <KXManager.h>
#include <BenchVault.h>
#include <comdef.h>
#include <ZemVaultApi.h>
#include <chrono>
#include <cstdio>
#include <set>
#include <vector>
#include <string>
#include <winspool.h>

namespace
{
typedef std::chrono::steady_clock Clock;
constexpr double kTargetMs = 10.0;
constexpr char kPart[] = "KRDX document 1\ntype part\nconfiguration \"Default\"\n";

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The run's own waits (for the application to register, for it to end), timed, and the
// applications seen while waiting; the watchdog's polls beside the run are not counted.
class TimingSleeper : public Sleeper
{
public:
    double waitedMs = 0;
    const KXManager *manager = nullptr;
    std::set<DWORD> applications;
    void mvSleep(DWORD milliseconds) override
    {
        auto start = Clock::now();
        Sleeper::mvSleep(milliseconds);
        mvCount(start);
    }
    bool mbWaitForEvent(HANDLE event, DWORD milliseconds) override
    {
        auto start = Clock::now();
        bool signalled = Sleeper::mbWaitForEvent(event, milliseconds);
        mvCount(start);
        return signalled;
    }

private:
    void mvCount(Clock::time_point start)
    {
        if (GetCurrentThreadId() != m_runThread)
            return;
        waitedMs += msSince(start);
        if (manager && manager->mlProcessId())
            applications.insert(manager->mlProcessId());
    }

    DWORD m_runThread = GetCurrentThreadId();
};

double threadCpuMs()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME &time) {
        return static_cast<double>(static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

struct RunTimes
{
    double wall = 0, waited = 0, cpu = 0;
    size_t starts = 0;
    bool ok = false;
};

// What the run needs of the prefix, or the reason it cannot run.
const wchar_t *missingFromPrefix()
{
    CLSID application = {};
    if (FAILED(CLSIDFromProgID(L"Krdx.Application", &application)))
        return L"the CAD application stand-in is not registered in this prefix: run \"KRDX.EXE /install\" first";
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    if (needed == 0)
        return L"this prefix has no printer for the PDF output: run fileprinters.exe first";
    return nullptr;
}

std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

std::wstring convertTemplate()
{
    HMODULE module = LoadLibraryExW((programFolder() + L"Harnock.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module ? FindResourceW(module, MAKEINTRESOURCEW(209), L"Script") : nullptr;
    std::string bytes;
    if (found)
        bytes.assign(static_cast<const char *>(LockResource(LoadResource(module, found))), SizeofResource(module, found));
    if (module)
        FreeLibrary(module);
    return std::wstring(bytes.begin(), bytes.end()) + L"\n";
}

// The maker's libraries are found in the client folder beside the programs.
void recordClientFolder()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kadrix\\Applications\\Malvetta Enterprise", 0, nullptr, 0,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    wchar_t full[MAX_PATH];
    GetFullPathNameW((programFolder() + L"..\\client\\").c_str(), MAX_PATH, full, nullptr);
    RegSetValueExW(key, L"Location", 0, REG_SZ, reinterpret_cast<const BYTE *>(full),
                   static_cast<DWORD>((wcslen(full) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

struct Vault
{
    std::wstring root;
    std::wstring name;
    ATL::CComPtr<IZemVaultEx> vault;
    std::vector<ATL::CComPtr<IZemFile>> parts;
};

bool makeVault(int count, Vault &made)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    made.name = L"CadBench_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(count);
    made.root = std::wstring(temp) + made.name;
    if (FAILED(ZemCreateVault(made.root.c_str(), made.name.c_str())) ||
        FAILED(made.vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(made.vault->LoginAuto(ATL::CComBSTR(made.name.c_str()), 0)))
        return false;
    ATL::CComPtr<IZemFolder> root, parts;
    made.vault->QueryRootFolder(&root);
    if (FAILED(root->CreateSubFolder(0, ATL::CComBSTR(L"Parts"), 0, &parts)))
        return false;
    CreateDirectoryW((made.root + L"\\Parts").c_str(), nullptr);
    for (int i = 0; i < count; ++i)
    {
        std::wstring path = made.root + L"\\Parts\\p" + std::to_wstring(i) + L".kdxprt";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, kPart, sizeof(kPart) - 1, &written, nullptr);
        CloseHandle(file);
        ATL::CComPtr<IZemFile> added;
        if (FAILED(parts->AddLocalFile(0, ATL::CComBSTR(path.c_str()), nullptr, 0, &added)) ||
            FAILED(added->CheckInFile(0, ATL::CComBSTR(L"bench"), 0, 0)))
            return false;
        made.parts.push_back(added);
    }
    return true;
}

// Hook 43 on every part; the milliseconds it took, waited and worked.
RunTimes runTask(Vault &vault, ATL::CComObject<CHarnock> *addIn, const std::wstring &script)
{
    ATL::CComPtr<IZemTaskSetup> setup;
    vault.vault->OpenTaskSetup(ATL::CComBSTR(L"Bench PDF"), VARIANT_TRUE, &setup);
    const std::pair<const wchar_t *, ATL::CComVariant> values[] = {
        {L"__type", 1L}, {L"__script", script.c_str()}, {L"__kx_version", 0L}, {L"FileFormat", 5L},
        {L"OutputPath", L"<VaultPath>\\Out\\<Filename>"}, {L"OutputConfs", 4L}, {L"ReplaceOutput", false}};
    for (const auto &value : values)
        setup->WriteSetupValue(ATL::CComBSTR(value.first), value.second);
    ATL::CComPtr<IZemTaskInstance> instance;
    vault.vault->LaunchTask(ATL::CComBSTR(L"Bench PDF"), &instance);

    IRecordInfo *info = nullptr;
    GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 0, __uuidof(ZemCmdEntry), &info);
    SAFEARRAY *items = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(vault.parts.size()), info);
    info->Release();
    ZemCmdEntry *entries = nullptr;
    SafeArrayAccessData(items, reinterpret_cast<void **>(&entries));
    for (size_t i = 0; i < vault.parts.size(); ++i)
    {
        ATL::CComBSTR path;
        vault.parts[i]->FileId(&entries[i].mlObjectID);
        vault.parts[i]->FileFolderId(&entries[i].mlFolderID);
        vault.parts[i]->LocalPathInFolder(entries[i].mlFolderID, &path);
        entries[i].mbsPath = path.Detach();
        entries[i].mlKind = 1;
    }
    SafeArrayUnaccessData(items);
    ATL::CComPtr<IDispatch> dispatch;
    vault.vault->QueryInterface(&dispatch);
    ZemCmd command{};
    command.mlCmdKind = VaultCmd_TaskRun;
    command.mpoVault = dispatch;
    command.mpoExtra = instance;
    TimingSleeper sleeper;
    sleeper.manager = &addIn->moKXManager();
    addIn->mvSetSleeper(sleeper);
    RunTimes times;
    double cpu = threadCpuMs();
    auto start = Clock::now();
    HRESULT hr = addIn->HandleVaultCommand(&command, &items);
    times.wall = msSince(start);
    times.cpu = threadCpuMs() - cpu;
    times.waited = sleeper.waitedMs;
    // Every application of the run is seen at least once: its stop waits for its end.
    times.starts = sleeper.applications.size();
    addIn->mvSetSleeper(goSystemSleeper());
    SafeArrayDestroy(items);
    long status = 0;
    instance->ReadInstanceStatus(&status);
    times.ok = hr == S_OK && status == 7;
    if (!times.ok)
        wprintf(L"The run of %u parts ended with 0x%08lX, status %ld: nothing to measure.\n",
                static_cast<unsigned>(vault.parts.size()), static_cast<unsigned long>(hr), status);
    return times;
}

// One start of the application without the driver's waits, measured apart from the run.
bool startTime(double &milliseconds)
{
    TimingSleeper sleeper;
    KXManager manager(sleeper);
    auto started = Clock::now();
    HRESULT hr = manager.mlStart();
    milliseconds = msSince(started) - sleeper.waitedMs;
    manager.mlStop(true, S_OK);
    if (FAILED(hr))
        wprintf(L"The application does not start (0x%08lX): nothing to measure.\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

// The application's own macro times of a run, as each application of it recorded them.
std::vector<double> recordedMacroTimes(const std::wstring &path)
{
    std::vector<double> times;
    FILE *file = _wfopen(path.c_str(), L"r");
    if (!file)
        return times;
    double milliseconds = 0;
    while (fscanf(file, "%lf", &milliseconds) == 1)
        times.push_back(milliseconds);
    fclose(file);
    return times;
}
} // namespace

int wmain()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (const wchar_t *missing = missingFromPrefix())
    {
        wprintf(L"caddriver_bench cannot run: %ls.\n", missing);
        return 1;
    }
    recordClientFolder();
    HMODULE vaultDll = LoadLibraryW(L"ZemVault.dll");
    auto registerServer = vaultDll ? reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(vaultDll, "DllRegisterServer")) : nullptr;
    if (!registerServer || FAILED(registerServer()))
    {
        wprintf(L"ZemVault.dll cannot be registered\n");
        return 1;
    }
    std::wstring script = convertTemplate();
    // Every application the runs start records its macro times here.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring timesPath = std::wstring(temp) + L"CadBench_" + std::to_wstring(GetCurrentProcessId()) + L".times";
    SetEnvironmentVariableW(L"KRDX_MACRO_TIMES", timesPath.c_str());
    double perFile[2] = {};
    const int counts[] = {100, 1000};
    for (int n = 0; n < 2; ++n)
    {
        Vault vault;
        bool made = makeVault(counts[n], vault);
        RunTimes run;
        DeleteFileW(timesPath.c_str());
        if (made)
        {
            ATL::CComObject<CHarnock> *addIn = nullptr;
            ATL::CComObject<CHarnock>::CreateInstance(&addIn);
            ATL::CComPtr<IUnknown> holder(addIn->GetUnknown());
            run = runTask(vault, addIn, script);
        }
        std::vector<double> macros = recordedMacroTimes(timesPath);
        DeleteFileW(timesPath.c_str());
        vault.parts.clear();
        vault.vault.Release();
        gvRemoveBenchVault(vault.root, vault.name);
        if (!made)
        {
            wprintf(L"the vault of %d parts cannot be made\n", counts[n]);
            return 1;
        }
        double start = 0;
        if (!run.ok || !startTime(start))
            return 1;
        if (macros.size() != static_cast<size_t>(counts[n]))
        {
            wprintf(L"The applications recorded %zu macro runs for %d parts: nothing to measure.\n", macros.size(),
                    counts[n]);
            return 1;
        }
        double macroMs = 0;
        for (double ms : macros)
            macroMs += ms;
        perFile[n] = run.wall / counts[n];
        double perMacro = macroMs / counts[n];
        double waits = run.waited / counts[n];
        double starts = run.starts * start / counts[n];
        double own = perFile[n] - perMacro - starts - waits;
        wprintf(L"%5d parts: %8.2f ms per file = the application's macro %6.2f ms + its %zu starts %6.2f ms"
                L" + the driver's fixed waits %6.2f ms + the add-in's own %6.2f ms (target under %.0f ms: %ls)\n",
                counts[n], perFile[n], perMacro, run.starts, starts, waits, own, kTargetMs,
                own < kTargetMs ? L"met" : L"not met");
        wprintf(L"             the run's thread's CPU %6.2f ms per file; one start of the application, timed apart,"
                L" %6.0f ms besides the driver's waits\n",
                run.cpu / counts[n], start);
        fflush(stdout);
    }
    wprintf(L"Growth from 100 to 1,000 files: %.2fx the time per file (linear: about 1x)\n", perFile[1] / perFile[0]);
    CoUninitialize();
    return 0;
}
