// Where the client tells a person what happens: one line at a time, UTF-8 on standard output, or
// into a list for the tests.
#pragma once
#include <windows.h>
#include <functional>
#include <string>

class ClientOutput
{
public:
    using Sink = std::function<void(const std::wstring &)>;

    ClientOutput();                        // standard output
    explicit ClientOutput(Sink sink);

    void Line(const std::wstring &text) const { mSink(text); }
    // "0x80004005 E_FAIL: text": the code, and the vault's name and description when it has them.
    static std::wstring Result(HRESULT hr);

private:
    Sink mSink;
};

std::wstring Hex(HRESULT hr);
