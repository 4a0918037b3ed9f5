// The tests' way of starting the client: a start that fails is a failure of the test with the
// system's reason for each try, never a bare exit code of ~0 and no output.
#include "ClientProcess.h"
#include <gtest/gtest-spi.h>

TEST(ClientProcess, AProgramThatDoesNotStartFailsTheTestWithTheReasonOfEachTry)
{
    testing::TestPartResultArray failures;
    ClientRun run;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        run = RunProgram(TestFolder() + L"no such program.exe", L"");
    }
    ASSERT_EQ(1, failures.size());
    const std::string message = failures.GetTestPartResult(0).message();
    EXPECT_NE(std::string::npos, message.find("no such program.exe did not start:\n  start 1: 0x80070002 (")) << message;
    EXPECT_NE(std::string::npos, message.find("\n  start 3: 0x80070002 (")) << message;
    EXPECT_EQ(std::string::npos, message.find("start 4")) << message;
    EXPECT_EQ(~0ul, run.exitCode);
    EXPECT_EQ(L"", run.output);
}
