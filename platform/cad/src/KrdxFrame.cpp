#include "KrdxFrame.h"

namespace krdx {

HRESULT KrdxFrame::FrameMainWindow(long *window)
{
    if (window == nullptr)
        return E_POINTER;
    // Window handles are 32-bit values on every Windows; they travel sign-extended.
    *window = static_cast<long>(reinterpret_cast<LONG_PTR>(m_window));
    return S_OK;
}

HRESULT KrdxFrame::put_KeepInvisible(VARIANT_BOOL value)
{
    m_keepInvisible = value != VARIANT_FALSE;
    if (m_keepInvisible)
        ShowWindow(m_window, SW_HIDE);
    return S_OK;
}

} // namespace krdx
