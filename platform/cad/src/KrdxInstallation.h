// Installing the application into the machine's registry, as its set-up does: the class and its
// ProgIDs with the local server, the type library, and the installation keys of its year.
#pragma once

#include <windows.h>

#include <string>

namespace krdx {

struct InstallRequest {
    int year = 0;
    int minor = 1;
    bool view32 = false;  // the installation keys go to the 32-bit registry view only
};

// The version the program file carries (major = year - 1992).
void ProgramVersion(const std::wstring &program, int *major, int *minor, int *point);
// Registers program for the year. A year other than the program's own gets a copy of the program
// in "<program folder>\Kadrix <year>" that carries that year's version.
HRESULT Install(const std::wstring &program, const InstallRequest &request);
// Removes the year's ProgID and installation keys (the class stays for the other years).
HRESULT Uninstall(const InstallRequest &request);

} // namespace krdx
