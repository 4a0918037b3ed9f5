// Runs a macro file (.kxb, ANSI text) of the application: the VBA is lowered to what the
// VBScript engine accepts, parsed and its procedure called, with the global Application object.
#pragma once

#include <string>

#include "Krdx.h"

namespace krdx {

struct MacroOutcome {
    long errorCode = 0;  // the macro run error codes (0 none, 1 invalid argument, 6 invalid
                         // procedure name, 8 Sub or Function expected, 12 unhandled exception,
                         // 14 type mismatch, 20 call failed, 27 save failed, 28 open failed, ...)
    bool success = false;
    std::wstring message;  // what went wrong, with line and column
};

// application: what the macro sees as Application.Krdx.
MacroOutcome RunMacroFile(IKrdx *application, const std::wstring &path, const std::wstring &procedure);

} // namespace krdx
