// What the demo's own dispatch actions did in the demo vault, told line by line.
#pragma once
#include "ClientOutput.h"
#include <string>
#include <vector>

void ShowDispatchDemoResults(const std::wstring &folder, const std::vector<std::wstring> &files,
                             const ClientOutput &out);
