// The dispatch add-in against the stand-in vault: DescribeAddIn with 1,000 stored actions, and a
// menu action run on 100 to 1,000 selected files.
#pragma once

#include <afx.h>

// Seconds of one DescribeAddIn of dispatch.dll (lock, dictionary read, load, menu and hook
// registration) with the stored text in a fresh stand-in vault; negative when it cannot run.
// dLockSeconds: the stand-in vault's share for setting and removing the busy lock; dReadSeconds:
// its share for reading the stored text.
double gdDescribeSeconds(const CString &sStoredText, double &dLockSeconds, double &dReadSeconds);
// Prints the time per file of a 10-command menu action over 100, 300 and 1,000 files and whether it
// stays flat.
void gvReportMenuRun();
