/*
 * Reads script templates as raw bytes from Harnock.dll in the running executable's folder and
 * widens them to text.
 */
#include "ScriptTemplate.h"
#include <windows.h>

std::string templateResource(int id)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path);
    dll = dll.substr(0, dll.rfind(L'\\')) + L"\\Harnock.dll";
    // Mapped as data only, so none of the DLL's code runs.
    HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module ? FindResourceW(module, MAKEINTRESOURCEW(id), L"Script") : nullptr;
    std::string bytes;
    // Copied before FreeLibrary, which unmaps the resource's memory.
    if (found)
        bytes.assign(static_cast<const char *>(LockResource(LoadResource(module, found))), SizeofResource(module, found));
    if (module)
        FreeLibrary(module);
    return bytes;
}

std::wstring scriptTemplate(int id)
{
    std::string bytes = templateResource(id);
    return std::wstring(bytes.begin(), bytes.end()) + L"\n";
}
