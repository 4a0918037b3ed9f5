/*
 * Empties the list from the front before destroying it; a failed removal ends the loop instead of
 * repeating forever.
 */
#include "ImageListXP.h"

ImageListXP::~ImageListXP()
{
    if (!m_hImageList)
        return;
    while (ImageList_GetImageCount(m_hImageList) > 0) {
        if (HICON icon = ImageList_GetIcon(m_hImageList, 0, ILD_NORMAL))
            DestroyIcon(icon);
        if (!ImageList_Remove(m_hImageList, 0))
            break;
    }
    ImageList_Destroy(Detach());
}
