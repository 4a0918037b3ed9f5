/*
 * Exercises the MFC locks and worker threads with real threads. Locks are mostly tried with a
 * timeout of 0, so a busy object gives FALSE at once instead of blocking. Critical sections and
 * mutexes let their owning thread in again, so exclusion is tested through onOtherThread, which
 * runs a callable on a worker and waits for its result.
 */
#include <afxmt.h>
#include <afxwin.h>
#include <gtest/gtest.h>

namespace {

// Runs fn on another thread and returns its result.
template <class FN> BOOL onOtherThread(FN fn)
{
    struct Call
    {
        FN fn;
        BOOL result;
    } call = {fn, FALSE};
    // The worker writes into call on this function's stack, which stays valid because the function
    // waits for the thread without a time limit.
    CWinThread *pThread = AfxBeginThread([](LPVOID p) -> UINT {
        Call *pCall = static_cast<Call *>(p);
        pCall->result = pCall->fn();
        return 0;
    }, &call, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    // The thread starts suspended so that this is set before it can end. With auto-delete on, the
    // object and its handle could be gone before the wait.
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    WaitForSingleObject(pThread->m_hThread, INFINITE);
    delete pThread;
    return call.result;
}

} // namespace

TEST(CEvent, AutoResetByDefault)
{
    CEvent event;
    EXPECT_FALSE(event.Lock(0));
    EXPECT_TRUE(event.SetEvent());
    // The successful lock uses up the signal, so the next one fails; the manual event below stays
    // signalled until ResetEvent.
    EXPECT_TRUE(event.Lock(0));
    EXPECT_FALSE(event.Lock(0));

    CEvent manual(TRUE, TRUE);
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.ResetEvent());
    EXPECT_FALSE(manual.Lock(0));
}

TEST(CCriticalSection, ReentrantAndHeldAgainstOtherThreads)
{
    CCriticalSection section;
    EXPECT_TRUE(section.Lock());
    {
        CSingleLock again(&section, TRUE);
        EXPECT_TRUE(again.IsLocked());
    }
    // The inner lock gave back only one of two entries, so the section is still held by this
    // thread.
    EXPECT_FALSE(onOtherThread([&] { return TryEnterCriticalSection(&section.m_sect); }));
    EXPECT_TRUE(section.Unlock());
    EXPECT_TRUE(onOtherThread([&] {
        BOOL entered = TryEnterCriticalSection(section);
        if (entered)
            LeaveCriticalSection(section);
        return entered;
    }));
}

TEST(CMutex, NamedMutexIsSharedAndLockReleasesAtScopeEnd)
{
    CMutex first(FALSE, L"MfcTestMutex");
    CMutex second(FALSE, L"MfcTestMutex");
    {
        CSingleLock lock(&first);
        EXPECT_TRUE(lock.Lock(0));
        EXPECT_FALSE(onOtherThread([&] { return second.Lock(0); }));
    }
    EXPECT_TRUE(onOtherThread([&] {
        // The lock is released when the callable returns, before the worker ends, so the mutex
        // isn't left abandoned.
        CSingleLock lock(&second);
        return lock.Lock(0);
    }));
}

TEST(CWinThread, WorkerKeptByTheCallerOutlivesItsThread)
{
    CEvent stop;
    CWinThread *pThread = AfxBeginThread([](LPVOID p) -> UINT {
        static_cast<CEvent *>(p)->Lock();
        return 42;
    }, &stop, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, pThread);
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, pThread->GetThreadPriority());
    EXPECT_NE(0u, pThread->m_nThreadID);
    pThread->m_bAutoDelete = FALSE;
    // ResumeThread returns the previous suspend count, 1 for a thread created suspended.
    EXPECT_EQ(1u, pThread->ResumeThread());
    stop.SetEvent();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(*pThread, 5000));
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(pThread->m_hThread, &exitCode));
    EXPECT_EQ(42u, exitCode);
    delete pThread;
}
