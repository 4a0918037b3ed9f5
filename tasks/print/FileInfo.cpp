/*
 * Searches depth-first with an explicit stack and a set of rows already seen, so a row shared by
 * several parents is expanded once and even a ring of references comes to an end.
 */
#include "FileInfo.h"
#include <set>
#include <vector>

bool FileInfo::mbIsSelfOrAbove(const FileInfo *pRow) const
{
    std::vector<const FileInfo *> pending{this};
    std::set<const FileInfo *> seen;
    while (!pending.empty()) {
        const FileInfo *row = pending.back();
        pending.pop_back();
        if (row == pRow)
            return true;
        if (!seen.insert(row).second)
            continue;
        for (const FileInfoList *list : {&row->moChildren, &row->moDrawings})
            for (auto *node = list->mpGetHead(); node; node = node->pNext)
                pending.push_back(node->value.mpGet());
    }
    return false;
}
