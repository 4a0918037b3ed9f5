// The pipe notice as a serving process receives it.
#include <NoticePipeServer.h>
#include <VaultPipeNotice.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
// Builds the expected message: the code in 4 bytes, the path at 2 bytes a character and a 2-byte
// terminator left at zero. The path C:\a has 4 characters and gives 4 + 8 + 2 = 14 bytes.
std::vector<BYTE> request(DWORD code, const std::wstring &path)
{
    std::vector<BYTE> bytes(4 + 2 * path.size() + 2, 0);
    memcpy(bytes.data(), &code, 4);
    memcpy(bytes.data() + 4, path.data(), 2 * path.size());
    return bytes;
}

bool mutexIsFree()
{
    HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, VaultPipe::MutexName);
    if (!mutex)
        return true;
    bool free = false;
    // A mutex can be taken again by the thread that owns it, so a probe on the test's own thread
    // would succeed even if the notice had kept it. Another thread has to try.
    std::thread([&] {
        DWORD wait = WaitForSingleObject(mutex, 0);
        // An abandoned mutex also passes to the waiting thread, so it counts as free and is
        // released too.
        free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        if (free)
            ReleaseMutex(mutex);
    }).join();
    CloseHandle(mutex);
    return free;
}
} // namespace

TEST(VaultPipeNoticeTest, AServerReceivesTheExactBytes)
{
    NoticePipeServer server;
    ASSERT_TRUE(server.Serving());
    // 9 characters of folder and 291 of name make 300; the notice sends the first 260, so the
    // message has 4 + 520 + 2 = 526 bytes.
    const std::wstring longPath = L"C:\\Vault\\" + std::wstring(291, L'x');
    const struct { std::wstring path; std::vector<BYTE> expected; } cases[] = {
        {L"C:\\Vault\\a.pdf", request(1, L"C:\\Vault\\a.pdf")},
        {L"", {1, 0, 0, 0, 0, 0}},
        {longPath, request(1, longPath.substr(0, 260))},
    };
    for (const auto &c : cases)
        gvNotifyVaultPipe(1, c.path.c_str());
    auto requests = server.Requests();
    ASSERT_EQ(3u, requests.size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(cases[i].expected, requests[i]) << i;
    EXPECT_EQ(526u, requests[2].size());
    EXPECT_TRUE(mutexIsFree());
}

TEST(VaultPipeNoticeTest, WithoutAServerTheNoticeReturns)
{
    gvNotifyVaultPipe(1, L"C:\\Vault\\a.pdf");
    EXPECT_TRUE(mutexIsFree());
}

// A server that takes the request and never answers: the notice gives up after its bounded wait.
TEST(VaultPipeNoticeTest, AServerThatNeverAnswersDoesNotHangTheNotice)
{
    HANDLE pipe = CreateNamedPipeW(VaultPipe::PipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 1024, 1024, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<BYTE> received(1024);
    DWORD size = 0;
    std::thread server([&] {
        ConnectNamedPipe(pipe, nullptr);
        ReadFile(pipe, received.data(), 1024, &size, nullptr);
        // Keeps the pipe open without a reply until the notice has returned; the 30 seconds bound
        // the thread if the event never comes.
        WaitForSingleObject(done, 30000);
    });
    gvNotifyVaultPipe(1, L"C:\\a");
    SetEvent(done);
    server.join();
    CloseHandle(pipe);
    CloseHandle(done);
    received.resize(size);
    EXPECT_EQ(request(1, L"C:\\a"), received);
    EXPECT_TRUE(mutexIsFree());
}
