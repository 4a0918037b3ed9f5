// The stand-in CAD application driven from another process as the task add-in drives it: start,
// attach through the running-object table, the driver's operations, the close steps.
#include <gtest/gtest.h>

#include "KrdxProcess.h"

namespace {

// Copies the text and leaves the BSTR to the caller, who still has to free it. A null BSTR, which
// COM treats as empty, gives an empty string.
std::wstring Text(BSTR text)
{
    return text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

class KrdxApplicationTest : public testing::Test {
protected:
    // Called by the tests and not from SetUp, so that each can choose its switches. A failed
    // ASSERT in here leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Start(const std::wstring &switches = L"/B")
    {
        process.reset(new KrdxProcess(switches));
        ASSERT_EQ(S_OK, process->Attach(&app));
    }
    void TearDown() override
    {
        EndApplication(app, process);
    }

    std::unique_ptr<KrdxProcess> process;
    IKrdx *app = nullptr;
};

// Starts a new process for each of the two names, with its process id in place of %lu, and
// attaches through that name alone.
TEST_F(KrdxApplicationTest, RegistersUnderEitherMoniker)
{
    for (const wchar_t *format : {L"Kadrix_PID_%lu", L"Kadrix_LaunchComplete_PID_%lu"}) {
        process.reset(new KrdxProcess(L"/B"));
        ASSERT_EQ(S_OK, process->Attach(&app, format));
        // Ends this process before the next pass starts another. The framework calls TearDown once
        // more afterwards, so EndApplication has to cope with an application that has already
        // ended.
        TearDown();
    }
}

TEST_F(KrdxApplicationTest, ReportsItsVersion)
{
    ASSERT_NO_FATAL_FAILURE(Start());

    BSTR revision = nullptr;
    ASSERT_EQ(S_OK, app->AppRevisionNumber(&revision));
    EXPECT_EQ(L"33.1.0", Text(revision));
    SysFreeString(revision);

    BSTR base = nullptr, current = nullptr, hotFixes = nullptr;
    ASSERT_EQ(S_OK, app->AppVersionTexts(&base, &current, &hotFixes));
    EXPECT_EQ(L"kx2025_1", Text(base));
    EXPECT_EQ(L"kx2025_1.0", Text(current));
    EXPECT_EQ(L"", Text(hotFixes));
    SysFreeString(base);
    SysFreeString(current);
    SysFreeString(hotFixes);
}

TEST_F(KrdxApplicationTest, Command60029AnswersTheRegressionModeOfTheStart)
{
    // The same command must answer differently depending on the start switch, which rules out a
    // constant reply.
    const struct {
        const wchar_t *switches;
        VARIANT_BOOL regression;
    } cases[] = {{L"/R", VARIANT_TRUE}, {L"/B", VARIANT_FALSE}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.switches);
        ASSERT_NO_FATAL_FAILURE(Start(c.switches));
        VARIANT empty, result;
        VariantInit(&empty);
        ASSERT_EQ(S_OK, app->AppRunCommand(60029, empty, &result));
        EXPECT_EQ(VT_BOOL, V_VT(&result));
        EXPECT_EQ(c.regression, V_BOOL(&result));
        // The neighbouring command id is refused, so 60029 is not merely one of many that succeed.
        EXPECT_EQ(E_INVALIDARG, app->AppRunCommand(60030, empty, &result));
        TearDown();
    }
}

// Makes the driver's calls in their usual groups, then reads the application's call log to see
// that they arrived with the right values and in order.
TEST_F(KrdxApplicationTest, SettingsSwitchesAndFrameAsTheDriverUsesThem)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    VARIANT_BOOL value = VARIANT_FALSE, ok = VARIANT_FALSE;
    EXPECT_EQ(S_OK, app->AppSetToggle(290, VARIANT_TRUE));
    EXPECT_EQ(S_OK, app->AppSetToggle(291, VARIANT_TRUE));
    EXPECT_EQ(S_OK, app->AppSetIntegerValue(253, 0, &ok));
    EXPECT_EQ(VARIANT_TRUE, ok);
    EXPECT_EQ(S_OK, app->AppGetToggle(290, &value));
    EXPECT_EQ(VARIANT_TRUE, value);
    // This toggle was not set above, so it shows that setting 290 and 291 did not turn on others.
    EXPECT_EQ(S_OK, app->AppGetToggle(347, &value));
    EXPECT_EQ(VARIANT_FALSE, value);
    EXPECT_EQ(S_OK, app->AppSwitchA(VARIANT_FALSE));
    EXPECT_EQ(S_OK, app->AppSwitchB(VARIANT_TRUE));
    EXPECT_EQ(S_OK, app->AppSwitchC(30, VARIANT_FALSE));
    EXPECT_EQ(S_OK, app->AppSwitchD(0));

    IDispatch *frameObject = nullptr;
    ASSERT_EQ(S_OK, app->AppGetFrame(&frameObject));
    IKrdxFrame *frame = nullptr;
    ASSERT_EQ(S_OK, frameObject->QueryInterface(__uuidof(IKrdxFrame), reinterpret_cast<void **>(&frame)));
    long window = 0;
    ASSERT_EQ(S_OK, frame->FrameMainWindow(&window));
    DWORD owner = 0;
    // The window handle travels as a long. Looking up its owner proves that it is a real window of
    // the started process.
    GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<LONG_PTR>(window)), &owner);
    EXPECT_EQ(process->Id(), owner);
    frame->Release();
    frameObject->Release();

    IKrdxTesting *testing = nullptr;
    ASSERT_EQ(S_OK, app->QueryInterface(__uuidof(IKrdxTesting), reinterpret_cast<void **>(&testing)));
    BSTR log = nullptr;
    ASSERT_EQ(S_OK, testing->get_CallLog(&log));
    // The search text spans several lines, so these calls must stand next to each other in the
    // log. VARIANT_TRUE, which is -1, is logged as 1.
    EXPECT_NE(std::wstring::npos, Text(log).find(L"AppSetToggle 290 1\nAppSetToggle 291 1\nAppSetIntegerValue 253 0\n"));
    EXPECT_NE(std::wstring::npos, Text(log).find(L"AppSwitchA 0\nAppSwitchB 1\nAppSwitchC 30 0\nAppSwitchD 0\n"));
    SysFreeString(log);
    testing->Release();
}

TEST_F(KrdxApplicationTest, CloseStepAndExitEndTheProcess)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(S_OK, app->AppCloseStep(VARIANT_TRUE, &done));
    EXPECT_EQ(VARIANT_TRUE, done);
    ASSERT_EQ(S_OK, app->AppExit());
    // Gives up the reference before waiting, and clears the pointer so that TearDown does not
    // release it again.
    app->Release();
    app = nullptr;
    EXPECT_EQ(0u, process->WaitForExit(10000));
}

// Ends the process without AppExit: once the close step has run, releasing the last reference must
// be enough.
TEST_F(KrdxApplicationTest, AfterTheCloseStepTheLastReferenceEndsTheProcess)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(S_OK, app->AppCloseStep(VARIANT_TRUE, &done));
    // The close step withdraws the application from the table.
    IKrdx *again = nullptr;
    // S_FALSE means that no application was found under the name.
    EXPECT_EQ(S_FALSE, process->Attach(&again, L"Kadrix_PID_%lu", 300));
    app->Release();
    app = nullptr;
    EXPECT_EQ(0u, process->WaitForExit(10000));
}

} // namespace
