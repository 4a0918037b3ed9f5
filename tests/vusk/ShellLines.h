// What the shell command's tests share: its record, the programs a line starts (cmd and the
// recording program), and the texts they compare.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <shlobj.h>

#include <string>

#include <gtest/gtest.h>

#include "StreamBytes.h"

inline Bytes ShellRec(const std::wstring &verb, const std::wstring &file, const std::wstring &parameters, bool halt,
                      int mode)
{
    return CmdRec(12, L"", Str(verb) + Str(file) + Str(parameters) + I32(halt) + I32(mode));
}

inline std::wstring cmdExe()
{
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\cmd.exe";
}

// The box of a value that takes a path elsewhere, or, missing, of one that names nothing there
// (only separators and quotes, or signs that a code page turns into them).
inline std::wstring pathRefusalOf(const std::wstring &value, const std::wstring &path, bool missing = false)
{
    if (missing)
        return L"Error, a variable in the path '" + path + L"' has no value.";
    return L"Error, the value '" + value + L"' leads the path '" + path +
           L"' elsewhere: a value may not hold a '..' step, a ':', a root, a wildcard ('*', '?', '<' or '>'), a "
           L"quote, an empty step or a device name (con, aux, prn, nul, conin$, conout$, com1 to com9, lpt1 to lpt9, "
           L"com\u00b9 to com\u00b3, lpt\u00b9 to lpt\u00b3), nor signs that a program's code page turns into one. Take a "
           L"whole path from a variable the add-in defines as a path (such as %DirOfSelectedFile%), or write the "
           L"folder in the line.";
}

// A file beside the test programs.
inline std::wstring besideTests(const std::wstring &name)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// The program that writes the arguments it received, one per line, to the file VUSK_ARGS_OUT names.
inline std::wstring argEchoExe()
{
    return besideTests(L"vusk_argecho.exe");
}

// The launcher that hands its line to cmd /d /s /c and ends with cmd's exit code.
inline std::wstring cmdLauncherExe()
{
    return besideTests(L"vusk_cmdlauncher.exe");
}

// The program that ends with the exit code its first argument gives in hexadecimal.
inline std::wstring endsWithExe()
{
    return besideTests(L"vusk_endswith.exe");
}

// The program that writes INJECTED to the file VUSK_INJECTED_OUT names: a value must never run it.
inline std::wstring injectedExe()
{
    return besideTests(L"vusk_injected.exe");
}

inline std::wstring replaced(std::wstring text, const std::wstring &from, const std::wstring &to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text as the recording program writes it, for the texts the tests use (below U+0080).
inline std::string utf8(const std::wstring &text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c);
    return out;
}

// The box of a value that names what cmd runs.
inline std::wstring programText(const std::wstring &value)
{
    return L"Error, the value '" + value + L"' stands where cmd takes what to run (a value names the program): "
           L"nothing was run. Name the program in the shell command's program field, where it is found and read as "
           L"any program.";
}

// The box of a value without a sign cmd acts on where the line's reader did not read whole.
inline std::wstring unreadPlainText(const std::wstring &value)
{
    return L"Error, the value '" + value + L"' stands in a line the add-in cannot read, where the add-in cannot tell "
           L"how cmd takes it (cmd may take it for a command, a program or one of its own words): nothing was run. "
           L"Run the program directly (mode 0, the program in the program field), or write the line so that the "
           L"add-in reads it (cmd's commands apart from their arguments, no sign glued to their names).";
}

// A shortcut as the shell's own dialogs make one: its target, its arguments and its working folder.
inline void makeShortcut(const std::wstring &path, const std::wstring &target, const std::wstring &arguments,
                         const std::wstring &folder = L"")
{
    ATL::CComPtr<IShellLinkW> link;
    ASSERT_EQ(S_OK, link.CoCreateInstance(CLSID_ShellLink));
    // A target that is no file is kept, with S_FALSE.
    ASSERT_TRUE(SUCCEEDED(link->SetPath(target.c_str())));
    ASSERT_EQ(S_OK, link->SetArguments(arguments.c_str()));
    if (!folder.empty()) {
        ASSERT_EQ(S_OK, link->SetWorkingDirectory(folder.c_str()));
    }
    ATL::CComQIPtr<IPersistFile> file(link);
    ASSERT_TRUE(file);
    ASSERT_EQ(S_OK, file->Save(path.c_str(), TRUE));
}
