// The order in which the actions' explorer menu commands are registered: submenus first, in
// descending order of their names, the items of one submenu ascending, then the plain items in
// descending order (the explorer reverses what it is given).
#pragma once

#include "ActionStore.h"

// Whether action a goes before action b.
bool giCompareActionsByMenu(const Action *a, const Action *b);
// Stable sort of the list by menu order; null entries are dropped.
void gvSortActions(ActionList &actions);
