#pragma once
// The notice to the vault client on this machine that a run is about to write a file new to the
// vault, or one that replaces a vault file: one message on a local named pipe, the notices of all
// processes made one at a time by a machine-wide mutex.
#include <windows.h>

namespace VaultPipe
{
constexpr wchar_t MutexName[] = L"{2F22C261-233E-4dcf-A4BD-0443B7120F4A}";
constexpr wchar_t PipeName[] = L"\\\\.\\pipe\\9E0E8EB3-C8DC-4772-8E45-44C907C2D30B";
constexpr DWORD MaxPathChars = 260;
constexpr DWORD MaxReplyBytes = 256;
// A server that accepts a notice but never answers must not hang the task host.
constexpr DWORD ReplyTimeoutMs = 2000;
// While the mutex is denied (another user's process made it), try a bounded number of times.
constexpr int MutexTries = 50;
constexpr DWORD MutexRetryMs = 20;
} // namespace VaultPipe

// Holds a mutex handle (may be null): releases and closes it on the way out.
class NamedMutexGuard
{
public:
    explicit NamedMutexGuard(HANDLE mutex) : m_mutex(mutex) {}
    NamedMutexGuard(const NamedMutexGuard &) = delete;
    NamedMutexGuard &operator=(const NamedMutexGuard &) = delete;
    ~NamedMutexGuard();

private:
    HANDLE m_mutex;
};

// Sends one notice: the code and the path (its first 260 characters), NUL-terminated. Never fails
// its caller.
void gvNotifyVaultPipe(DWORD code, const wchar_t *path);
