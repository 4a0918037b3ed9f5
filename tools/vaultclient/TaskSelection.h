// A task instance's selection as the task host hands it to the run: the files of the
// instance's "__selection_list", and that list as the launch writes it.
#pragma once
#include "CommandItems.h"
#include <string>
#include <vector>

// The "sel" entries of a selection list (doc_id, proj_id, path, ver, conf) as file items.
std::vector<CommandItem> SelectionItems(const std::wstring &listXml);
// The list text of file items: "sels" with one "sel" per item.
std::wstring SelectionListXml(const std::vector<CommandItem> &items);
