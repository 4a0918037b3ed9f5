// An action built command by command for a run: stored commands come from their records, and
// trace commands record what the run looked like when they executed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Action.h"
#include "ActionData.h"
#include "StreamBytes.h"

class RunFixture
{
public:
    RunFixture();

    // Appends a command read from its record (type id first).
    void mvAdd(const Bytes &record);
    // Appends a command that records "tag:current file name:current configuration".
    void mvTrace(const std::wstring &tag);
    // Appends a command whose execute raises a COM error.
    void mvThrowComError();
    // Appends a command that sets the action variable X to "done".
    void mvSetXDone();
    void mvAddVariable(const wchar_t *name, int type, const wchar_t *value);
    // The run's selected files.
    void mvSelect(std::initializer_list<const wchar_t *> names);
    bool mbRun();

    Action mAction;
    ActionData mRun;
    CStringList mNames;
    CList<long> mFileIds;
    CList<bool> mFlags;
    CList<long> mFolderIds;
    CList<long> mMenuFolderIds;
    std::vector<std::wstring> mTrace;
};

// The records of the choice commands: a combo box with its choices, a yes/no box with its texts.
Bytes ComboRec(const std::wstring &prompt, const std::wstring &variable, std::initializer_list<std::wstring> choices);
Bytes YesNoRec(const std::wstring &prompt, const std::wstring &variable, const std::wstring &yes, const std::wstring &no);
