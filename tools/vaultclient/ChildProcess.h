// Runs another program to its end, as the client does for regsvr32 and the demo's helpers.
#pragma once
#include <windows.h>
#include <string>

// Starts the command line and waits for the program to end; its exit code in exitCode.
HRESULT RunToEnd(std::wstring commandLine, DWORD &exitCode);
