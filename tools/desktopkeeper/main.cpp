// desktopkeeper.exe: keeps the prefix's desktop open while tests run.
//
// Wine closes a desktop that no program uses, and the next program that needs one starts the
// desktop process itself, handing it its own standard error. When that program is a test, the
// test runner waits on the test's output until the desktop closes again, long after the test
// ended. Started once before the tests, with no output of its own; ended with the server.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    // Asking for the desktop window starts the desktop process with our standard handles.
    if (GetDesktopWindow() == nullptr)
        return 1;
    // One line tells the starter that the desktop is held; then only messages are waited for.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
