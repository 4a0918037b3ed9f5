/*
 * Exercises MFC module state: which module's resources, instance handle and application object the
 * Afx calls use. A companion DLL logs its start and stop in an environment variable, which belongs
 * to the process and so can still be read after the DLL is gone. That variable and the fail switch
 * are shared, so the tests that run the DLL's entry code reset them before loading it.
 */
#include <afxdisp.h>
#include <afxwin.h>
#include <gtest/gtest.h>

namespace {

CString dllEvents()
{
    wchar_t events[512] = L"";
    GetEnvironmentVariableW(L"MFC_MODULE_DLL_EVENTS", events, ARRAYSIZE(events));
    return events;
}

// A null value removes a variable, so null for failInit lets the DLL start normally.
void resetDllEvents(const wchar_t *failInit)
{
    SetEnvironmentVariableW(L"MFC_MODULE_DLL_EVENTS", nullptr);
    SetEnvironmentVariableW(L"MFC_MODULE_DLL_FAIL_INIT", failInit);
}

// The linker places this symbol at the module's base, so its address equals the instance handle.
extern "C" IMAGE_DOS_HEADER __ImageBase;

} // namespace

TEST(AfxModuleState, ProgramTextsComeFromTheProgram)
{
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(&__ImageBase), AfxGetInstanceHandle());
    EXPECT_EQ(AfxGetInstanceHandle(), AfxGetResourceHandle());
    CString text;
    EXPECT_TRUE(text.LoadString(101));
    EXPECT_STREQ(L"text of the program", text);
    EXPECT_FALSE(text.LoadString(999));
    EXPECT_STREQ(L"text of the program", CString(MAKEINTRESOURCEW(101)));
    // This overload takes a string ID and loads the format text from the resources.
    text.Format(102, L"this", 2);
    EXPECT_STREQ(L"this and 2", text);
}

TEST(AfxModuleState, DllEntryRunsInitAndExitInstanceWithTheDllsResources)
{
    resetDllEvents(nullptr);
    HMODULE dll = LoadLibraryW(L"mfc_module_dll.dll");
    ASSERT_NE(nullptr, dll);
    EXPECT_STREQ(L"init text of the DLL;", dllEvents());

    auto loadText = reinterpret_cast<BOOL (*)(UINT, wchar_t *, int)>(GetProcAddress(dll, "ModuleDllLoadText"));
    auto instanceHandle = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(dll, "ModuleDllInstanceHandle"));
    auto appName = reinterpret_cast<const wchar_t *(*)()>(GetProcAddress(dll, "ModuleDllAppName"));
    ASSERT_TRUE(loadText && instanceHandle && appName);
    wchar_t text[64];
    EXPECT_TRUE(loadText(101, text, 64));
    EXPECT_STREQ(L"text of the DLL", text);
    // The program has a string 102 (the Format call above uses it), so a failure here shows that
    // the DLL does not fall back on the program's strings.
    EXPECT_FALSE(loadText(102, text, 64));
    EXPECT_EQ(dll, instanceHandle());
    EXPECT_STREQ(L"Module Test", appName());

    // The program's own state is untouched by the DLL.
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(&__ImageBase), AfxGetResourceHandle());
    EXPECT_EQ(nullptr, AfxGetApp());

    EXPECT_TRUE(FreeLibrary(dll));
    EXPECT_STREQ(L"init text of the DLL;exit;", dllEvents());
}

TEST(AfxModuleState, FailedInitInstanceFailsTheLoadAfterExitInstance)
{
    resetDllEvents(L"1");
    EXPECT_EQ(nullptr, LoadLibraryW(L"mfc_module_dll.dll"));
    EXPECT_STREQ(L"init text of the DLL;exit;", dllEvents());
    // Clears the switch, which would otherwise fail later loads in this process.
    resetDllEvents(nullptr);
}

TEST(AfxModuleState, ManageStateSwitchesResourcesForTheScope)
{
    // Mapped as data, the DLL runs no entry code, but its resources can be read.
    HMODULE dll = LoadLibraryExW(L"mfc_module_dll.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, dll);
    AFX_MODULE_STATE dllState = *AfxGetStaticModuleState();
    dllState.m_hCurrentResourceHandle = dll;
    CString text;
    {
        // Holds until the closing brace, where a destructor puts the former state back.
        AFX_MANAGE_STATE(&dllState);
        EXPECT_EQ(&dllState, AfxGetModuleState());
        text.LoadString(101);
        EXPECT_STREQ(L"text of the DLL", text);
    }
    EXPECT_EQ(AfxGetStaticModuleState(), AfxGetModuleState());
    text.LoadString(101);
    EXPECT_STREQ(L"text of the program", text);
    FreeLibrary(dll);
}

TEST(CWinApp, ApplicationObjectBecomesTheModulesApp)
{
    {
        CWinApp app(L"Named");
        EXPECT_EQ(&app, AfxGetApp());
        EXPECT_STREQ(L"Named", AfxGetAppName());
        EXPECT_TRUE(app.InitInstance());
        EXPECT_EQ(0, app.ExitInstance());
        {
            CWaitCursor wait;
            EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), GetCursor());
        }
    }
    EXPECT_EQ(nullptr, AfxGetApp());
}

TEST(AfxModuleState, DllCanUnloadOnlyWithNoObjectsOut)
{
    // S_OK here needs a lock count of zero, so locks taken earlier in the process must have been
    // undone.
    EXPECT_EQ(S_OK, AfxDllCanUnloadNow());
    AfxOleLockApp();
    EXPECT_EQ(S_FALSE, AfxDllCanUnloadNow());
    AfxOleUnlockApp();
    EXPECT_EQ(S_OK, AfxDllCanUnloadNow());
}
