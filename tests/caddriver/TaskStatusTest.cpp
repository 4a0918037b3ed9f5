// Pause, resume and cancel requests of a running task instance, set as the client's task list
// sets them, with the 5000 ms polls replaced.
#include "VaultFixture.h"
#include <TaskStatus.h>
#include <comdef.h>
#include <functional>

namespace
{
// Runs the test's step at every poll instead of waiting.
class StepSleeper : public Sleeper
{
public:
    // Gets the number of the poll, counted from 1, as the wait is recorded before the call. It
    // must be set before a poll can wait: calling an empty std::function throws.
    std::function<void(int)> step;
    std::vector<DWORD> waits;
    void mvSleep(DWORD milliseconds) override
    {
        waits.push_back(milliseconds);
        step(static_cast<int>(waits.size()));
    }
};

class TaskStatusTest : public VaultTest
{
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        CComPtr<IZemTaskSetup> setup;
        ASSERT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(L"Print"), VARIANT_TRUE, &setup));
        ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Print"), &mInstance));
        mInstance->ReadInstanceId(&mId);
    }

    // Sets the status from outside by the instance's id, while the code under test works on
    // mInstance.
    void setStatus(long status) { ASSERT_EQ(S_OK, mTesting->SetInstanceStatus(mId, status)); }

    long status()
    {
        long value = 0;
        mInstance->ReadInstanceStatus(&value);
        return value;
    }

    // Turns the outcome into one number: S_OK for a normal return, otherwise the HRESULT thrown. A
    // cancel throws 1, which is a success code, so FAILED() would not notice it.
    HRESULT poll()
    {
        try
        {
            gvCheckPauseOrCancel(mInstance, mSleeper);
            return S_OK;
        }
        catch (const _com_error &error)
        {
            return error.Error();
        }
    }

    CComPtr<IZemTaskInstance> mInstance;
    CComBSTR mId;
    StepSleeper mSleeper;
};
} // namespace

TEST_F(TaskStatusTest, APauseWaitsForResumeOrCancel)
{
    struct Case
    {
        long afterPause;
        HRESULT result;
        // After a resume the status must be running again; a cancel request is left standing.
        long finalStatus;
    } cases[] = {{e_statusResumeRequested, S_OK, e_statusRunning}, {e_statusCancelRequested, 1, e_statusCancelRequested}};
    for (const Case &c : cases)
    {
        mSleeper.waits.clear();
        std::vector<long> seen;
        // Set anew in each round, since it refers to that round's c and seen. The status changes
        // in the third poll, so exactly three waits are expected.
        mSleeper.step = [&](int poll) {
            seen.push_back(status());
            if (poll == 3)
                setStatus(c.afterPause);
        };
        setStatus(e_statusPauseRequested);
        EXPECT_EQ(c.result, poll());
        EXPECT_EQ((std::vector<DWORD>{5000, 5000, 5000}), mSleeper.waits);
        // The request must already have become "paused" before the first wait.
        EXPECT_EQ((std::vector<long>{e_statusPaused, e_statusPaused, e_statusPaused}), seen);
        EXPECT_EQ(c.finalStatus, status());
    }
}

TEST_F(TaskStatusTest, CancelThrowsOneAndOtherStatesGoOnAtOnce)
{
    // Any wait in this test is a failure, since none of these states has something to wait for.
    mSleeper.step = [](int) { FAIL() << "no wait expected"; };
    setStatus(e_statusCancelRequested);
    EXPECT_EQ(1, poll());
    setStatus(e_statusRunning);
    EXPECT_EQ(S_OK, poll());
    // A status that cannot be read must surface as its own HRESULT, not as a cancel or as a reason
    // to go on.
    mTesting->FailOperation(CComBSTR(L"ReadInstanceStatus"), E_ACCESSDENIED, 1);
    EXPECT_EQ(E_ACCESSDENIED, poll());
}
