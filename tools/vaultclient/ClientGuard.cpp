/*
 * Runs a command and reports what ends it unexpectedly. RunGuarded catches C++ exceptions itself;
 * other faults reach SayFault through the process-wide unhandled exception filter, which finds the
 * output in gFaultOut for as long as the command runs.
 */
#include "ClientGuard.h"
#include <cwchar>
#include <exception>

namespace {

const ClientOutput *gFaultOut;

std::wstring FaultText(const EXCEPTION_RECORD &record)
{
    wchar_t text[128];
    _snwprintf(text, 128, L"vaultclient stopped on fault 0x%08lX at %p", static_cast<unsigned long>(record.ExceptionCode),
               record.ExceptionAddress);
    // _snwprintf adds no terminator when the text fills the buffer.
    text[127] = 0;
    return text;
}

LONG WINAPI SayFault(EXCEPTION_POINTERS *fault)
{
    if (gFaultOut)
        gFaultOut->Line(FaultText(*fault->ExceptionRecord));
    // The system's own handling follows: the debugger's backtrace where one is set, and the
    // fault's code as the exit code.
    return EXCEPTION_CONTINUE_SEARCH;
}

std::wstring Widened(const char *text)
{
    // With length -1 the size counts the terminator: "abc" gives 4, and the string holds 3.
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    return wide;
}

} // namespace

int RunGuarded(const ClientOutput &out, const std::function<int()> &command)
{
    gFaultOut = &out;
    LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(SayFault);
    int code = UnexpectedEndCode;
    try {
        code = command();
    } catch (const std::exception &error) {
        out.Line(L"vaultclient stopped on an error it did not expect: " + Widened(error.what()));
    } catch (...) {
        out.Line(L"vaultclient stopped on an error it did not expect, of no kind it knows");
    }
    // The earlier filter returns before gFaultOut is cleared.
    SetUnhandledExceptionFilter(before);
    gFaultOut = nullptr;
    return code;
}
