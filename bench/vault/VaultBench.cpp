// The stand-in vault's cost of one call on one file, of listing 1,000 files and of a dictionary
// lock and unlock (a test-and-set and a removal), in vaults of 1,000 and 10,000 files, of one
// call on one file while 4 other processes write, and of the removal of a file of 300 MB and of
// 1 KB (its local copy and one version; the vault is locked meanwhile), of a get of one file to its
// own local copy and to a file outside the vault, in both vaults and of a file of 300 MB. Targets: the call costs the
// same in both, the listing stays under 0.5 s, a lock plus unlock under 2 ms, a call while 4
// processes write under 20 ms; the removal has none. And a check-out and check-in of one file
// while another file's give-back waits (its torn copy held by another program) beside the same
// once it is given back: the wait's retry has no target, only its cost beside the other.
// Run: ./run wine build/bin/vault_bench.exe
// (vault_bench.exe writer VAULT FILE_PATH STOP_EVENT is one of the writers: it renames a file to and
// fro, each a write of the whole state, until the event is set.)
#include <windows.h>
#include <atlbase.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>
#include "VaultState.h"
#include "ZemVault.h"
#include "ZemVaultApi.h"
#include <BenchVault.h>

namespace
{
typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string readFile(const std::wstring &path)
{
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[65536];
    DWORD n = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n)
        text.append(buffer, n);
    CloseHandle(file);
    return text;
}

void writeFile(const std::wstring &path, const std::string &text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(file);
}

// A vault of `count` files, 1,000 to a folder "F<n>", written as its state file at once.
bool makeVault(const std::wstring &root, const std::wstring &name, int count)
{
    if (FAILED(ZemCreateVault(root.c_str(), name.c_str())))
        return false;
    std::wstring statePath = root + L"\\.zemvault\\state.zem";
    VaultState state;
    std::wstring error;
    if (FAILED(VaultState::FromText(readFile(statePath), state, error)))
        return false;
    long rootId = state.RootFolderId(), folder = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 1000 == 0) {
            folder = state.NewId();
            state.folders[folder] = VaultFolder{folder, rootId, L"F" + std::to_wstring(i / 1000)};
        }
        VaultFile file;
        file.id = state.NewId();
        file.folderId = folder;
        file.name = L"part" + std::to_wstring(i) + L".kdxprt";
        VaultVersion version;
        version.version = 1;
        file.versions.push_back(version);
        state.files[file.id] = file;
    }
    writeFile(statePath, state.ToText());
    return true;
}

// Seconds a get of a file takes, on average of `gets`, to its own local copy and to a path outside
// the vault, the two taken in turn so that both meet the same load; negative when one fails.
void timeGets(IZemFile *file, const std::wstring &outside, int gets, double &own, double &away)
{
    own = away = 0;
    bool failed = !file;
    for (int i = 0; !failed && i < 2 * gets; ++i) {
        auto start = Clock::now();
        failed = FAILED(file->FetchLocalCopy(0, CComVariant(), i % 2 ? CComVariant(outside.c_str()) : CComVariant(), 0, nullptr));
        (i % 2 ? away : own) += secondsSince(start) / gets;
    }
    if (failed)
        own = away = -1;
    DeleteFileW(outside.c_str());
}

// Writes a file of `bytes` bytes; false when it cannot be written.
bool writeBytes(const std::wstring &path, long long bytes)
{
    std::string chunk(1 << 20, 'x');
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    long long left = bytes;
    for (; file != INVALID_HANDLE_VALUE && left > 0; left -= n)
        if (!WriteFile(file, chunk.data(), static_cast<DWORD>(std::min<long long>(left, chunk.size())), &n, nullptr))
            break;
    CloseHandle(file);
    return file != INVALID_HANDLE_VALUE && left <= 0;
}

struct Result
{
    double call = 0, listing = 0, lock = 0;
    double get = 0, getOutside = 0;  // a get to the file's own local copy, and to a path outside the vault
    long rows = 0;
    double busyCall = 0, busySlowest = 0;  // while the writers write
    long busyWrites = 0;
};

constexpr int Writers = 4;

// One writer: logs in and renames one file to and fro until told to stop. Exit code: its writes.
int runWriter(const wchar_t *vaultName, const wchar_t *path, const wchar_t *stopName)
{
    HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, stopName);
    int writes = 0;
    {
        CComPtr<IZemVaultEx> vault;
        CComPtr<IZemFile> file;
        if (!stop || FAILED(vault.CoCreateInstance(CLSID_ZemVault)) || FAILED(vault->LoginAuto(CComBSTR(vaultName), 0))
            || vault->LookUpFileByPath(CComBSTR(path), nullptr, &file) != S_OK)
            return -1;
        std::wstring base = path;
        base = base.substr(base.find_last_of(L'\\') + 1);
        const std::wstring names[] = {L"a_" + base, base};
        while (file && WaitForSingleObject(stop, 0) == WAIT_TIMEOUT)
            if (SUCCEEDED(file->RenameFile(0, CComBSTR(names[writes % 2].c_str()), 0)))
                ++writes;
    }
    CloseHandle(stop);
    return writes;
}

// Calls on one file while the writers write: their mean and the slowest, in seconds.
void measureBusy(const std::wstring &root, const std::wstring &name, const std::function<void()> &call, Result &result)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring stopName = L"VaultBenchStop_" + std::to_wstring(GetCurrentProcessId());
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, stopName.c_str());
    std::vector<PROCESS_INFORMATION> writers;
    for (int i = 0; i < Writers; ++i) {
        std::wstring command = L"\"" + std::wstring(self) + L"\" writer \"" + name + L"\" \"" + root + L"\\F1\\part"
            + std::to_wstring(1000 + i) + L".kdxprt\" " + stopName;
        STARTUPINFOW startup = {sizeof startup};
        PROCESS_INFORMATION process = {};
        if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            writers.push_back(process);
    }
    // The writers log in first (a read of the whole state each) and then write.
    Sleep(2000);
    const int calls = 40;
    double total = 0;
    for (int i = 0; i < calls; ++i) {
        auto start = Clock::now();
        call();
        double seconds = secondsSince(start);
        total += seconds;
        result.busySlowest = std::max(result.busySlowest, seconds);
    }
    result.busyCall = total / calls;
    SetEvent(stop);
    for (PROCESS_INFORMATION &process : writers) {
        WaitForSingleObject(process.hProcess, 60000);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.busyWrites += static_cast<long>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(stop);
    if (writers.size() != Writers)
        printf("only %d of %d writers started\n", static_cast<int>(writers.size()), Writers);
}

Result measure(int count)
{
    Result result;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring name = L"VaultBench_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(count);
    std::wstring root = std::wstring(temp) + name;
    if (!makeVault(root, name, count)) {
        printf("could not make a vault of %d files\n", count);
        return result;
    }
    {
        CComPtr<IZemVaultEx> vault;
        if (FAILED(vault.CoCreateInstance(CLSID_ZemVault)) || FAILED(vault->LoginAuto(CComBSTR(name.c_str()), 0))) {
            printf("could not log in to the vault of %d files\n", count);
            gvRemoveBenchVault(root, name);
            return result;
        }
        // One call on one file: the lookup of its path and its id, repeated.
        CComBSTR path((root + L"\\F0\\part7.kdxprt").c_str());
        const int calls = 2000;
        auto call = [&] {
            CComPtr<IZemFolder> folder;
            CComPtr<IZemFile> file;
            long id = 0;
            vault->LookUpFileByPath(path, &folder, &file);
            if (file)
                file->FileId(&id);
        };
        for (int i = 0; i < 100; ++i)
            call();
        Clock::time_point start = Clock::now();
        for (int i = 0; i < calls; ++i)
            call();
        result.call = secondsSince(start) / calls;
        if (count >= 10000)
            measureBusy(root, name, call, result);

        // A get of one file, to its own local copy and to a file outside the vault folder: its
        // version is archived first, so that each get writes.
        CComPtr<IZemFile> got;
        long gotId = 0;
        vault->LookUpFileByPath(path, nullptr, &got);
        if (got && SUCCEEDED(got->FileId(&gotId)))
            writeFile(root + L"\\.zemvault\\archive\\" + std::to_wstring(gotId) + L"_1", std::string(4096, 'p'));
        const std::wstring outside = root + L"_got.kdxprt";
        const int gets = 100;
        timeGets(got, outside, gets, result.get, result.getOutside);

        // The busy lock of a client: set and removed, as often as a fold of the journal comes round.
        CComPtr<IZemDictionary> dictionary;
        if (SUCCEEDED(vault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary))) {
            const int locks = 2000;
            start = Clock::now();
            for (int i = 0; i < locks; ++i) {
                VARIANT_BOOL set = VARIANT_FALSE;
                dictionary->TestAndSetText(1, CComBSTR(L"Busy"), &set);
                dictionary->RemoveKey(1);
            }
            result.lock = secondsSince(start) / locks;
        }

        start = Clock::now();
        CComPtr<IUnknown> utility;
        vault->OpenUtility(ZemUtil_BatchListing, &utility);
        CComQIPtr<IZemBatchListing> listing(utility);
        for (int i = 0; listing && i < 1000; ++i)
            listing->AddFileToList(CComVariant((root + L"\\F0\\part" + std::to_wstring(i) + L".kdxprt").c_str()), 0, 0, 0);
        SAFEARRAY *columns = nullptr, *rows = nullptr;
        if (listing && SUCCEEDED(listing->CreateList(CComBSTR(L""), &columns)) && SUCCEEDED(listing->GetListRows(&rows))) {
            LONG upper = -1;
            SafeArrayGetUBound(rows, 1, &upper);
            result.rows = upper + 1;
        }
        result.listing = secondsSince(start);
        SafeArrayDestroy(columns);
        SafeArrayDestroy(rows);
    }
    gvRemoveBenchVault(root, name);
    return result;
}
// Seconds that the removal of a file of `bytes` takes, its local copy and one version, in a vault of
// its own; negative when the vault or the file cannot be made.
double measureRemoval(long long bytes)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring name = L"VaultBenchRemoval_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(bytes);
    std::wstring root = std::wstring(temp) + name, local = root + L"\\removed.bin";
    if (FAILED(ZemCreateVault(root.c_str(), name.c_str())))
        return -1;
    double seconds = -1;
    if (writeBytes(local, bytes)) {
        CComPtr<IZemVaultEx> vault;
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> added;
        long id = 0;
        if (SUCCEEDED(vault.CoCreateInstance(CLSID_ZemVault)) && SUCCEEDED(vault->LoginAuto(CComBSTR(name.c_str()), 0))
            && SUCCEEDED(vault->QueryRootFolder(&folder))
            && SUCCEEDED(folder->AddLocalFile(0, CComBSTR(local.c_str()), nullptr, 0, &added)) && SUCCEEDED(added->FileId(&id))) {
            auto start = Clock::now();
            if (SUCCEEDED(folder->RemoveFileFromFolder(0, id, 1)))
                seconds = secondsSince(start);
        }
    }
    gvRemoveBenchVault(root, name);
    return seconds;
}

// Seconds a get of a checked-in file of `bytes` takes, in a vault of its own, to its own local copy
// (the former copy kept beside it first) and to a path outside the vault; negative when it fails.
void measureLargeGet(long long bytes, double &own, double &away)
{
    own = away = -1;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring name = L"VaultBenchGet_" + std::to_wstring(GetCurrentProcessId());
    std::wstring root = std::wstring(temp) + name, local = root + L"\\got.bin";
    if (FAILED(ZemCreateVault(root.c_str(), name.c_str())))
        return;
    if (writeBytes(local, bytes)) {
        CComPtr<IZemVaultEx> vault;
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> added;
        if (SUCCEEDED(vault.CoCreateInstance(CLSID_ZemVault)) && SUCCEEDED(vault->LoginAuto(CComBSTR(name.c_str()), 0))
            && SUCCEEDED(vault->QueryRootFolder(&folder))
            && SUCCEEDED(folder->AddLocalFile(0, CComBSTR(local.c_str()), nullptr, 0, &added))
            && SUCCEEDED(added->CheckInFile(0, CComBSTR(L"large"), 0, 0)))
            timeGets(added, root + L"_got.bin", 3, own, away);
    }
    gvRemoveBenchVault(root, name);
}
// The bytes of a version of a file: each version its own.
std::string versionBytes(size_t size, char first, int period)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(first + i % period);
    return bytes;
}

// Seconds a check-out and a check-in of one file take, on average over `rounds`, in a vault of its
// own where another file's give-back waits: a get of that file's first version (8 MB) over its
// copy of the second was killed halfway, and an editor holds the torn copy, so that every write
// tries the give-back again and cannot do it. given: the same once the editor lets go and the
// give-back is done. Both negative when the vault cannot be set up so.
void measureWaitingGiveBack(int rounds, double &waiting, double &given)
{
    waiting = given = -1;
    using Seam = void(WINAPI *)(long);
    auto killNextWriteAt = reinterpret_cast<Seam>(GetProcAddress(GetModuleHandleW(L"ZemVault.dll"), "ZemVaultKillNextWriteAt"));
    constexpr long HalfwayThroughGetting = -3;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring name = L"VaultBenchWaiting_" + std::to_wstring(GetCurrentProcessId());
    std::wstring root = std::wstring(temp) + name, big = root + L"\\big.bin", other = root + L"\\other.txt";
    if (!killNextWriteAt || FAILED(ZemCreateVault(root.c_str(), name.c_str())))
        return;
    writeFile(big, versionBytes(8 << 20, 'a', 23));
    writeFile(other, "another file");
    {
        CComPtr<IZemVaultEx> vault;
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> file, another;
        bool ready = SUCCEEDED(vault.CoCreateInstance(CLSID_ZemVault)) && SUCCEEDED(vault->LoginAuto(CComBSTR(name.c_str()), 0))
            && SUCCEEDED(vault->QueryRootFolder(&folder)) && SUCCEEDED(folder->AddLocalFile(0, CComBSTR(big.c_str()), nullptr, 0, &file))
            && SUCCEEDED(file->CheckInFile(0, CComBSTR(L"first"), 0, 0)) && SUCCEEDED(file->CheckOutFile(0, 0, 0));
        if (ready)
            writeFile(big, versionBytes(8 << 20, 'A', 19));
        ready = ready && SUCCEEDED(file->CheckInFile(0, CComBSTR(L"second"), 0, 0))
            && SUCCEEDED(folder->AddLocalFile(0, CComBSTR(other.c_str()), nullptr, 0, &another))
            && SUCCEEDED(another->CheckInFile(0, CComBSTR(L"first"), 0, 0));
        if (ready) {
            killNextWriteAt(HalfwayThroughGetting);
            ready = file->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr) == E_UNEXPECTED;
            killNextWriteAt(LONG_MIN);
        }
        auto pairs = [&] {
            auto start = Clock::now();
            for (int i = 0; i < rounds; ++i)
                if (FAILED(another->CheckOutFile(0, 0, 0)) || FAILED(another->CheckInFile(0, CComBSTR(L"again"), 0, 0)))
                    return -1.0;
            return secondsSince(start) / rounds;
        };
        HANDLE editor = ready ? CreateFileW(big.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                              : INVALID_HANDLE_VALUE;
        if (editor != INVALID_HANDLE_VALUE) {
            long isLatest = -1, local = -1;
            // The first write settles the killed get and leaves its give-back waiting.
            pairs();
            if (SUCCEEDED(file->QueryLocalCopy(CComVariant(), &isLatest, &local)) && local == 0)
                waiting = pairs();
            CloseHandle(editor);
            // The next write gives it back; a check-out, refused while it waits, then hands the copy out.
            pairs();
            given = waiting > 0 && SUCCEEDED(file->CheckOutFile(0, 0, 0)) ? pairs() : -1;
        }
    }
    gvRemoveBenchVault(root, name);
}
} // namespace

int wmain(int argc, wchar_t **argv)
{
    CoInitialize(nullptr);
    if (argc == 5 && std::wstring(argv[1]) == L"writer") {
        int writes = runWriter(argv[2], argv[3], argv[4]);
        CoUninitialize();
        return writes;
    }
    HMODULE module = LoadLibraryW(L"ZemVault.dll");
    auto registerServer = module ? reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
    if (!registerServer || FAILED(registerServer())) {
        printf("ZemVault.dll cannot be registered\n");
        return 1;
    }
    Result small = measure(1000), large = measure(10000);
    const double largeRemoval = measureRemoval(300ll << 20), smallRemoval = measureRemoval(1 << 10);
    double largeGet = -1, largeGetOutside = -1;
    measureLargeGet(300ll << 20, largeGet, largeGetOutside);
    double waitingWrite = -1, givenWrite = -1;
    measureWaitingGiveBack(20, waitingWrite, givenWrite);
    for (const auto &[files, r] : {std::make_pair(" 1,000", small), std::make_pair("10,000", large)})
        printf("vault of %s files: one call %8.1f us, listing 1,000 files %.3f s (%ld rows), lock plus unlock %.3f ms, "
               "a get %.2f ms (outside the vault %.2f ms)\n",
               files, r.call * 1e6, r.listing, r.rows, r.lock * 1e3, r.get * 1e3, r.getOutside * 1e3);
    bool flat = large.call < small.call * 1.5;
    bool fast = small.listing < 0.5 && large.listing < 0.5;
    bool locks = large.lock > 0 && large.lock < 0.002;
    bool busy = large.busyCall > 0 && large.busyCall < 0.020;
    printf("vault of 10,000 files while %d processes write: one call %.1f ms on average, the slowest %.1f ms (%ld writes)\n",
           Writers, large.busyCall * 1e3, large.busySlowest * 1e3, large.busyWrites);
    printf("removal of a file, its local copy and one version: of 300 MB %.2f s, of 1 KB %.3f s\n", largeRemoval,
           smallRemoval);
    printf("a get of a file of 300 MB: to its own local copy %.2f s, outside the vault %.2f s\n", largeGet, largeGetOutside);
    printf("a get's own copy beyond one outside: %.2f ms in a vault of 1,000 files, %.2f ms in one of 10,000\n",
           (small.get - small.getOutside) * 1e3, (large.get - large.getOutside) * 1e3);
    printf("a check-out and check-in of one file while another file's give-back waits: %.1f ms, once it is given back %.1f ms\n",
           waitingWrite * 1e3, givenWrite * 1e3);
    printf("target: a call costs the same in both vaults (within half again): %s\n", flat ? "met" : "NOT met");
    printf("target: listing 1,000 files under 0.5 s: %s\n", fast ? "met" : "NOT met");
    printf("target: a lock plus unlock under 2 ms in a vault of 10,000 files (%.3f ms): %s\n", large.lock * 1e3,
           locks ? "met" : "NOT met");
    printf("target: a call under 20 ms while %d processes write (%.1f ms): %s\n", Writers, large.busyCall * 1e3,
           busy ? "met" : "NOT met");
    CoUninitialize();
    return flat && fast && locks && busy ? 0 : 1;
}
