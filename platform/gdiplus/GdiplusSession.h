#pragma once
// GDI+ started for the life of one object, and the encoder of an image type.
#include <windows.h>
#include <gdiplus.h>
#include <vector>

class GdiplusSession
{
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession()
    {
        if (m_ok)
            Gdiplus::GdiplusShutdown(m_token);
    }
    GdiplusSession(const GdiplusSession &) = delete;
    GdiplusSession &operator=(const GdiplusSession &) = delete;

    bool Ok() const { return m_ok; }

    // The class id of the encoder of a MIME type ("image/png"); false when GDI+ has none.
    static bool FindEncoder(const wchar_t *mimeType, CLSID *clsid)
    {
        UINT count = 0, size = 0;
        if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
            return false;
        std::vector<BYTE> buffer(size);
        auto codecs = reinterpret_cast<Gdiplus::ImageCodecInfo *>(buffer.data());
        if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok)
            return false;
        for (UINT i = 0; i < count; ++i)
            if (lstrcmpW(codecs[i].MimeType, mimeType) == 0) {
                *clsid = codecs[i].Clsid;
                return true;
            }
        return false;
    }

private:
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};
