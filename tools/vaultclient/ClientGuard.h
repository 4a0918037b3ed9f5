// The client's last word: whatever ends a command unexpectedly is said before the client ends, so
// that it never ends without a reason a person can read.
#pragma once
#include "ClientOutput.h"
#include <functional>

// The exit code of a command that ended on an exception it did not expect.
constexpr int UnexpectedEndCode = 3;

// Runs a command to its exit code. An exception it lets through is printed with what it says and
// gives UnexpectedEndCode; a fault (an access violation, a stack overflow) is printed with its
// code and address before the system ends the client with that code.
int RunGuarded(const ClientOutput &out, const std::function<int()> &command);
