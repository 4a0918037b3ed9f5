/*
 * Receives notices over a named pipe on a thread of its own and keeps them for later inspection.
 * Serve waits for a client, makes the next pipe instance and lets Answer read one message, store
 * it and reply OK. Pipe operations are overlapped so that the stop event can interrupt their
 * waits. The stored requests are shared with callers of Requests under mLock, and Decode takes
 * such a request apart.
 */
#include "NoticePipeServer.h"
#include <cstring>

namespace {

const BYTE Reply[] = {'O', 'K'};

// Waits for an overlapped operation or the stop event; false when stopped or failed.
bool Complete(HANDLE pipe, OVERLAPPED &overlapped, BOOL started, HANDLE stop, DWORD &transferred)
{
    // A client may connect between the creation of the pipe and ConnectNamedPipe. That call then
    // fails with ERROR_PIPE_CONNECTED, which here means success.
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return GetLastError() == ERROR_PIPE_CONNECTED;
    HANDLE handles[] = {overlapped.hEvent, stop};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        // Waits until the cancelled operation has really ended, because the system may write to
        // the caller's OVERLAPPED and buffer until then.
        GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, &transferred, FALSE) != FALSE;
}

} // namespace

NoticePipeServer::NoticePipeServer() : mStop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes this fail if the pipe name is already in use; mServing
    // then keeps its initial value and no thread starts.
    HANDLE first = CreateNamedPipeW(PipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                    MaxRequestBytes, MaxRequestBytes, 0, nullptr);
    if (first == INVALID_HANDLE_VALUE || !mStop)
        return;
    mServing = true;
    mThread = std::thread([this, first] { Serve(first); });
}

NoticePipeServer::~NoticePipeServer()
{
    // The event is manual-reset and stays set, so later waits see it as well. The thread must be
    // joined before the handle it waits on is closed.
    if (mStop)
        SetEvent(mStop);
    if (mThread.joinable())
        mThread.join();
    if (mStop)
        CloseHandle(mStop);
}

HANDLE NoticePipeServer::NextInstance() const
{
    return CreateNamedPipeW(PipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                            MaxRequestBytes, MaxRequestBytes, 0, nullptr);
}

// The next instance is made as soon as one is connected, so that a notice always finds one.
void NoticePipeServer::Serve(HANDLE pipe)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    while (pipe != INVALID_HANDLE_VALUE && event) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event;
        ResetEvent(event);
        DWORD transferred = 0;
        bool connected = Complete(pipe, overlapped, ConnectNamedPipe(pipe, &overlapped), mStop, transferred);
        // Once stopping, no new instance is made, and the invalid handle ends the loop.
        HANDLE next = WaitForSingleObject(mStop, 0) == WAIT_OBJECT_0 ? INVALID_HANDLE_VALUE : NextInstance();
        if (connected)
            Answer(pipe, event);
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
        pipe = next;
    }
    // Reached with an open pipe only when the event could not be created.
    if (pipe != INVALID_HANDLE_VALUE)
        CloseHandle(pipe);
    if (event)
        CloseHandle(event);
}

void NoticePipeServer::Answer(HANDLE pipe, HANDLE event)
{
    std::vector<BYTE> request(MaxRequestBytes);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event;
    ResetEvent(event);
    DWORD transferred = 0;
    // A message longer than MaxRequestBytes makes the read fail, so it is neither stored nor
    // answered.
    if (!Complete(pipe, overlapped, ReadFile(pipe, request.data(), MaxRequestBytes, nullptr, &overlapped), mStop,
                  transferred))
        return;
    request.resize(transferred);
    {
        // Stored before the reply is written, so a client that has received OK can count on
        // finding its notice in Requests.
        std::lock_guard<std::mutex> guard(mLock);
        mRequests.push_back(request);
    }
    overlapped = {};
    overlapped.hEvent = event;
    ResetEvent(event);
    if (!Complete(pipe, overlapped, WriteFile(pipe, Reply, sizeof Reply, nullptr, &overlapped), mStop, transferred))
        return;
    // The client reads the reply and closes its end; disconnecting earlier would drop the reply.
    overlapped = {};
    overlapped.hEvent = event;
    ResetEvent(event);
    BYTE rest[16];
    // This read is expected to end when the client closes its end. The wait lasts at most
    // ClientCloseMs, after which the read is cancelled and waited out, since it uses local
    // buffers.
    if (!ReadFile(pipe, rest, sizeof rest, nullptr, &overlapped) && GetLastError() == ERROR_IO_PENDING
        && WaitForSingleObject(event, ClientCloseMs) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
    }
}

std::vector<std::vector<BYTE>> NoticePipeServer::Requests() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mRequests;
}

bool NoticePipeServer::Decode(const std::vector<BYTE> &request, DWORD &code, std::wstring &path)
{
    // A request is a 4-byte code, a UTF-16 path and a 2-byte zero, so 6 bytes is the least and
    // means an empty path. The path C:\a takes 4 + 8 + 2 = 14 bytes, and (14 - 6) / 2 gives back
    // its 4 characters.
    if (request.size() < 6 || request.size() % 2 || request[request.size() - 1] || request[request.size() - 2])
        return false;
    memcpy(&code, request.data(), 4);
    path.assign(reinterpret_cast<const wchar_t *>(request.data() + 4), (request.size() - 6) / 2);
    // A zero inside the path makes the request invalid, though code and path have been written by
    // then; callers should use them only on true.
    return path.find(L'\0') == std::wstring::npos;
}
