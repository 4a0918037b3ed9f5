// The client serves the task add-in's pipe notices while it runs and lists them.
#include "VaultClient.h"
#include "VaultFixture.h"

namespace {

// One request as a notice's sender makes it: a message, then the reply read.
std::vector<BYTE> SendOnPipe(const std::vector<BYTE> &message)
{
    HANDLE pipe = CreateFileW(NoticePipeServer::PipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, pipe);
    DWORD mode = PIPE_READMODE_MESSAGE, n = 0;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    EXPECT_TRUE(WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &n, nullptr));
    std::vector<BYTE> reply(256);
    EXPECT_TRUE(ReadFile(pipe, reply.data(), 256, &n, nullptr));
    reply.resize(n);
    CloseHandle(pipe);
    return reply;
}

class NoticePipeServerTest : public VaultTest
{
};

} // namespace

TEST_F(NoticePipeServerTest, TheClientServesThePipeNoticesAndListsThem)
{
    std::vector<std::wstring> lines;
    {
        VaultClient client(mVault, {}, ClientOutput([&](const std::wstring &line) { lines.push_back(line); }));
        std::wstring path = L"C:\\x\\a.pdf";
        std::vector<BYTE> notice(4 + 2 * path.size() + 2, 0);
        notice[0] = 1;
        memcpy(notice.data() + 4, path.data(), 2 * path.size());
        EXPECT_EQ((std::vector<BYTE>{'O', 'K'}), SendOnPipe(notice));
        EXPECT_EQ((std::vector<BYTE>{'O', 'K'}), SendOnPipe({1, 2, 3}));
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Pipe notice 1: C:\\x\\a.pdf", L"Pipe notice of 3 bytes that is no notice"}),
              lines);
}
