// The client's command line: vaultclient <command> <vault folder> ...; returns the exit code.
#pragma once
#include "ClientOutput.h"
#include <string>
#include <vector>

int RunClientCommand(const std::vector<std::wstring> &args, const ClientOutput &out);
