// The maker's libraries of this build come from the stand-in client's folder next to bin\, as the
// add-in's own hook loads them on a client.
#include <windows.h>
#include <delayimp.h>

#include <string>

namespace
{
FARPROC WINAPI loadFromClientFolder(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    path.resize(path.rfind(L'\\'));
    path = path.substr(0, path.rfind(L'\\') + 1) + L"client\\";
    for (const char *c = info->szDll; *c; ++c)
        path += static_cast<wchar_t>(*c);
    return reinterpret_cast<FARPROC>(LoadLibraryW(path.c_str()));
}
} // namespace

PfnDliHook __pfnDliNotifyHook2 = loadFromClientFolder;
