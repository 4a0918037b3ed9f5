/*
 * Gives each test a vault of its own and takes it away again, with helpers that add files,
 * references and configurations and start a second client process. Another group of helpers works
 * on the Unix side through functions that Wine exports: UnixPath translates paths and
 * RunOutsideWine starts programs, and without those exports the helpers report failure or give an
 * empty result. SetUpTestSuite has to load and register the vault DLL before Login can create a
 * vault object through COM. Helpers that return a value record failures with EXPECT and go on, so
 * they may hand back a null pointer.
 */
#include "VaultFixture.h"
#include <algorithm>
#include <fstream>

namespace {

// Counts the vaults of this process, so that with the process id each test gets a name of its own.
int gVaultNumber = 0;

// A path as Wine's own export names it on the Unix side; empty outside Wine.
std::string UnixPath(const std::wstring &path)
{
    using UnixFileName = char *(CDECL *)(const WCHAR *);
    auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char *name = unixFileName ? unixFileName(path.c_str()) : nullptr;
    std::string unix = name ? name : "";
    if (name)
        HeapFree(GetProcessHeap(), 0, name);
    return unix;
}

} // namespace

// Names the same file by way of drive Z:, Wine's usual letter for the Unix root. With a prefix at
// /p, C:\a\b is /p/dosdevices/c:/a/b on the Unix side, becomes /p/drive_c/a/b and comes back as
// Z:\p\drive_c\a\b. Empty outside Wine or when the path does not run through C:.
std::wstring ThroughDriveZ(const std::wstring &path)
{
    std::string unix = UnixPath(path);
    // C: is the prefix's link dosdevices/c: to its drive_c.
    const std::string link = "/dosdevices/c:/";
    size_t at = unix.find(link);
    if (unix.empty() || at == std::string::npos)
        return std::wstring();
    unix.replace(at, link.size(), "/drive_c/");
    // UTF-8 never has fewer bytes than the text has UTF-16 units, so the byte count is room
    // enough; the resize cuts to the true length.
    std::wstring wide(unix.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, unix.data(), static_cast<int>(unix.size()), &wide[0],
                                    static_cast<int>(wide.size())));
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    while (wide.size() > 1 && wide.back() == L'\\')
        wide.pop_back();
    return L"Z:" + wide;
}

namespace {

// Runs a Unix program and waits for it; false when it failed or Wine offers no way out.
bool RunOutsideWine(std::vector<std::string> arguments)
{
    using Spawn = LONG(CDECL *)(char *const argv[], int wait);
    auto spawn = reinterpret_cast<Spawn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    // The pointers lead into the strings of the by-value parameter, which must not change before
    // the spawn; a null ends the list.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return spawn && spawn(argv.data(), 1) == 0;
}

} // namespace

// The shell gets the text and the path as $1 and $2 (the "sh" before them is $0), so quotes or
// dollar signs in them are not interpreted, and printf '%s' adds no line end.
bool WriteFromOutsideWine(const std::wstring &folder, const std::string &name, const std::string &contents)
{
    std::string target = UnixPath(folder);
    return !target.empty()
        && RunOutsideWine({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", contents, target + "/" + name});
}

// Only the link's folder is translated, and the name is added after it: C:\v\Parts gives C:\v and
// Parts. With -n, ln replaces an existing link to a folder instead of making the new link inside
// that folder.
bool LinkFromOutsideWine(const std::wstring &link, const std::wstring &target)
{
    std::string from = UnixPath(link.substr(0, link.find_last_of(L'\\'))), to = UnixPath(target);
    std::wstring name = link.substr(link.find_last_of(L'\\') + 1);
    return !from.empty() && !to.empty() && RunOutsideWine({"/bin/ln", "-sfn", to, from + "/" + std::string(name.begin(), name.end())});
}

bool RemoveFromOutsideWine(const std::wstring &link)
{
    std::string path = UnixPath(link);
    return !path.empty() && RunOutsideWine({"/bin/rm", "-rf", path});
}

// Starts a background process that keeps exchanging the two paths, each time in one atomic step,
// and returns without waiting for it. It ends when a file named stop appears beside the first
// path, when an exchange fails or when the minute is over; it then writes the number of exchanges
// to a file named swapped in the same folder.
bool SwapFromOutsideWine(const std::wstring &folder, const std::wstring &link)
{
    std::string from = UnixPath(folder), to = UnixPath(link);
    if (from.empty() || to.empty())
        return false;
    // renameat2 with RENAME_EXCHANGE (316 and 2 on x86_64), for at most a minute.
    const std::string swapper = "my ($a, $b) = @ARGV; my ($d) = $a =~ m{(.*)/}; my $n = 0; my $end = time + 60;"
                                " while (!-e \"$d/stop\" && time < $end) { syscall(316, -100, $a, -100, $b, 2) == 0 or last; $n++ }"
                                " open(my $f, \">\", \"$d/swapped\"); print $f \"$n\\n\";";
    // The script is $0 and the paths are $1 and $2. The & lets the shell return at once, so that
    // the waiting spawn ends while perl goes on.
    return RunOutsideWine({"/bin/sh", "-c", "/usr/bin/perl -e \"$0\" \"$1\" \"$2\" </dev/null >/dev/null 2>&1 &", swapper, from, to});
}

namespace {

// The prefix's dosdevices folder, with its closing slash: Wine's drive letters and devices are the
// links there, where C: is one. Empty when Wine offers no way out.
std::string DosDevices()
{
    std::string drives = UnixPath(L"C:\\");
    size_t at = drives.rfind("/c:");
    return at == std::string::npos ? std::string() : drives.erase(at + 1);
}

} // namespace

namespace {

// A folder's volume serial; false when it cannot be read (the folder is gone).
bool VolumeSerial(const std::wstring &path, DWORD &serial)
{
    HANDLE item = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    const bool read = item != INVALID_HANDLE_VALUE && GetFileInformationByHandle(item, &information);
    if (item != INVALID_HANDLE_VALUE)
        CloseHandle(item);
    serial = read ? information.dwVolumeSerialNumber : 0;
    return read;
}

// Wine gives a folder the serial of a letter mapped on it, or taken from it, about a second later;
// waited for (ten seconds at most), so that no later look meets the change.
void AwaitSerialChange(const std::wstring &folder, DWORD from)
{
    DWORD serial = 0;
    // 200 rounds of 50 ms make the ten seconds; a folder that can no longer be read ends the wait
    // too.
    for (int waited = 0; waited < 200 && VolumeSerial(folder, serial) && serial == from; ++waited)
        Sleep(50);
}

} // namespace

MappedDrive::MappedDrive(const std::wstring &folder) : mFolder(folder)
{
    std::string target = UnixPath(folder), drives = DosDevices();
    if (target.empty() || drives.empty())
        return;
    // Read before the link exists, as the value that both the wait below and the destructor
    // compare with.
    VolumeSerial(folder, mSerial);
    DWORD used = GetLogicalDrives();
    // Tries Y: down to E: and stops at the first that works. Bit 0 of the mask is A:, so Y: is bit
    // 24; its link is named y: in lower case. When none works, mLink stays empty and the
    // destructor does nothing.
    for (wchar_t letter = L'Y'; letter > L'D' && mLetter.empty(); --letter) {
        std::string link = drives + static_cast<char>(letter - L'A' + 'a') + ":";
        if (!(used & (1u << (letter - L'A'))) && RunOutsideWine({"/bin/ln", "-s", target, link})) {
            mLetter = std::wstring(1, letter) + L":";
            mLink = link;
        }
    }
    if (!mLetter.empty())
        AwaitSerialChange(folder, mSerial);
}

// Names the folder by a device link instead of a drive letter; mLetter then holds the device name
// as given. mFolder is not set, so the destructor removes the link without waiting for a serial.
MappedDrive::MappedDrive(const std::wstring &folder, const char *device)
{
    std::string target = UnixPath(folder), devices = DosDevices();
    if (target.empty() || devices.empty() || !RunOutsideWine({"/bin/ln", "-s", target, devices + device}))
        return;
    mLetter = std::wstring(device, device + strlen(device));
    mLink = devices + device;
}

// Makes the folder reachable as \\server\share, which Wine looks up under unc in its dosdevices
// folder. The server's folder has to exist before the link; the destructor removes the link only.
MappedDrive::MappedDrive(const std::wstring &folder, const char *server, const char *share)
{
    std::string target = UnixPath(folder), devices = DosDevices();
    std::string shares = devices + "unc/" + server;
    if (target.empty() || devices.empty() || !RunOutsideWine({"/bin/mkdir", "-p", shares})
        || !RunOutsideWine({"/bin/ln", "-s", target, shares + "/" + share}))
        return;
    mLetter = L"\\\\" + std::wstring(server, server + strlen(server)) + L"\\" + std::wstring(share, share + strlen(share));
    mLink = shares + "/" + share;
}

MappedDrive::~MappedDrive()
{
    if (mLink.empty())
        return;
    DWORD mapped = 0;
    // Read while the mapping still stands. Only a serial that differs from the one before the
    // mapping will change back; waiting for any other would take the full ten seconds.
    const bool there = !mFolder.empty() && VolumeSerial(mFolder, mapped);
    RunOutsideWine({"/bin/rm", "-f", mLink});
    if (there && mapped != mSerial)
        AwaitSerialChange(mFolder, mapped);
}

void BeforeNextInTheVault(long point, std::function<void()> action)
{
    using Seam = void(WINAPI *)(long, void(WINAPI *)(void *), void *);
    auto seam = reinterpret_cast<Seam>(GetProcAddress(GetModuleHandleW(L"ZemVault.dll"), "ZemVaultBeforeNext"));
    ASSERT_NE(nullptr, seam);
    // Static, because the DLL gets the slot's address, which has to stay valid after this function
    // returns. The point is the index, so it must be 0 to 7; a second action for the same point
    // replaces the first.
    static std::function<void()> actions[8];
    std::function<void()> &slot = actions[point];
    slot = std::move(action);
    seam(point, [](void *run) { (*static_cast<std::function<void()> *>(run))(); }, &slot);
}

void RemoveTree(const std::wstring &path)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // RemoveDirectoryW needs an empty folder, hence the children first and the search closed by
    // now.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

void CopyTree(const std::wstring &from, const std::wstring &to)
{
    // The result is ignored, as the folder may exist already; a tree can be copied over another,
    // whose files of the same name are overwritten.
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + L"\\" + name, to + L"\\" + name);
        else
            CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

void VaultTest::SetUpTestSuite()
{
    // Not freed here, so the module stays loaded for later lookups such as the one in
    // BeforeNextInTheVault.
    HMODULE module = LoadLibraryW(L"ZemVault.dll");
    ASSERT_NE(nullptr, module);
    auto registerServer = reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
}

void VaultTest::SetUp()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    mName = L"TestVault_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++gVaultNumber);
    mRoot = VaultFolder(std::wstring(temp) + mName);
    // An earlier run with the same process id may have left a folder of this name.
    RemoveTree(mRoot);
    ASSERT_EQ(S_OK, ZemCreateVault(mRoot.c_str(), mName.c_str()));
    mVault.Attach(Login().Detach());
    ASSERT_TRUE(mVault);
    ASSERT_EQ(S_OK, mVault->QueryInterface(&mAdmin));
    ASSERT_EQ(S_OK, mVault->QueryInterface(&mTesting));
}

void VaultTest::TearDown()
{
    mTesting.Release();
    mAdmin.Release();
    mVault.Release();
    RemoveTree(mRoot);
    std::wstring key = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults\\" + mName;
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

CComPtr<IZemVaultEx> VaultTest::Login()
{
    CComPtr<IZemVaultEx> vault;
    EXPECT_EQ(S_OK, vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER));
    if (!vault)
        return vault;
    EXPECT_EQ(S_OK, vault->LoginAuto(CComBSTR(mName.c_str()), 0));
    return vault;
}

std::wstring VaultTest::WriteLocal(const std::wstring &relative, const std::string &contents)
{
    std::wstring path = mRoot + L"\\" + relative;
    // Makes each folder below the root in turn: Parts\Brackets\plate.kdxprt gives Parts, then
    // Parts\Brackets. No backslash follows the file name, so it is not made a folder.
    for (size_t slash = path.find(L'\\', mRoot.size() + 1); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1))
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    // CREATE_ALWAYS fails on an existing read-only file.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

std::string VaultTest::ReadLocal(const std::wstring &path)
{
    std::string out;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Also the answer for a file that exists but cannot be opened, such as one open for writing,
    // as the share mode admits only readers.
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n)
        out.append(buffer, n);
    CloseHandle(file);
    return out;
}

CComPtr<IZemFolder> VaultTest::Folder(const std::wstring &relative)
{
    CComPtr<IZemFolder> root, folder;
    EXPECT_EQ(S_OK, mVault->QueryRootFolder(&root));
    if (relative.empty())
        return root;
    EXPECT_EQ(S_OK, root->CreateFolderPath(CComBSTR(relative.c_str()), 0, &folder));
    return folder;
}

bool VaultTest::Found(const std::wstring &relative)
{
    CComPtr<IZemFile> file;
    // S_OK alone counts: another success code such as S_FALSE is taken as not found.
    return mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\" + relative).c_str()), nullptr, &file) == S_OK;
}

long VaultTest::FolderIdOf(const std::wstring &relative)
{
    long id = 0;
    Folder(relative)->FolderId(&id);
    return id;
}

CComPtr<IZemFile> VaultTest::AddFile(const std::wstring &relative, const std::string &contents, bool checkIn)
{
    std::wstring path = WriteLocal(relative, contents);
    size_t slash = relative.find_last_of(L'\\');
    CComPtr<IZemFolder> folder = Folder(slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash));
    CComPtr<IZemFile> file;
    EXPECT_EQ(S_OK, folder->AddLocalFile(0, CComBSTR(path.c_str()), nullptr, 0, &file));
    if (file && checkIn) {
        EXPECT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"added"), 0, 0));
    }
    return file;
}

void VaultTest::SetConfigurations(long fileId, const std::vector<const wchar_t *> &names)
{
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
    for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i)
        SafeArrayPutElement(array, &i, CComBSTR(names[i]));
    EXPECT_EQ(S_OK, mAdmin->SetFileConfigurations(fileId, array));
    SafeArrayDestroy(array);
}

void VaultTest::AddReferences(long fileId, const std::vector<VaultIdPairRecord> &references)
{
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_BatchReferenceAdder, &utility));
    CComQIPtr<IZemBatchReferenceAdder> adder(utility);
    CComPtr<IRecordInfo> info;
    ASSERT_EQ(S_OK, GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 0, __uuidof(VaultIdPairRecord), &info));
    SAFEARRAY *pairs = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(references.size()), info);
    VaultIdPairRecord *data = nullptr;
    SafeArrayAccessData(pairs, reinterpret_cast<void **>(&data));
    std::copy(references.begin(), references.end(), data);
    SafeArrayUnaccessData(pairs);
    EXPECT_EQ(S_OK, adder->AddReferencesToFile(fileId, &pairs));
    SafeArrayDestroy(pairs);
    VARIANT_BOOL work = VARIANT_FALSE;
    EXPECT_EQ(S_OK, adder->PrepareReferences(0, &work));
    EXPECT_EQ(S_OK, adder->CommitReferences(&work));
}

PROCESS_INFORMATION VaultTest::StartContender(const std::wstring &dictionary, int rounds, const wchar_t *tag,
                                              const std::wstring &startEvent, bool churn)
{
    // In the order vault_contender reads its arguments. They are joined by spaces without quotes,
    // so no name may contain one.
    return StartContender(mName + L" " + dictionary + L" " + std::to_wstring(rounds) + L" " + tag + L" " + startEvent
                          + (churn ? L" churn" : L""));
}

PROCESS_INFORMATION VaultTest::StartContender(const std::wstring &arguments)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring contender = exe;
    contender = contender.substr(0, contender.find_last_of(L'\\') + 1) + L"vault_contender.exe";
    // Quoted because the path may contain spaces, and kept in a buffer of its own because
    // CreateProcessW may write into it. The caller owns the handles of the new process until
    // Finish closes them.
    std::wstring command = L"\"" + contender + L"\" " + arguments;
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    EXPECT_TRUE(CreateProcessW(contender.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    return process;
}

DWORD VaultTest::Finish(PROCESS_INFORMATION &process)
{
    // Lies above the codes the contender returns for failures (1000 to 1005), and is kept only if
    // the exit code cannot be read.
    DWORD code = 2000;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 120000));
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

std::wstring VaultTest::ErrorDescription()
{
    CComPtr<IErrorInfo> info;
    // Takes the thread's error object and clears it, so this works once per failure and only on
    // the thread that made the failing call.
    if (GetErrorInfo(0, &info) != S_OK)
        return L"<none>";
    CComBSTR text;
    info->GetDescription(&text);
    return text ? std::wstring(text) : std::wstring();
}

void ClearVersionData(VersionDataRecord &data)
{
    // SysFreeString accepts null, and the nulled pointers let the same record be cleared twice.
    for (BSTR *text : {&data.mbsRevision, &data.mbsWorkflowState, &data.mbsUser, &data.mbsComment}) {
        SysFreeString(*text);
        *text = nullptr;
    }
}
