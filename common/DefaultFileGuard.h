// Pops the string library's default file when the scope ends, however it ends: a dialog handler
// or command that pushed its own string file keeps one.
#pragma once

#include <LexmundTexts.h>

class DefaultFileGuard {
public:
    DefaultFileGuard() = default;
    DefaultFileGuard(const DefaultFileGuard &) = delete;
    DefaultFileGuard &operator=(const DefaultFileGuard &) = delete;
    ~DefaultFileGuard() { gvPopDefaultFile(); }
};
