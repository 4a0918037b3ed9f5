// One run of a task instance at a time: the lock is the instance's named mutex, owned by the run.
#include <TaskRunLock.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace
{
constexpr wchar_t kInstance[] = L"{LOCK-TEST}";
constexpr wchar_t kMutexName[] = L"HarnockTaskRun_{LOCK-TEST}";

HRESULT takeOnOtherThread()
{
    HRESULT hr = E_FAIL;
    std::thread([&] {
        TaskRunLock lock;
        hr = lock.mlTake(kInstance);
    }).join();
    return hr;
}
} // namespace

// A run holds the lock against runs on other threads and a run started inside it on its own
// thread; once it ends, the next run takes it.
TEST(TaskRunLockTest, ARunningInstanceRefusesOtherRunsUntilItEnds)
{
    {
        TaskRunLock first;
        ASSERT_EQ(S_OK, first.mlTake(kInstance));
        EXPECT_EQ(TaskRunLock::kInstanceRunning, takeOnOtherThread()) << "another thread";
        TaskRunLock nested;
        EXPECT_EQ(TaskRunLock::kInstanceRunning, nested.mlTake(kInstance)) << "the same thread";
        TaskRunLock otherInstance;
        EXPECT_EQ(S_OK, otherInstance.mlTake(L"{LOCK-TEST-2}")) << "another instance";
    }
    EXPECT_EQ(S_OK, takeOnOtherThread());
}

// A refused run's handle, or anyone's, keeps the name alive after the first run ended: no run
// holds the instance, so the next one takes it.
TEST(TaskRunLockTest, AHandleToTheNameIsNoRun)
{
    auto first = std::make_unique<TaskRunLock>();
    ASSERT_EQ(S_OK, first->mlTake(kInstance));
    HANDLE refused = CreateMutexW(nullptr, FALSE, kMutexName);
    ASSERT_TRUE(refused);
    first.reset();
    EXPECT_EQ(S_OK, takeOnOtherThread());
    CloseHandle(refused);
}

// A host killed mid-run leaves the mutex abandoned: its instance is not running any more.
TEST(TaskRunLockTest, AnAbandonedLockIsTaken)
{
    std::thread([] {
        // The run's thread ends without its lock's end, as a killed host's does.
        TaskRunLock *killed = new TaskRunLock;
        EXPECT_EQ(S_OK, killed->mlTake(kInstance));
    }).join();
    TaskRunLock next;
    EXPECT_EQ(S_OK, next.mlTake(kInstance));
}

// A lock that cannot be made is reported as its own failure, not as a running instance.
TEST(TaskRunLockTest, AFailureToMakeTheLockIsReportedAsItself)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, L"HarnockTaskRun_{LOCK-TEST-EVENT}");
    ASSERT_TRUE(event);
    TaskRunLock lock;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), lock.mlTake(L"{LOCK-TEST-EVENT}"));
    CloseHandle(event);
}
