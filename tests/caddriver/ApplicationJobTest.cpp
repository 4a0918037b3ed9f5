#include <ApplicationJob.h>
#include <gtest/gtest.h>
#include <string>

// The job goes with the add-in's module, and the applications in it go with it: a driver that let
// go of its application leaves none running once the module is unloaded.
TEST(ApplicationJobTest, AProcessStartedInTheJobEndsWhenTheJobGoes)
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\" --gtest_list_tests";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION created = {};
    bool inJob = false;
    {
        ApplicationJob job;
        ASSERT_TRUE(job.mbStart(&line[0], startup, created, inJob));
        EXPECT_TRUE(inJob);
        BOOL inAJob = FALSE;
        EXPECT_TRUE(IsProcessInJob(created.hProcess, nullptr, &inAJob));
        EXPECT_TRUE(inAJob);
    }
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(created.hProcess, 10000));
    TerminateProcess(created.hProcess, 0);
    CloseHandle(created.hProcess);
    CloseHandle(created.hThread);
}
