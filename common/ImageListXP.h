// An image list that takes its icons out one by one before its handle goes, so that every image
// it held is released with it. The icon cache's lists and the pages' lists are of this kind.
#pragma once

#include <afxcmn.h>

class ImageListXP : public CImageList
{
public:
    ImageListXP() = default;
    ~ImageListXP() override;
};
