// The print dialog with 10,000 rows from the stand-in vault's listing: 100 assemblies, each with 99
// parts of its own. Prints the listing's own time next to the dialog's time to show its rows, to
// check them all and to store the selection.
// Run: ./run wine build/bin/print_bench.exe
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <atlbase.h>
#include <chrono>
#include <cstdio>
#include <string>

#include "PrintUIDlg.h"
#include "VaultRecords.h"
#include "VaultStore.h"
#include "ZemVaultApi.h"
#include "ui_driver.h"

namespace
{
typedef std::chrono::steady_clock Clock;

// 100 assemblies and 100 x 99 parts make the 10,000 rows.
constexpr int Assemblies = 100;
constexpr int PartsEach = 99;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// False when the library does not load, lacks the export or fails to register. The module stays
// loaded for the rest of the process.
bool Register(const std::wstring &path)
{
    HMODULE module = LoadLibraryW(path.c_str());
    auto registerServer = module ? reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
    return registerServer && SUCCEEDED(registerServer());
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Keeps the trailing backslash, so callers append a file name or a relative path directly.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The files go into the vault's state in one write: adding them one by one would time the
// stand-in's state file, not the dialog.
HRESULT FillVault(const std::wstring &root)
{
    std::shared_ptr<VaultStore> store;
    std::wstring error;
    HRESULT hr = VaultStore::Open(root, store, error);
    if (FAILED(hr))
        return hr;
    // The whole fill is one callback on the state, and its result becomes the result of FillVault.
    return store->Write([](VaultState &state) {
        long folders[2];
        const wchar_t *names[] = {L"Assemblies", L"Parts"};
        for (int i = 0; i < 2; ++i) {
            folders[i] = state.NewId();
            state.folders[folders[i]] = VaultFolder{folders[i], state.RootFolderId(), names[i]};
        }
        // Hands back the id and not a reference, so callers hold nothing that points into
        // state.files while more files are inserted.
        auto add = [&](long folder, const std::wstring &name) {
            long id = state.NewId();
            VaultFile &file = state.files[id];
            file.id = id;
            file.folderId = folder;
            file.name = name;
            VaultVersion version;
            version.version = 1;
            // Each file gets a version here; the versions.back() below needs at least one.
            file.versions.push_back(version);
            return id;
        };
        for (int a = 0; a < Assemblies; ++a) {
            long assembly = add(folders[0], L"asm" + std::to_wstring(a) + L".kdxasm");
            for (int p = 0; p < PartsEach; ++p) {
                long part = add(folders[1], L"part" + std::to_wstring(a) + L"_" + std::to_wstring(p) + L".kdxprt");
                // The part exists before it is referenced, because its id is needed. The assembly
                // is looked up again by its id on every pass.
                state.files[assembly].versions.back().references.emplace_back(part, 0);
            }
        }
        return S_OK;
    });
}

// Builds one entry for each assembly; the parts are left for the dialog to find through the
// references. The paths must match the folder and file names that FillVault gives. The caller
// destroys the array.
SAFEARRAY *LaunchItems(const std::wstring &root)
{
    SAFEARRAY *items = SafeArrayCreateVectorEx(VT_RECORD, 0, Assemblies, gpGetVaultRecordInfo(__uuidof(ZemCmdEntry)));
    ZemCmdEntry *data = nullptr;
    SafeArrayAccessData(items, reinterpret_cast<void **>(&data));
    for (int a = 0; a < Assemblies; ++a) {
        data[a].mlKind = 1;
        // The array owns this string from here on: SafeArrayDestroy clears each record through its
        // record info, which frees it.
        data[a].mbsPath = SysAllocString((root + L"\\Assemblies\\asm" + std::to_wstring(a) + L".kdxasm").c_str());
    }
    // An array whose data is still locked cannot be destroyed, so the lock ends before it is
    // handed out.
    SafeArrayUnaccessData(items);
    return items;
}

// Times the listing without a dialog: opening the utility, adding the 100 assemblies, creating the
// list and fetching its rows.
double ListingSeconds(IZemVault *vault, const std::wstring &root)
{
    auto start = Clock::now();
    CComPtr<IUnknown> utility;
    vault->OpenUtility(ZemUtil_BatchListing, &utility);
    CComQIPtr<IZemBatchListing2> listing(utility);
    for (int a = 0; a < Assemblies; ++a)
        listing->AddFileToListEx(CComVariant((root + L"\\Assemblies\\asm" + std::to_wstring(a) + L".kdxasm").c_str()), 0,
                                 0, CComBSTR(L""), 1);
    SAFEARRAY *columns = nullptr, *rows = nullptr;
    listing->CreateListEx(CComBSTR(L"\n#ZemCol_Name\n#ZemCol_Path\n#ZemCol_Configuration\n#ZemCol_ParentFileID"
                                   L"\n#ZemCol_ParentFileConfiguration\n#ZemCol_ZemListRetFileFlag\n#ZemCol_AttachedVersion"),
                          30, &columns, 0);
    listing->GetListRows(&rows);
    // Read before the arrays are destroyed, so freeing them does not count.
    double seconds = SecondsSince(start);
    SafeArrayDestroy(columns);
    SafeArrayDestroy(rows);
    return seconds;
}

// A vault of an earlier run under the same name goes first, as it goes at the end.
void RemoveVault(const std::wstring &root, const std::wstring &name)
{
    // SHFileOperationW reads a list of paths that ends with two nulls: this is the first, c_str()
    // supplies the second.
    std::wstring from = root + L'\0';
    // Without these flags a folder that is not there, the usual case at the start, could bring up
    // a message and stall the run.
    SHFILEOPSTRUCTW operation = {nullptr, FO_DELETE, from.c_str(), nullptr,
                                 FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT};
    SHFileOperationW(&operation);
    // Removes the key together with its subkeys; a key that is missing only gives an error code,
    // which is ignored.
    RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults\\" + name).c_str());
}

} // namespace

// Registers the servers, builds the vault, measures the listing alone and then drives the dialog
// from a callback. Returns 0 only when the dialog was accepted.
int wmain()
{
    CoInitialize(nullptr);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring name = L"PrintBench_" + std::to_wstring(GetCurrentProcessId());
    std::wstring root = std::wstring(temp) + name;
    // Both must be registered before the vault object is created and the dialog opens its list.
    if (!Register(ProgramFolder() + L"ZemVault.dll") || !Register(ProgramFolder() + L"..\\client\\XRefTree.dll")) {
        std::fputs("could not register the vault and the list control\n", stderr);
        return 1;
    }
    // The name carries the process id, which Windows can give out again, so a leftover of the same
    // name is possible.
    RemoveVault(root, name);
    HRESULT hr = ZemCreateVault(root.c_str(), name.c_str());
    // The fill runs only on a vault that was created, and hr keeps the first failure for the
    // message below.
    if (SUCCEEDED(hr))
        hr = FillVault(root);
    if (FAILED(hr)) {
        std::fprintf(stderr, "could not set up the vault: 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    CComPtr<IZemVaultEx> vault;
    vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER);
    if (!vault || FAILED(vault->LoginAuto(CComBSTR(name.c_str()), 0)))
        return 1;
    CComPtr<IZemTaskSetup> setup;
    vault->OpenTaskSetup(CComBSTR(L"Print"), VARIANT_TRUE, &setup);
    setup->WriteSetupValue(CComBSTR(L"__printer_prseltype"), CComVariant(0L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"__printer_autoselectrefstype"), CComVariant(0L, VT_I4));
    CComPtr<IZemTaskInstance> instance;
    vault->LaunchTask(CComBSTR(L"Print"), &instance);

    // The dialog makes its own listing, so this time is the share to take off "show": 0.4 s here
    // and 1.0 s there leave about 0.6 s for the rows.
    double listing = ListingSeconds(vault, root);
    SAFEARRAY *items = LaunchItems(root);
    ZemCmd cmd = {};
    cmd.mpoVault = vault;
    cmd.mpoExtra = instance;
    double show = 0, checkAll = 0;
    int rows = 0;
    Clock::time_point stored;
    UiDriver ui;
    auto start = Clock::now();
    // Only registers the callback; it runs while gbRunPrintDialog below is showing the dialog. The
    // captured locals outlive that call.
    ui.OnDialog([&](DialogScript &d) {
        // Taken first, so the time covers everything from the start until the dialog is ready for
        // the script.
        show = SecondsSince(start);
        HWND list = GetDlgItem(FindWindowExW(d.Item(IDC_FILE_TABS), nullptr, L"XRefTreeListCtrl", nullptr), 1);
        rows = ListView_GetItemCount(list);
        auto checking = Clock::now();
        // Index -1 addresses all rows in one message. State image 2 is the checked box, 1 the
        // unchecked one.
        ListView_SetItemState(list, -1, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
        checkAll = SecondsSince(checking);
        // The clock starts just before OK is clicked and is read once gbRunPrintDialog has
        // returned, so closing the dialog is included.
        stored = Clock::now();
        d.Click(IDOK);
    });
    bool ok = gbRunPrintDialog(vault, &cmd, &items, true);
    double store = SecondsSince(stored);
    long count = 0;
    // Gives the highest index, not the number of entries: 9,999 stands for 10,000 files, hence the
    // + 1 in the output. It is read after the dialog, which gets the array by address and can
    // replace it.
    SafeArrayGetUBound(items, 1, &count);
    std::printf("rows shown: %d, files stored: %ld, dialog %s\n", rows, count + 1, ok ? "accepted" : "cancelled");
    std::printf("listing alone:            %8.3f s\n", listing);
    std::printf("show (listing and rows):  %8.3f s\n", show);
    std::printf("check all rows:           %8.3f s\n", checkAll);
    std::printf("store the selection:      %8.3f s\n", store);
    SafeArrayDestroy(items);
    // Released by hand, because the smart pointers would otherwise hold the vault's objects until
    // wmain ends, after the folder is removed.
    instance.Release();
    setup.Release();
    vault.Release();
    RemoveVault(root, name);
    return ok ? 0 : 1;
}
