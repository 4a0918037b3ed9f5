// The vault client's side of the task add-in's pipe notice: while the client runs it serves the
// local pipe, one request per connection, answers each with a short reply and keeps the request
// bytes as they arrived.
#pragma once
#include <windows.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NoticePipeServer
{
public:
    static constexpr wchar_t PipeName[] = L"\\\\.\\pipe\\9E0E8EB3-C8DC-4772-8E45-44C907C2D30B";
    static constexpr DWORD MaxRequestBytes = 1024;
    static constexpr DWORD ClientCloseMs = 5000;

    // Serves when no other process does already (Serving() tells).
    NoticePipeServer();
    NoticePipeServer(const NoticePipeServer &) = delete;
    NoticePipeServer &operator=(const NoticePipeServer &) = delete;
    ~NoticePipeServer();

    bool Serving() const { return mServing; }
    // Every request received so far, as its bytes.
    std::vector<std::vector<BYTE>> Requests() const;
    // A request's code and path, when it has the notice's layout (code, text, NUL).
    static bool Decode(const std::vector<BYTE> &request, DWORD &code, std::wstring &path);

private:
    void Serve(HANDLE pipe);
    void Answer(HANDLE pipe, HANDLE event);
    HANDLE NextInstance() const;

    HANDLE mStop = nullptr;
    bool mServing = false;
    std::thread mThread;
    mutable std::mutex mLock;
    std::vector<std::vector<BYTE>> mRequests;
};
