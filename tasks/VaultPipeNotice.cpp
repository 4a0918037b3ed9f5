/*
 * Sends one message over a local named pipe and waits a bounded time for an answer, which is read
 * and dropped. A notice takes the mutex, builds its bytes, opens the pipe and sets it to message
 * reads; the write and the read are overlapped, so that each can be given up after the timeout.
 */
#include "VaultPipeNotice.h"
#include <cstring>
#include <vector>

namespace
{
HANDLE openNoticeMutex()
{
    for (int attempt = 0; attempt < VaultPipe::MutexTries; ++attempt) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, VaultPipe::MutexName);
        if (mutex) {
            DWORD wait = WaitForSingleObject(mutex, INFINITE);
            // An abandoned mutex is owned by the waiter too, so a holder that died does not block
            // later notices.
            if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
                return mutex;
            CloseHandle(mutex);
            return nullptr;
        }
        if (GetLastError() != ERROR_ACCESS_DENIED)
            return nullptr;
        // 50 tries with 20 ms between them give up after about a second.
        Sleep(VaultPipe::MutexRetryMs);
    }
    return nullptr;
}

class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

std::vector<BYTE> buildRequest(DWORD code, const wchar_t *path)
{
    size_t chars = wcsnlen(path, VaultPipe::MaxPathChars);
    // The zero fill supplies the terminator: a 10-character path takes 4 + 20 + 2 = 26 bytes.
    std::vector<BYTE> request(4 + 2 * chars + 2, 0);
    memcpy(request.data(), &code, 4);
    memcpy(request.data() + 4, path, 2 * chars);
    return request;
}

// One overlapped operation waited for a bounded time; cancelled when the time runs out.
bool completeInTime(HANDLE pipe, OVERLAPPED &overlapped, BOOL started, DWORD &transferred)
{
    // ERROR_MORE_DATA means the message was longer than the buffer; the part that fitted is
    // enough, so it counts as completed.
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return GetLastError() == ERROR_MORE_DATA;
    if (WaitForSingleObject(overlapped.hEvent, VaultPipe::ReplyTimeoutMs) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        // Waits until the cancelled operation has really ended: the system may use the OVERLAPPED
        // and the buffer until then, and both go when exchange returns.
        GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, &transferred, FALSE) || GetLastError() == ERROR_MORE_DATA;
}

void exchange(HANDLE pipe, const std::vector<BYTE> &request)
{
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid())
        return;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    DWORD transferred = 0;
    BOOL started = WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), nullptr, &overlapped);
    if (!completeInTime(pipe, overlapped, started, transferred) || transferred != request.size())
        return;
    BYTE reply[VaultPipe::MaxReplyBytes];
    ResetEvent(event.get());
    overlapped = {};
    overlapped.hEvent = event.get();
    started = ReadFile(pipe, reply, sizeof reply, nullptr, &overlapped);
    completeInTime(pipe, overlapped, started, transferred);
}
} // namespace

NamedMutexGuard::~NamedMutexGuard()
{
    if (m_mutex) {
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    }
}

void gvNotifyVaultPipe(DWORD code, const wchar_t *path)
{
    try {
        // Declared before the pipe handle, so the pipe is closed first and the mutex released
        // last, on early returns and exceptions too.
        NamedMutexGuard guard(openNoticeMutex());
        std::vector<BYTE> request = buildRequest(code, path ? path : L"");
        Handle pipe(CreateFileW(VaultPipe::PipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr));
        if (!pipe.valid())
            return;
        DWORD mode = PIPE_READMODE_MESSAGE;
        if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr))
            return;
        exchange(pipe.get(), request);
    } catch (...) {
        // A notice never fails its caller; the guard has released the mutex.
    }
}
