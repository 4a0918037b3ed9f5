/*
 * Appends time-stamped lines to a trace file whose path comes from the machine's registry. Without
 * that value tracing is off, and gvManagerTrace returns before it formats anything. Path and
 * program name are each determined once per process, so a changed registry value takes effect only
 * in a new process.
 */
#include "ManagerTrace.h"
#include <Registry.h>
#include <cstdarg>
#include <mutex>

const wchar_t gszHarnockMachineKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Harnock";

namespace
{
// The file name of this process's program, taken once.
const CString &programName()
{
    static CString name;
    static std::once_flag taken;
    // call_once lets several threads ask at the same time: one fills the name, the others wait
    // until it is ready.
    std::call_once(taken, [] {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        const wchar_t *slash = wcsrchr(path, L'\\');
        name = slash ? slash + 1 : path;
    });
    return name;
}
} // namespace

const CString &gsManagerTracePath()
{
    static CString path;
    static std::once_flag read;
    std::call_once(read, [] {
        Registry key;
        if (key.mbOpen(HKEY_LOCAL_MACHINE, gszHarnockMachineKey, KEY_READ, FALSE))
            key.mbQueryString(L"KXManagerTrace", path);
    });
    return path;
}

void gvManagerTrace(const wchar_t *format, ...)
{
    const CString &path = gsManagerTracePath();
    // The path is empty both when the key cannot be opened and when it has no such value.
    if (path.IsEmpty())
        return;
    CString message;
    va_list args;
    va_start(args, format);
    message.FormatV(format, args);
    va_end(args);
    SYSTEMTIME now;
    GetLocalTime(&now);
    gvAppendTraceLine(path, gsFormatTraceLine(now, programName(), message));
}

CString gsFormatTraceLine(const SYSTEMTIME &localTime, const wchar_t *program, const CString &message)
{
    CString line;
    line.Format(L"[%04d-%02d-%02d %02d:%02d:%02d] %s\t%s\t\n", localTime.wYear, localTime.wMonth, localTime.wDay,
                localTime.wHour, localTime.wMinute, localTime.wSecond, program, message.GetString());
    return line;
}

void gvAppendTraceLine(const wchar_t *path, const CString &line)
{
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    // A trace file that cannot be opened, for instance because another process is writing to it,
    // loses the line; the caller is not told.
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    // The characters are written as UTF-16, so the byte count is the length times the character
    // size, without the terminating null.
    WriteFile(file, line.GetString(), static_cast<DWORD>(line.GetLength() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
}
