// The client's guard around its command: whatever ends a command unexpectedly is said, with an
// exit code of the client's own.
#include "ClientGuard.h"
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

struct GuardedRun
{
    int code;
    std::vector<std::wstring> lines;
};

GuardedRun RunCommand(const std::function<int()> &command)
{
    GuardedRun run{};
    ClientOutput out([&](const std::wstring &line) { run.lines.push_back(line); });
    run.code = RunGuarded(out, command);
    return run;
}

} // namespace

TEST(ClientGuard, AnExceptionEndsTheCommandWithItsReason)
{
    const std::wstring unexpected = L"vaultclient stopped on an error it did not expect";
    const struct { const char *name; std::function<int()> command; std::wstring line; } cases[] = {
        {"runtime error", []() -> int { throw std::runtime_error("the disk went away"); }, unexpected + L": the disk went away"},
        {"no memory", []() -> int { throw std::bad_alloc(); }, unexpected + L": std::bad_alloc"},
        {"no known kind", []() -> int { throw 42; }, unexpected + L", of no kind it knows"},
    };
    for (const auto &c : cases) {
        GuardedRun run = RunCommand(c.command);
        EXPECT_EQ(UnexpectedEndCode, run.code) << c.name;
        EXPECT_EQ(std::vector<std::wstring>{c.line}, run.lines) << c.name;
    }
}

TEST(ClientGuard, ACommandThatEndsOnItsOwnKeepsItsCodeAndWords)
{
    GuardedRun run = RunCommand([] { return 1; });
    EXPECT_EQ(1, run.code);
    EXPECT_TRUE(run.lines.empty());
}

// The system ends a faulting client with the fault's code; the client says where it stopped first.
TEST(ClientGuard, AFaultWhileTheCommandRunsIsSaidWithItsCodeAndAddress)
{
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void *>(0x1234);
    EXCEPTION_POINTERS fault{&record, nullptr};
    LONG handling = EXCEPTION_EXECUTE_HANDLER;
    LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(before);
    GuardedRun run = RunCommand([&] {
        LPTOP_LEVEL_EXCEPTION_FILTER filter = SetUnhandledExceptionFilter(nullptr);
        SetUnhandledExceptionFilter(filter);
        if (filter)
            handling = filter(&fault);
        return 0;
    });
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, handling);
    EXPECT_EQ(std::vector<std::wstring>{L"vaultclient stopped on fault 0xC0000005 at 0000000000001234"}, run.lines);
    // The filter the program had is back once the command has ended.
    EXPECT_EQ(before, SetUnhandledExceptionFilter(before));
}
