/*
 * Rebuilds an action list in menu order through a temporary vector, comparing menu texts without
 * regard to case.
 */
#include "MenuOrder.h"

#include <algorithm>
#include <vector>

#include "Action.h"

bool giCompareActionsByMenu(const Action *a, const Action *b)
{
    CString sA = a->moGetMenuText(), sB = b->moGetMenuText();
    int iSlashA = sA.Find(L'\\'), iSlashB = sB.Find(L'\\');
    if ((iSlashA >= 0) != (iSlashB >= 0))
        return iSlashA >= 0;
    if (iSlashA < 0)
        return sA.CompareNoCase(sB) > 0;
    // Within one submenu the whole text ascends: A\x comes before A\y, yet B\x comes before both.
    if (sA.Left(iSlashA).CompareNoCase(sB.Left(iSlashB)) == 0)
        return sA.CompareNoCase(sB) < 0;
    return sA.CompareNoCase(sB) > 0;
}

void gvSortActions(ActionList &actions)
{
    std::vector<Action *> sorted;
    for (POSITION pos = actions.GetHeadPosition(); pos;)
        if (Action *pAction = actions.GetNext(pos))
            sorted.push_back(pAction);
    // Entries whose texts differ only in case compare equal and keep their list order.
    std::stable_sort(sorted.begin(), sorted.end(), giCompareActionsByMenu);
    actions.RemoveAll();
    for (Action *pAction : sorted)
        actions.AddTail(pAction);
}
