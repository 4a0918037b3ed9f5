/*
 * Measures an add-in DLL and a menu action against a newly created vault in the temp folder, using
 * steady-clock wall time. Both entry points get their vault from one helper, which also registers
 * the vault's server, so COM must be initialised on the calling thread before either is called.
 * The first times calls that register menus and hooks, with a counting callback to confirm the
 * work was done. The second runs one command list over a growing selection and compares the cost
 * per file, then times plain file copies as a reference for the copy command.
 */
#include "VaultBench.h"

#include <atlbase.h>
#include <chrono>
#include <cstdio>
#include <string>

#include "Action.h"
#include "ActionData.h"
#include "Cmd.h"
#include "CmdBuilder.h"
#include "HexStringFile.h"
#include "StreamFields.h"
#include "ZemVault.h"
#include "ZemVaultApi.h"

namespace
{
typedef std::chrono::steady_clock Clock;

// Keeps the trailing backslash, so callers append a bare file name: C:\b\x.exe has its last
// backslash at index 4 and gives the first five characters, C:\b\. Without a backslash, npos + 1
// wraps to 0 and the result is empty.
std::wstring binFolder()
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    return path.substr(0, path.rfind(L'\\') + 1);
}

// Accepts every registration and counts them.
class CountingRegistration : public IZemAddInRegistration
{
public:
    long calls = 0;
    STDMETHODIMP QueryInterface(REFIID iid, void **ppv) override
    {
        *ppv = iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IZemAddInRegistration ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The reference counts are constants because the object lives on the caller's stack: a Release
    // must never delete it, and it must outlive every use of the pointer handed out.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP RegisterMenuCommand(long, BSTR, long, BSTR, BSTR, long, long) override
    {
        calls++;
        return S_OK;
    }
    STDMETHODIMP RegisterHook(long, long) override
    {
        calls++;
        return S_OK;
    }
};

// A fresh stand-in vault, logged in.
ATL::CComPtr<IZemVaultEx> newVault(const wchar_t *tag)
{
    // Registration runs once per process. The flag is set only on success, so a later call tries
    // again after a failure.
    static bool registered = false;
    if (!registered) {
        HMODULE module = LoadLibraryW((binFolder() + L"ZemVault.dll").c_str());
        auto registerServer = module ? reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(module, "DllRegisterServer"))
                                     : nullptr;
        registered = registerServer && SUCCEEDED(registerServer());
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Process ids come round again under Wine: the time keeps each run's vault apart.
    std::wstring name = std::wstring(L"VuskBench_") + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                        std::to_wstring(GetTickCount());
    ATL::CComPtr<IZemVaultEx> vault;
    // The steps run left to right and stop at the first failure: create the vault, make the COM
    // object, log in. Any failure leaves the pointer null, which is the one error sign callers
    // test.
    if (FAILED(ZemCreateVault((std::wstring(temp) + name).c_str(), name.c_str())) ||
        FAILED(vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(vault->LoginAuto(ATL::CComBSTR(name.c_str()), 0)))
        vault.Release();
    return vault;
}

} // namespace

// Returns the mean of repeated DescribeAddIn calls. The two output values are written only once
// the vault and the add-in are ready; an earlier failure leaves them as the caller set them.
double gdDescribeSeconds(const CString &sStoredText, double &dLockSeconds, double &dReadSeconds)
{
    ATL::CComPtr<IZemVaultEx> vault = newVault(L"describe");
    ATL::CComPtr<IZemDictionary> dictionary;
    if (!vault || FAILED(vault->OpenDictionary(ATL::CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary)) ||
        FAILED(dictionary->WriteText(0, ATL::CComBSTR(sStoredText))))
        return -1;
    HMODULE dispatch = LoadLibraryW((binFolder() + L"dispatch.dll").c_str());
    auto getClassObject = dispatch ? reinterpret_cast<HRESULT(WINAPI *)(REFCLSID, REFIID, void **)>(
                                         GetProcAddress(dispatch, "DllGetClassObject"))
                                   : nullptr;
    // The class factory comes straight from the DLL's export, so the add-in needs no registry
    // entry, unlike the vault, which goes through CoCreateInstance.
    const CLSID clsid = {0xC52D573B, 0x057B, 0x4CB3, {0xA3, 0x57, 0x4F, 0xE5, 0x31, 0x25, 0x18, 0x26}};
    ATL::CComPtr<IClassFactory> factory;
    ATL::CComPtr<IZemAddIn5> addIn;
    if (!getClassObject || FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IID_IZemAddIn5, reinterpret_cast<void **>(&addIn))))
        return -1;
    // The busy lock's set and removal: two writes of the vault's dictionary.
    auto lockStart = Clock::now();
    // Key 1 is the lock, apart from the stored text under key 0. Removing it in each round lets
    // the next round start without it, and also leaves it clear for the DescribeAddIn calls below.
    for (int i = 0; i < 5; i++) {
        VARIANT_BOOL bSet = VARIANT_FALSE;
        dictionary->TestAndSetText(1, ATL::CComBSTR(L"Busy"), &bSet);
        dictionary->RemoveKey(1);
    }
    dLockSeconds = std::chrono::duration<double>(Clock::now() - lockStart).count() / 5;
    // The read of the stored text: a fresh string of its length, handed over.
    auto readStart = Clock::now();
    for (int i = 0; i < 5; i++) {
        // Declared inside the loop so that each pass frees its string and the next passes the
        // address of an empty one; reusing a filled CComBSTR this way would leak.
        ATL::CComBSTR bsText;
        VARIANT_BOOL bFound = VARIANT_FALSE;
        dictionary->ReadText(0, &bsText, &bFound);
    }
    dReadSeconds = std::chrono::duration<double>(Clock::now() - readStart).count() / 5;
    int runs = 0;
    auto start = Clock::now();
    do {
        // Zeroed so that a string the add-in leaves unset is null, which SysFreeString accepts.
        // The strings are freed here after each call.
        AddInInfoRecord info = {};
        CountingRegistration registration;
        addIn->DescribeAddIn(&info, vault, &registration);
        SysFreeString(info.mbsAddInName);
        SysFreeString(info.mbsCompany);
        SysFreeString(info.mbsDescription);
        // Menu commands and hooks count alike. Fewer than 1,000 means the stored actions did not
        // all register, and a time for partial work would mislead, so the result is negative.
        if (registration.calls < 1000)
            return -1;
        runs++;
    } while (Clock::now() - start < std::chrono::milliseconds(1000));
    return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

void gvReportMenuRun()
{
    ATL::CComPtr<IZemVaultEx> vault = newVault(L"menu");
    ATL::CComPtr<IZemVaultAdmin> admin;
    ATL::CComPtr<IZemFolder> root, folder;
    ATL::CComBSTR rootPath;
    long variable = 0, folderId = 0;
    // Each step uses what an earlier one produced, so the order matters. The variable Done is the
    // one the set-variable command below names.
    if (!vault || FAILED(vault->QueryInterface(&admin)) ||
        FAILED(admin->CreateVariable(ATL::CComBSTR(L"Done"), CardVar_Text, CardVarFlag_UpdateWithoutCheckOut, &variable)) ||
        FAILED(vault->QueryRootFolder(&root)) || FAILED(vault->QueryRootPath(&rootPath)) ||
        FAILED(root->CreateFolderPath(ATL::CComBSTR(L"Files"), 0, &folder)) || FAILED(folder->FolderId(&folderId))) {
        printf("menu action run: the stand-in vault could not be set up\n");
        return;
    }
    std::wstring local = std::wstring(rootPath) + L"\\Files\\";
    // The copies go beside the vault's root folder, not inside it, so they do not add to the
    // folder that holds the selected files.
    std::wstring out = std::wstring(rootPath) + L"_copies";
    CreateDirectoryW(out.c_str(), nullptr);
    // names, fileIds, flags and folderIds run in parallel, one entry per file, and must grow
    // together. menuFolders stays empty.
    CStringList names;
    CList<long> fileIds, folderIds, menuFolders;
    CList<bool> flags;
    double perFile[3] = {};
    const int sizes[3] = {100, 300, 1000};
    // The vault and the lists carry over between sizes: the second pass starts at file 100 and
    // adds 200, the third adds 700. None of this set-up is timed.
    for (int s = 0; s < 3; s++) {
        // Grow the selection to the next size.
        for (int i = static_cast<int>(names.GetCount()); i < sizes[s]; i++) {
            std::wstring name = L"f" + std::to_wstring(i) + L".txt";
            HANDLE h = CreateFileW((local + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD n = 0;
            WriteFile(h, "x", 1, &n, nullptr);
            CloseHandle(h);
            ATL::CComPtr<IZemFile> file;
            long id = 0;
            if (FAILED(folder->AddLocalFile(0, ATL::CComBSTR((local + name).c_str()), nullptr, 0, &file)) ||
                FAILED(file->CheckInFile(0, ATL::CComBSTR(L"bench"), 0, 0)) || FAILED(file->FileId(&id)))
                return;
            names.AddTail(name.c_str());
            fileIds.AddTail(id);
            flags.AddTail(true);
            folderIds.AddTail(folderId);
        }
        Action action;
        OwnedStringList none;
        CString sOut = (out + L"\\").c_str();
        // Ten commands, as the printed label says; change both together. The first and last
        // bracket the eight between them. The label Next directly follows the jump that names it,
        // so the run goes on there whether or not that jump is taken.
        gvAppendCmd(action, e_CmdAllDocuments, L"");
        gvAppendCmd(action, e_CmdCopyFile, L"", CString(L"%PathToSelectedFile%"), sOut);
        gvAppendCmd(action, e_CmdRegistry, L"", CString(L"HKEY_CURRENT_USER\\Software\\VuskBench\\Last"),
               CString(L"%NameOfSelectedFile%"), 0);
        gvAppendCmd(action, e_CmdSetCardVar, L"", 0, CString(), CString(), CString(L"yes %NameOfSelectedFile%"),
               CString(L"Done"), 1, none);
        gvAppendCmd(action, e_CmdJump, L"", 1, CString(L"Next"), CString(L"%NameOfSelectedFile%"), CString(L"-"), 0);
        gvAppendCmd(action, e_CmdLabel, L"Next");
        gvAppendCmd(action, e_CmdJump, L"", 0, CString(L"End"), CString(), CString(), 0);
        gvAppendCmd(action, e_CmdLabel, L"Skipped");
        gvAppendCmd(action, e_CmdLabel, L"End");
        gvAppendCmd(action, e_CmdEndAllDocuments, L"");
        // Holds pointers to the action and the lists above, which must stay alive and unchanged
        // until the run ends.
        ActionData run;
        run.mpVault = vault;
        run.mpOwner = &action;
        run.mpNames = &names;
        run.mpFileIds = &fileIds;
        run.mpFlags = &flags;
        run.mpFolderIds = &folderIds;
        run.mpMenuFolderIds = &menuFolders;
        run.mlFolderId = folderId;
        // Comes after the lists are attached and before the clock starts, so its cost stays out of
        // the figure.
        run.mvRewindFiles();
        auto start = Clock::now();
        action.mbRun(run);
        perFile[s] = std::chrono::duration<double>(Clock::now() - start).count() / sizes[s];
        printf("%-40s %9.3f ms per file over %d files\n", "menu action of 10 commands", perFile[s] * 1e3, sizes[s]);
    }
    // Removes what the registry command wrote under this key, once all three sizes are done.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VuskBench");
    // Only the smallest and largest sizes decide; the middle one is just printed. With 2.0 ms and
    // 2.3 ms per file the ratio is 1.15 and the target is met; 2.5 ms gives 1.25 and misses it.
    double growth = perFile[2] / perFile[0];
    printf("menu action per file, 1,000 files against 100: x%.2f (target flat, at most x1.2): target %s\n", growth,
           growth <= 1.2 ? "met" : "missed");
    // The copy's new file costs more in a fuller folder: Wine looks a new name up letter case aside
    // through the whole folder.
    const std::wstring source = local + L"f0.txt";
    double fresh[2] = {};
    for (int f = 0; f < 2; f++) {
        std::wstring folder = out + (f ? L"_full\\" : L"_empty\\");
        CreateDirectoryW(folder.c_str(), nullptr);
        // The condition on f skips the filling for the empty folder. The old and new prefixes keep
        // the names apart, so each timed copy creates a file and does not overwrite one of these.
        for (int i = 0; f && i < 1000; i++)
            CopyFileW(source.c_str(), (folder + L"old" + std::to_wstring(i)).c_str(), FALSE);
        auto start = Clock::now();
        for (int i = 0; i < 100; i++)
            CopyFileW(source.c_str(), (folder + L"new" + std::to_wstring(i)).c_str(), FALSE);
        fresh[f] = std::chrono::duration<double>(Clock::now() - start).count() / 100;
    }
    printf("%-40s %9.3f ms into an empty folder, %.3f ms into one of 1,000 files\n", "copy of a file to a new name",
           fresh[0] * 1e3, fresh[1] * 1e3);
}
