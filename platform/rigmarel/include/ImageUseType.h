// Image use types of the client's controls and their sizes at 96 dots per inch. Scaled for the
// screen's resolution they give the pixel sizes of images (Rigmarel's CDPIHelper) and the size
// classes of the workflow icons (Trellicon).
#pragma once

enum e_vornImageUseType
{
    e_vornImageUseMenu = 0,       // 12: marks inside menus
    e_vornImageUseToolbar = 1,    // 14: small tool-bar buttons
    e_vornImageUseButton = 2,     // 16: button images and card lists
    e_vornImageUseList = 3,       // 16: list, tree and combo box icons
    e_vornImageUseLarge = 4,      // 32: message boxes and large icons
    e_vornImageUseBanner = 5,     // 48: banners and wizards
};

// The size of a use type at 96 dots per inch; an unknown type counts as a list icon.
inline int giImageUseBaseSize(int eUseType)
{
    static const int sizes[] = {12, 14, 16, 16, 32, 48};
    return eUseType >= 0 && eUseType < 6 ? sizes[eUseType] : 16;
}
