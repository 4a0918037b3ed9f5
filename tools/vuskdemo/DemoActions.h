// The demo's own menu actions, built only from commands that run in this version, and stored
// in a vault's action list the way the add-in stores its own.
#pragma once

#include "ZemVault.h"

// Adds the demo actions to the stored list, or rebuilds them in place (keeping their ids) when
// they are stored already, so that storing twice leaves the same actions. False when the stored
// list cannot be read or the save fails.
bool gbStoreDemoActions(IZemVault5 *pVault);
