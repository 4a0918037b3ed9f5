// The in-process server ZemVault.dll: its module, its exports and the creation of a vault folder.
#include "ZemVaultObject.h"
#include "ZemStringService.h"
#include "ZemVaultApi.h"
#include "DiskIdentity.h"
#include "VaultErrors.h"

// ATL's module object, which counts locks and live objects and does the work that the exports
// below pass on. A DLL must have exactly one.
class CZemVaultModule : public CAtlDllModuleT<CZemVaultModule>
{
public:
    DECLARE_LIBID(LIBID_ZemInterfaceLib)
};

CZemVaultModule _AtlModule;

// Enters the class in ATL's object map. DllGetClassObject and the registration go by that map, so
// a class without an entry cannot be created by its CLSID.
OBJECT_ENTRY_AUTO(CLSID_ZemVault, CZemVault)
OBJECT_ENTRY_AUTO(CLSID_VaultStringService, CZemStringService)

STDAPI DllCanUnloadNow()
{
    // Answers S_OK only when no object or lock is outstanding; COM may then unload the DLL.
    return _AtlModule.DllCanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

// Registers the classes and the type library, so that the add-ins find the vault's records.
STDAPI DllRegisterServer()
{
    return _AtlModule.DllRegisterServer(TRUE);
}

STDAPI DllUnregisterServer()
{
    // TRUE takes the type library out as well, matching DllRegisterServer.
    return _AtlModule.DllUnregisterServer(TRUE);
}

namespace {

// Gives the folder registered under a vault's key. A missing key, a value of another type and a
// path too long for the buffer all come back as an empty string.
std::wstring RegisteredLocation(const std::wstring &key)
{
    wchar_t path[MAX_PATH];
    // RegGetValueW counts in bytes: 260 wide characters make 520.
    DWORD size = sizeof path;
    return RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Location", RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS
        ? std::wstring(path) : std::wstring();
}

// Works in an order where each step needs the one before: the state on disk, the current user
// inside it, then the registry entry that ties the name to the folder. The entry comes last, so it
// is not written for a vault whose set-up failed.
HRESULT CreateVault(LPCWSTR rootPath, LPCWSTR vaultName)
{
    // The name is a registry key's name: checked before anything is written.
    if (!rootPath || !*rootPath || !vaultName || !*vaultName || wcschr(vaultName, L'\\') || wcslen(vaultName) > MaxVaultName)
        return E_INVALIDARG;
    std::wstring key = std::wstring(VaultsKey) + L"\\" + vaultName;
    std::wstring registered = RegisteredLocation(key);
    // A registered name blocks creation only while its state file is still there. An entry left
    // over from a deleted vault is overwritten below.
    if (!registered.empty() && GetFileAttributesW((registered + L"\\.zemvault\\state.zem").c_str()) != INVALID_FILE_ATTRIBUTES)
        return E_FVC_VAULT_EXISTS;
    HRESULT hr = VaultStore::Create(rootPath, vaultName);
    if (FAILED(hr))
        return hr;
    std::shared_ptr<VaultStore> store;
    std::wstring error;
    hr = VaultStore::Open(rootPath, store, error);
    if (FAILED(hr))
        return hr;
    wchar_t user[256];
    DWORD size = 256;
    if (!GetUserNameW(user, &size))
        return HRESULT_FROM_WIN32(GetLastError());
    hr = store->Write([&](VaultState &state) {
        long id = state.NewId();
        state.principals[id] = VaultPrincipal{id, user, false, {}};
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    HKEY vaultKey = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &vaultKey, nullptr);
    if (status == ERROR_SUCCESS) {
        // Taken from the store and not from the argument, so the registry holds the path that the
        // store itself reports.
        const std::wstring &root = store->Root();
        // REG_SZ data is sized in bytes with its terminator: C:\Vault has 8 characters, so 9 times
        // 2 makes 18.
        status = RegSetValueExW(vaultKey, L"Location", 0, REG_SZ, reinterpret_cast<const BYTE *>(root.c_str()),
                                static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(vaultKey);
    }
    if (status != ERROR_SUCCESS) {
        // A vault nobody can log in to is taken back, so that the folder can be made again.
        store.reset();
        DeleteFileW((std::wstring(rootPath) + L"\\.zemvault\\state.zem").c_str());
    }
    // ERROR_SUCCESS maps to S_OK, so this line serves both outcomes.
    return HRESULT_FROM_WIN32(status);
}

} // namespace

// A failure's description goes to the thread's error information, as a vault call's does.
extern "C" HRESULT WINAPI ZemCreateVault(LPCWSTR rootPath, LPCWSTR vaultName)
{
    HRESULT hr = CreateVault(rootPath, vaultName);
    if (FAILED(hr))
        ReportVaultError(hr, GUID_NULL);
    return hr;
}

extern "C" BOOL WINAPI ZemIsSameFolder(LPCWSTR first, LPCWSTR second)
{
    // A null path answers FALSE without a look at the disk.
    return first && second && IsSameDiskItem(first, second);
}

namespace {

// Writes the file into the vault's folder on disk, then adds it to the vault and checks it in. The
// folder has to come first, because CreateFileW does not make missing directories.
HRESULT AddDemoFile(IZemFolder *root, const std::wstring &rootPath, const std::wstring &folder, const std::wstring &name,
                    const std::string &contents)
{
    CComPtr<IZemFolder> target;
    // Two demo files share the Parts folder, so this call has to accept a folder that already
    // exists.
    HRESULT hr = root->CreateFolderPath(CComBSTR(folder.c_str()), 0, &target);
    std::wstring path = rootPath + L"\\" + folder + L"\\" + name;
    HANDLE file = SUCCEEDED(hr) ? CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)
                                : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE)
        return FAILED(hr) ? hr : E_ZEM_IO_ERROR;
    DWORD written = 0;
    WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    // The file was opened with share mode 0, so nothing else can open it until this handle is
    // closed. It must be closed before AddLocalFile runs.
    CloseHandle(file);
    CComPtr<IZemFile> added;
    hr = target->AddLocalFile(0, CComBSTR(path.c_str()), nullptr, 0, &added);
    return FAILED(hr) ? hr : added->CheckInFile(0, CComBSTR(L"Demo file"), 0, 0);
}

} // namespace

// Fills a new vault through its COM interfaces, so a login comes before the rest. The first
// failure is returned, and what was made until then stays in place.
extern "C" HRESULT WINAPI ZemCreateDemoVault(LPCWSTR rootPath, LPCWSTR vaultName)
{
    HRESULT hr = ZemCreateVault(rootPath, vaultName);
    if (FAILED(hr))
        return hr;
    CComObject<CZemVault> *object = nullptr;
    hr = CComObject<CZemVault>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    // CreateInstance gives an object with a reference count of 0. This pointer takes the first
    // reference and its release frees the object.
    CComPtr<IZemVaultEx> vault(object);
    CComPtr<IZemVaultAdmin> admin;
    CComPtr<IZemFolder> root;
    CComBSTR rootText;
    long admins = 0, designer = 0, checker = 0, engineering = 0, quality = 0, variable = 0;
    long workflow = 0, work = 0, approved = 0, transition = 0;
    hr = vault->LoginAuto(CComBSTR(vaultName), 0);
    if (SUCCEEDED(hr))
        hr = vault->QueryInterface(&admin);
    // Keeps the first failure, since hr changes only while it is still a success. The argument is
    // evaluated before step is entered, so a failure does not skip the calls that follow.
    auto step = [&](HRESULT next) {
        if (SUCCEEDED(hr))
            hr = next;
    };
    if (SUCCEEDED(hr)) {
        step(admin->CreateUser(CComBSTR(L"Admin"), &admins));
        step(admin->CreateUser(CComBSTR(L"Designer"), &designer));
        step(admin->CreateUser(CComBSTR(L"Checker"), &checker));
        step(admin->CreateGroup(CComBSTR(L"Engineering"), &engineering));
        step(admin->CreateGroup(CComBSTR(L"Quality"), &quality));
        // Members are joined by the ids returned above, so users and groups must be made first.
        step(admin->AddGroupMember(engineering, designer));
        step(admin->AddGroupMember(quality, checker));
        step(admin->CreateVariable(CComBSTR(L"Description"), CardVar_Text, 0, &variable));
        step(admin->CreateVariable(CComBSTR(L"Number"), CardVar_Text, 0, &variable));
        step(admin->CreateVariable(CComBSTR(L"Weight"), CardVar_Float, 0, &variable));
        step(admin->CreateVariable(CComBSTR(L"Approved"), CardVar_YesNo, CardVarFlag_UpdateWithoutCheckOut, &variable));
        step(admin->CreateWorkflow(CComBSTR(L"Release"), &workflow));
        step(admin->AddWorkflowState(workflow, CComBSTR(L"Work in progress"), &work));
        step(admin->AddWorkflowState(workflow, CComBSTR(L"Approved"), &approved));
        // A transition names its two ends by state id, so both states come first. The pair leads
        // from work to approved and back.
        step(admin->AddWorkflowTransition(workflow, CComBSTR(L"Approve"), work, approved, &transition));
        step(admin->AddWorkflowTransition(workflow, CComBSTR(L"Rework"), approved, work, &transition));
        step(admin->CreateSerialNumber(CComBSTR(L"Drawing"), CComBSTR(L"DRW-"), 4, 1));
        CComPtr<IZemDictionary> dictionary;
        step(vault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary));
        step(vault->QueryRootFolder(&root));
        step(vault->QueryRootPath(&rootText));
    }
    // A file is listed after those it refers to: the parts before the assembly, the assembly
    // before its drawing.
    const struct { const wchar_t *folder, *name; const char *contents; } files[] = {
        // CAD documents in the stand-in CAD application's own format (platform/cad).
        {L"Parts", L"bracket.kdxprt",
         "KRDX document 1\r\ntype part\r\nconfiguration \"Default\"\r\nconfiguration \"Long\"\r\n"
         "flatpattern \"Flat1\"\r\nflatpattern \"Flat2\"\r\nview \"Isometric\"\r\n"},
        {L"Parts", L"shaft.kdxprt", "KRDX document 1\r\ntype part\r\nconfiguration \"Default\"\r\n"},
        {L"Assemblies", L"gearbox.kdxasm",
         "KRDX document 1\r\ntype assembly\r\nconfiguration \"Default\"\r\nconfiguration \"Exploded\"\r\n"
         "reference \"..\\Parts\\bracket.kdxprt\"\r\nreference \"..\\Parts\\shaft.kdxprt\"\r\n"},
        {L"Drawings", L"gearbox.kdxdrw",
         "KRDX document 1\r\ntype drawing\r\nreference \"..\\Assemblies\\gearbox.kdxasm\"\r\n"
         "sheet \"Sheet1\" A3\r\nsheet \"Sheet2\" A4L\r\ndrawingview \"Sheet1\" \"Front\"\r\n"
         "item \"Sheet1\" \"Front\" \"D1\" \"D1\"\r\n"},
        {L"Documents", L"notes.txt", "demo document"},
    };
    // AddDemoFile is skipped after a failure, because root may then still be null.
    for (const auto &f : files)
        step(SUCCEEDED(hr) ? AddDemoFile(root, rootText.m_str, f.folder, f.name, f.contents) : hr);
    return hr;
}

// Test seam, found by name: the next write in this process ends at a point of its disk work as if
// its process were killed there (VaultDiskWork::KillNextWriteAt).
extern "C" void WINAPI ZemVaultKillNextWriteAt(long point)
{
    VaultDiskWork::KillNextWriteAt(point);
}

// Test seam, found by name: the next look of a kind in this process runs an action first, between
// what it looked at and what it opens again (VaultRules::BeforeNext).
extern "C" void WINAPI ZemVaultBeforeNext(long point, void(WINAPI *action)(void *), void *context)
{
    // The lambda keeps the context pointer, not what it points to, so the context must stay valid
    // until the action has run.
    VaultRules::BeforeNext(static_cast<VaultRules::Between>(point), [action, context] { action(context); });
}
