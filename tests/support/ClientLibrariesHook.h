// The maker's libraries in a test program: the delay-load hook of the library clientlibs_hook loads
// Lexmund, Rigmarel and Quibbet by full path from the build's client folder, as the add-ins'
// hook loads them from the vault client's installation folder.
#pragma once

#include <string>

// The build's stand-in client folder (client\ beside the program's bin\), ending with a backslash.
std::wstring gsBuildClientLibrariesFolder();
