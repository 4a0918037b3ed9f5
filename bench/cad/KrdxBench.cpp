// Speed of the stand-in CAD application (not a test): start-to-attach time and the cost of one
// macro run of a 1,000-line macro (lowering in process; lowering, parse and run in the
// application), each next to the time of an empty process start on this machine.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Krdx.h"
#include "VbaLowering.h"

namespace {

// Median takes index 5 / 2 = 2, the third of the sorted times, so a single slow round does not
// move the result.
const int kRounds = 5;

// Milliseconds from the performance counter, meaningful only as a difference: at 10,000,000 ticks
// a second, 25,000 ticks are 2.5 ms. The frequency does not change while the system runs, so it is
// asked for once.
double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The folder comes without its closing backslash, so the caller adds one.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// The command line is taken by value because CreateProcessW needs a buffer it may write to. The
// caller owns both handles in the result and gives them back through Close.
PROCESS_INFORMATION Start(std::wstring commandLine)
{
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    return process;
}

void Close(PROCESS_INFORMATION &process)
{
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Sorts its own copy, so the caller's times keep their order. The list must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// This program started with --empty ends at once: the cost of a process start and end.
double EmptyStart()
{
    std::vector<double> times;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (int i = 0; i < kRounds; ++i) {
        double start = Now();
        PROCESS_INFORMATION process = Start(L"\"" + std::wstring(self) + L"\" --empty");
        WaitForSingleObject(process.hProcess, INFINITE);
        // The time is taken before the handles are closed, so it covers the start and the end of
        // the process only.
        times.push_back(Now() - start);
        Close(process);
    }
    return Median(times);
}

// Polls the running object table for the name that carries the process id, such as
// "Kadrix_PID_1234", so it finds the instance just started and not another one. After 4,000 tries,
// at least 8 seconds of sleeping, it gives up and returns null. The caller releases the interface.
IKrdx *Attach(DWORD processId)
{
    wchar_t name[64];
    _snwprintf(name, 64, L"Kadrix_PID_%lu", processId);
    IRunningObjectTable *table = nullptr;
    IMoniker *moniker = nullptr;
    GetRunningObjectTable(0, &table);
    CreateItemMoniker(L"", name, &moniker);
    IKrdx *app = nullptr;
    for (int i = 0; i < 4000 && app == nullptr; ++i) {
        IUnknown *object = nullptr;
        if (table->GetObject(moniker, &object) == S_OK) {
            object->QueryInterface(IID_IKrdx, reinterpret_cast<void **>(&app));
            object->Release();
        } else {
            // This thread is a single-threaded apartment, so it has to keep handling its messages
            // while it waits.
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            // The attach time is only as fine as this pause, which can last longer than 2 ms.
            Sleep(2);
        }
    }
    moniker->Release();
    table->Release();
    return app;
}

std::string Macro1000()
{
    std::string text = "Option Explicit\r\nDim kxApp As Object\r\n"
                       "Function Label(ByVal i As Long) As String\r\n  Label = \"Item \" & i\r\nEnd Function\r\n"
                       "Sub main()\r\n  Dim i As Long, n As Long, s As String\r\n  Set kxApp = Application.Krdx\r\n";
    // The 985 lines run through five statement forms, 197 of each: a function call, a pattern
    // test, a loop, a replacement and a length test. The text "Item 0" built by the first form
    // matches the pattern in the second, so the addition is carried out too.
    for (int line = 0; line < 985; ++line) {
        switch (line % 5) {
        case 0: text += "  s = Label(" + std::to_string(line) + ") & ChrW(233)\r\n"; break;
        case 1: text += "  If s Like \"Item*\" Then n = n + 1\r\n"; break;
        case 2: text += "  For i = 1 To 3: n = n + i: Next i\r\n"; break;
        case 3: text += "  s = Replace(s, \"Item\", \"Entry\") ' As Long in a comment\r\n"; break;
        default: text += "  If Len(s) > 1000 Then s = \"\"\r\n"; break;
        }
    }
    return text + "End Sub\r\n";
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // Tested before COM is initialized, so the child measures little more than a bare process
    // start.
    if (argc > 1 && wcscmp(argv[1], L"--empty") == 0)
        return 0;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const double empty = EmptyStart();

    std::vector<double> attach, runs;
    const std::string macro = Macro1000();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring macroPath = std::wstring(temp) + L"KrdxBench1000.kxb";
    HANDLE file = CreateFileW(macroPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, macro.data(), static_cast<DWORD>(macro.size()), &written, nullptr);
    CloseHandle(file);

    // Each round starts a new application and ends it again, so no macro run profits from an
    // earlier one in the same process.
    for (int i = 0; i < kRounds; ++i) {
        double start = Now();
        PROCESS_INFORMATION process = Start(L"\"" + ProgramFolder() + L"\\KRDX.EXE\" /B");
        IKrdx *app = Attach(process.dwProcessId);
        attach.push_back(Now() - start);
        if (app == nullptr) {
            fwprintf(stderr, L"The application did not register.\n");
            // Without the interface there is no AppExit to call, so the process is ended from
            // outside.
            TerminateProcess(process.hProcess, 255);
            return 1;
        }
        long error = 0;
        VARIANT_BOOL success = VARIANT_FALSE;
        BSTR path = SysAllocString(macroPath.c_str()), module = SysAllocString(L"KXMacro1"),
             procedure = SysAllocString(L"main");
        start = Now();
        app->AppRunMacroEx(path, module, procedure, 0, &error, &success);
        runs.push_back(Now() - start);
        // The flag starts as false, so a call that fails without setting it is reported as well.
        // The time of a failed run still counts in the median.
        if (success != VARIANT_TRUE)
            fwprintf(stderr, L"The macro failed with code %ld.\n", error);
        SysFreeString(path);
        SysFreeString(module);
        SysFreeString(procedure);
        app->AppExit();
        app->Release();
        // The wait is limited to 10 seconds, so an application that does not end cannot hold up
        // the benchmark for good.
        WaitForSingleObject(process.hProcess, 10000);
        Close(process);
    }
    DeleteFileW(macroPath.c_str());

    std::vector<double> lowering;
    // The macro is plain ASCII, so widening it character by character gives the same text.
    const std::wstring wide(macro.begin(), macro.end());
    for (int i = 0; i < kRounds; ++i) {
        double start = Now();
        // Called in this process on text already in memory, so the figure leaves out the file, the
        // call between processes, the parsing and the run.
        krdx::LowerVba(wide);
        lowering.push_back(Now() - start);
    }

    wprintf(L"Medians of %d rounds (ms):\n", kRounds);
    wprintf(L"  empty process start and end          %8.2f\n", empty);
    // The ratio sets the time against this machine's own speed: 300 ms beside an empty start of 20
    // ms prints as 15.0.
    wprintf(L"  KRDX.EXE start to attach              %8.2f  (%.1f x an empty start)\n", Median(attach),
            Median(attach) / empty);
    wprintf(L"  1,000-line macro: lowering only       %8.2f\n", Median(lowering));
    wprintf(L"  1,000-line macro: lower, parse, run   %8.2f  (%.1f x an empty start)\n", Median(runs),
            Median(runs) / empty);
    CoUninitialize();
    return 0;
}
