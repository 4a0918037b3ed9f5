#pragma once
// The task run's fixture: a vault with two parts and a drawing, the task add-in with short real
// waits, and the helpers that set up, run and check task instances.
#include "KrdxFaultProfile.h"
#include "OwnProcess.h"
#include "ScriptTemplate.h"
#include "VaultFixture.h"
#include <CHarnock.h>
#include <TaskStatus.h>
#include <comdef.h>
#include <functional>
#include <set>

namespace
{
// Short real waits. onWait sees every wait of the run's own thread (the watchdog's are not
// shown): the waits for an application to register and for it to end, and the pause polls.
class WatchingSleeper : public Sleeper
{
public:
    std::function<void()> onWait;
    void mvSleep(DWORD milliseconds) override
    {
        mvSeeWait();
        Sleep(milliseconds > 20 ? 20 : milliseconds);
    }
    bool mbWaitForEvent(HANDLE event, DWORD milliseconds) override
    {
        mvSeeWait();
        return WaitForSingleObject(event, milliseconds > 20 ? 20 : milliseconds) == WAIT_OBJECT_0;
    }

private:
    void mvSeeWait()
    {
        if (onWait && GetCurrentThreadId() == m_runThread)
            onWait();
    }

    DWORD m_runThread = GetCurrentThreadId();
};

// What a test tells the host of its own that it kills (see runKilledHost).
constexpr wchar_t kKilledVault[] = L"HARNOCK_TEST_KILLED_VAULT";
constexpr wchar_t kKilledInstance[] = L"HARNOCK_TEST_KILLED_INSTANCE";
constexpr wchar_t kKillAt[] = L"HARNOCK_TEST_KILL_AT";

std::wstring environmentText(const wchar_t *name)
{
    wchar_t value[MAX_PATH] = L"";
    GetEnvironmentVariableW(name, value, MAX_PATH);
    return value;
}

constexpr char kPartA[] = "KRDX document 1\ntype part\nconfiguration \"Default\"\nconfiguration \"Light\"\n";
constexpr char kPartB[] = "KRDX document 1\ntype part\nconfiguration \"Default\"\n";
constexpr char kDrawing[] = "KRDX document 1\ntype drawing\nsheet \"Sheet1\" A3\nsheet \"Sheet2\" A4\n";

class TaskRunTest : public VaultTest
{
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        ASSERT_EQ(S_OK, CComObject<CHarnock>::CreateInstance(&mAddIn));
        mHolder = mAddIn->GetUnknown();
        mAddIn->mvSetSleeper(mSleeper);
        mSleeper.onWait = [this] { mvNoteProcess(); };
        // A host that a test kills works on that test's vault (see adoptVault): none of its own.
        if (!environmentText(kKilledVault).empty())
            return;
        ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Number"), 1, 0, &mNumber));
        mFiles = {addCadFile(L"Parts\\a.kdxprt", kPartA, {L"Default", L"Light"}, L"A:1"),
                  addCadFile(L"Parts\\b.kdxprt", kPartB, {L"Default"}, L"B:2"),
                  addCadFile(L"Drawings\\c.kdxdrw", kDrawing, {L"@"}, L"C:3")};
    }

    CComPtr<IZemFile> addCadFile(const std::wstring &path, const char *text, std::vector<const wchar_t *> confs,
                                 const wchar_t *number)
    {
        CComPtr<IZemFile> file = AddFile(path, text, false);
        long id = 0;
        file->FileId(&id);
        SetConfigurations(id, confs);
        CComPtr<IUnknown> utility;
        mVault->OpenUtility(ZemUtil_BatchValueUpdater, &utility);
        CComQIPtr<IZemBatchValueUpdater> updater(utility);
        EXPECT_EQ(S_OK, updater->SetFileValue(id, mNumber, CComVariant(number), nullptr, 3));
        SAFEARRAY *errors = nullptr;
        updater->CommitValues(&errors, 0);
        SafeArrayDestroy(errors);
        EXPECT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"first"), 0, 0));
        return file;
    }

    CComPtr<IZemTaskInstance> prepare(const wchar_t *name, std::vector<std::pair<const wchar_t *, _variant_t>> values)
    {
        CComPtr<IZemTaskSetup> setup;
        EXPECT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(name), VARIANT_TRUE, &setup));
        for (auto &value : values)
            EXPECT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(value.first), value.second));
        CComPtr<IZemTaskInstance> instance;
        EXPECT_EQ(S_OK, mVault->LaunchTask(CComBSTR(name), &instance));
        return instance;
    }

    // A selection entry: a file's path and ids as the vault hands them over.
    struct Item
    {
        std::wstring path;
        long fileId = 0;
        long folderId = 0;
        long kind = 1; // 1 file, 2 folder
    };

    static Item itemOf(IZemFile *file)
    {
        Item item;
        CComBSTR path;
        file->FileId(&item.fileId);
        file->FileFolderId(&item.folderId);
        file->LocalPathInFolder(item.folderId, &path);
        item.path = path.m_str ? path.m_str : L"";
        return item;
    }

    // Hook 43 on the files, by the test's add-in unless another one is given.
    HRESULT run(IZemTaskInstance *instance, std::vector<IZemFile *> files, CHarnock *addIn = nullptr)
    {
        std::vector<Item> items;
        for (IZemFile *file : files)
            items.push_back(itemOf(file));
        return runItems(instance, items, addIn);
    }

    // Hook 43 on file b, with act run once at the first wait after the application wrote the output
    // over what stood at its path (the wait for the application's end, before the output pass);
    // whether it ran.
    bool runActingOnceWritten(IZemTaskInstance *instance, const std::wstring &output, const std::string &before,
                              const std::function<void()> &act)
    {
        bool acted = false;
        std::function<void()> noteProcess = mSleeper.onWait;
        mSleeper.onWait = [&] {
            noteProcess();
            if (!acted && GetFileAttributesW(output.c_str()) != INVALID_FILE_ATTRIBUTES && ReadLocal(output) != before) {
                acted = true;
                act();
            }
        };
        EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
        mSleeper.onWait = noteProcess;
        return acted;
    }

    HRESULT runItems(IZemTaskInstance *instance, const std::vector<Item> &selection, CHarnock *addIn = nullptr)
    {
        IRecordInfo *info = nullptr;
        EXPECT_EQ(S_OK, GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 0, __uuidof(ZemCmdEntry), &info));
        SAFEARRAY *items = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(selection.size()), info);
        info->Release();
        ZemCmdEntry *entries = nullptr;
        SafeArrayAccessData(items, reinterpret_cast<void **>(&entries));
        for (size_t i = 0; i < selection.size(); ++i)
        {
            entries[i].mlObjectID = selection[i].fileId;
            entries[i].mlFolderID = selection[i].folderId;
            entries[i].mbsPath = SysAllocString(selection[i].path.c_str());
            entries[i].mlKind = selection[i].kind;
        }
        SafeArrayUnaccessData(items);
        CComPtr<IDispatch> vault;
        mVault->QueryInterface(&vault);
        ZemCmd other{};
        ZemCmd &command = addIn ? other : mCommand;
        command = ZemCmd{};
        command.mlCmdKind = VaultCmd_TaskRun;
        command.mpoVault = vault;
        command.mpoExtra = instance;
        HRESULT hr = (addIn ? addIn : mAddIn)->HandleVaultCommand(&command, &items);
        SafeArrayDestroy(items);
        return hr;
    }

    std::vector<IZemFile *> allFiles() { return {mFiles[0], mFiles[1], mFiles[2]}; }

    // The application the driver holds; every stop waits for its end, so each one is seen.
    void mvNoteProcess()
    {
        if (DWORD id = mAddIn->moKXManager().mlProcessId())
            mProcesses.insert(id);
    }

    void expectInVaultAndCheckedIn(const std::wstring &relative)
    {
        std::wstring path = mRoot + L"\\" + relative;
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << relative;
        CComPtr<IZemFile> file;
        EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(path.c_str()), nullptr, &file)) << relative;
        VARIANT_BOOL checkedOut = VARIANT_TRUE;
        if (file)
            file->IsCheckedOut(&checkedOut);
        EXPECT_EQ(VARIANT_FALSE, checkedOut) << relative;
    }

    void expectStatus(IZemTaskInstance *instance, long status, HRESULT result, const wchar_t *text)
    {
        long value = 0, hr = 0;
        CComBSTR reported;
        instance->ReadInstanceStatus(&value);
        instance->ReadStatusText(&hr, &reported);
        EXPECT_EQ(status, value);
        EXPECT_EQ(result, hr);
        EXPECT_STREQ(text, reported.m_str ? reported.m_str : L"");
    }

    void expectProgress(IZemTaskInstance *instance, long total, long current)
    {
        long t = 0, c = 0;
        CComBSTR text;
        instance->ReadProgress(&t, &c, &text);
        EXPECT_EQ(total, t);
        EXPECT_EQ(current, c);
    }

    void expectNoCadProcessLeft()
    {
        EXPECT_FALSE(mProcesses.empty());
        for (DWORD id : mProcesses)
        {
            HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
            if (process)
            {
                EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 0)) << id;
                CloseHandle(process);
            }
        }
        EXPECT_EQ(0u, mAddIn->moKXManager().mlProcessId());
    }

    std::wstring writtenPath() { return mRoot + L"\\written.txt"; }

    // A custom macro that opens a Unicode file and writes into it with "f.Write " and the text.
    std::wstring writingMacro(const std::wstring &text)
    {
        DeleteFileW(writtenPath().c_str());
        std::wstring macro = scriptTemplate(211);
        macro.insert(macro.find(L"End Sub"), L"Dim f\r\nSet f = CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" +
                                                 writtenPath() + L"\", True, True)\r\nf.Write " + text + L"\r\nf.Close\r\n");
        return macro;
    }

    // What the macro wrote, or "(nothing)".
    std::wstring written()
    {
        if (GetFileAttributesW(writtenPath().c_str()) == INVALID_FILE_ATTRIBUTES)
            return L"(nothing)";
        std::string bytes = ReadLocal(writtenPath());
        return bytes.size() < 2 ? std::wstring()
                                : std::wstring(reinterpret_cast<const wchar_t *>(bytes.data() + 2), (bytes.size() - 2) / 2);
    }

    // Logs in to another test's vault in place of this test's own, which goes.
    void adoptVault(const std::wstring &name)
    {
        mTesting.Release();
        mAdmin.Release();
        mVault.Release();
        RemoveTree(mRoot);
        RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults\\" + mName).c_str());
        mName = name;
        mVault.Attach(Login().Detach());
        ASSERT_TRUE(mVault);
        CComBSTR root;
        ASSERT_EQ(S_OK, mVault->QueryRootPath(&root));
        mRoot = root.m_str;
        ASSERT_EQ(S_OK, mVault->QueryInterface(&mAdmin));
        ASSERT_EQ(S_OK, mVault->QueryInterface(&mTesting));
    }

    // A host of its own runs the instance and is killed at the step named (see the test named,
    // DISABLED_AHostKilledAtAStep by default); its exit code, and its process id when asked.
    DWORD runKilledHost(const wchar_t *step, IZemTaskInstance *instance,
                        const wchar_t *test = L"TaskRunTest.DISABLED_AHostKilledAtAStep", DWORD *processId = nullptr)
    {
        HANDLE host = startKilledHost(step, instance, test, processId);
        return host ? glEndCode(host) : 1;
    }

    // The same, started: the host's process handle (see glEndCode). Without an instance and a step
    // the host is told only its vault, and learns the rest from the test later.
    HANDLE startKilledHost(const wchar_t *step, IZemTaskInstance *instance, const wchar_t *test, DWORD *processId)
    {
        CComBSTR id;
        if (instance) {
            EXPECT_EQ(S_OK, instance->ReadInstanceId(&id));
        }
        const std::pair<const wchar_t *, const wchar_t *> told[] = {
            {kKilledVault, mName.c_str()}, {kKilledInstance, id.m_str}, {kKillAt, step}};
        for (const auto &variable : told)
            SetEnvironmentVariableW(variable.first, variable.second);
        HANDLE host = ghStartTestInOwnProcess(test, nullptr, processId);
        for (const auto &variable : told)
            SetEnvironmentVariableW(variable.first, nullptr);
        EXPECT_TRUE(host) << "the host's start";
        return host;
    }

    CComObject<CHarnock> *mAddIn = nullptr;
    CComPtr<IUnknown> mHolder;
    KrdxFaultProfile mFaults;
    WatchingSleeper mSleeper;
    std::set<DWORD> mProcesses;
    long mNumber = 0;
    std::vector<CComPtr<IZemFile>> mFiles;
    ZemCmd mCommand{};
};

std::vector<std::pair<const wchar_t *, _variant_t>> convertValues(
    long format, const wchar_t *pattern = L"<VaultPath>\\Out\\<Filename>-<Configuration>-%Number%")
{
    return {{L"__type", 1L},
            {L"__script", scriptTemplate(209).c_str()},
            {L"__kx_version", 0L},
            {L"FileFormat", format},
            {L"OutputPath", pattern},
            {L"ErrorLogPath", L"Logs"},
            {L"UsedVariables", L"Number"},
            {L"FileConfs", 4L},
            {L"OutputConfs", 2L},
            {L"FileSheets", 2L},
            {L"OutputSheets", 2L},
            {L"ReplaceOutput", _variant_t(false)},
            {L"RefToSource", _variant_t(true)}};
}
} // namespace
