// The demo's tasks for the task add-in: PDF and DXF conversions of the demo's parts and drawing
// with a card value in the output names, a print to a file printer and a custom macro, each
// prepared straight in the vault and run as the task host runs it.
#pragma once
#include "VaultClient.h"

// False when a task could not be prepared or its run failed.
bool RunDemoTasks(VaultClient &client, const std::wstring &folder, const ClientOutput &out);

// A convert and a print task set up through their pages as an administrator would (PDF with an
// output path the user may change; a printer of the machine, without the print dialog; each with
// the macro its advanced scripting options offer), launched on the demo's parts and drawing (the
// convert task through its launch page), their details listed and run. False when a step failed.
bool RunDemoTasksThroughPages(VaultClient &client, const std::wstring &folder, const ClientOutput &out);

// A macro template of the task add-in (209 convert, 210 print, 211 custom macro) as the script
// page loads it: its bytes in the narrow code page, and a line feed.
std::wstring TaskTemplate(int id);
