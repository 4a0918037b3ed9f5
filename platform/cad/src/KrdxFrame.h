// The application's frame: its main window.
#pragma once

#include "KrdxCom.h"

namespace krdx {

// Hands out the main window's handle and keeps the invisible flag. Setting the flag hides the
// window at once; clearing it does not show the window again.
class KrdxFrame : public SingleDispatch<IKrdxFrame> {
public:
    explicit KrdxFrame(HWND mainWindow) : m_window(mainWindow) {}

    STDMETHOD(FrameMainWindow)(long *window) override;
    STDMETHOD(get_KeepInvisible)(VARIANT_BOOL *value) override { return ReturnBool(m_keepInvisible, value); }
    STDMETHOD(put_KeepInvisible)(VARIANT_BOOL value) override;

    HWND Window() const { return m_window; }

private:
    HWND m_window;
    bool m_keepInvisible = false;
};

} // namespace krdx
