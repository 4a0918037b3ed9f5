// Stands in for the workflow-icon library in the loader's tests: each entry records how it was
// called and answers a real handle.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Holds just the latest call, since each record replaces the one before.
std::wstring lastCall;

void record(const wchar_t *format, ...)
{
    wchar_t buffer[256];
    va_list args;
    va_start(args, format);
    // _vsnwprintf writes no terminator when the text fills the 255 characters, so the last element
    // is set by hand below.
    _vsnwprintf(buffer, 255, format, args);
    va_end(args);
    buffer[255] = L'\0';
    lastCall = buffer;
}

HICON newIcon()
{
    // One bit per pixel: 32 rows of 4 bytes. AND bits of one with XOR bits of zero leave the
    // background as it is, so the icon is real but fully transparent.
    BYTE andMask[32 * 4], xorMask[32 * 4];
    memset(andMask, 0xFF, sizeof(andMask));
    memset(xorMask, 0, sizeof(xorMask));
    return CreateIcon(nullptr, 32, 32, 1, 1, andMask, xorMask);
}

} // namespace

extern "C" {

__declspec(dllexport) const wchar_t *ProbeLastCall()
{
    // The pointer is good only until the next recorded call changes the string; callers should
    // copy the text at once.
    return lastCall.c_str();
}

__declspec(dllexport) HBITMAP ghLoadWFPNGImageAsPerDPI(const wchar_t *name, int sizeClass)
{
    record(L"ghLoadWFPNGImageAsPerDPI %s %d", name, sizeClass);
    return CreateBitmap(16, 16, 1, 32, nullptr);
}

__declspec(dllexport) HICON ghLoadWFPngImageIconAsPerDPI(const wchar_t *name, int sizeClass)
{
    record(L"ghLoadWFPngImageIconAsPerDPI %s %d", name, sizeClass);
    return newIcon();
}

__declspec(dllexport) HANDLE ghLoadWfIconImpl(int id, int imageType, UINT loadFlags, int arg4, int arg5)
{
    // The # flag writes the load flags with their prefix, so LR_SHARED appears as 0x8000 in the
    // recorded text.
    record(L"ghLoadWfIconImpl %d %d %#x %d %d", id, imageType, loadFlags, arg4, arg5);
    return newIcon();
}

__declspec(dllexport) HICON ghLoadWfPNGImageIconImpl(int id, UINT loadFlags, int arg3, int arg4)
{
    record(L"ghLoadWfPNGImageIconImpl %d %#x %d %d", id, loadFlags, arg3, arg4);
    return newIcon();
}

__declspec(dllexport) HANDLE ghLoadWfPNGImageImpl(int id, UINT loadFlags, int arg3, int arg4)
{
    record(L"ghLoadWfPNGImageImpl %d %#x %d %d", id, loadFlags, arg3, arg4);
    return CreateBitmap(16, 16, 1, 32, nullptr);
}

}
