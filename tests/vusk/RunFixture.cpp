/*
 * Builds an action command by command and runs it against run data whose file lists live in the
 * fixture. Stored commands are read back through the factory and Serialize, while the local
 * command classes record the run's state, set a variable or throw. Commands are appended in call
 * order, and mbRun hands the run data to the action.
 */
#include "RunFixture.h"

#include <comdef.h>

#include "Cmd.h"
#include "CmdFactory.h"
#include "HexStringFile.h"
#include "VarHandler.h"
#include "Variable.h"

namespace
{
class TraceCmd : public Cmd
{
public:
    TraceCmd(Action *pOwner, std::vector<std::wstring> &trace, const std::wstring &tag)
        : Cmd(pOwner, static_cast<CmdTypeId>(90), 0, L"trace"), mTrace(trace), msTag(tag)
    {
    }
    bool mbExecute(ActionData &run) override
    {
        // Without a current file the position is null and the name is recorded as "-", as in
        // "a:-:" for tag a and an empty configuration.
        std::wstring name = run.mNamePos ? run.mpNames->GetAt(run.mNamePos).GetString() : L"-";
        mTrace.push_back(msTag + L":" + name + L":" + run.msCurrentConfig.GetString());
        return true;
    }

private:
    // Refers to the fixture's vector, which must outlive the command's execution.
    std::vector<std::wstring> &mTrace;
    std::wstring msTag;
};

class SetDoneCmd : public Cmd
{
public:
    explicit SetDoneCmd(Action *pOwner) : Cmd(pOwner, static_cast<CmdTypeId>(92), 0, L"set") {}
    bool mbExecute(ActionData &run) override
    {
        VarHandler(run).mvSetVariable(L"X", L"done");
        return true;
    }
};

class ThrowingCmd : public Cmd
{
public:
    explicit ThrowingCmd(Action *pOwner) : Cmd(pOwner, static_cast<CmdTypeId>(91), 0, L"throws") {}
    bool mbExecute(ActionData &) override
    {
        // Throws _com_error, so the return below only satisfies the signature.
        _com_issue_error(E_ACCESSDENIED);
        return true;
    }
};
} // namespace

RunFixture::RunFixture()
{
    // The run holds addresses, so files that mvSelect adds later show up in it.
    mRun.mpOwner = &mAction;
    mRun.mpNames = &mNames;
    mRun.mpFileIds = &mFileIds;
    mRun.mpFlags = &mFlags;
    mRun.mpFolderIds = &mFolderIds;
    mRun.mpMenuFolderIds = &mMenuFolderIds;
}

void RunFixture::mvAdd(const Bytes &record)
{
    HexStringFile file;
    file.mbLoadHex(Hex(record).c_str());
    CArchive ar(&file, CArchive::load);
    int type = 0;
    // The type id must be read first: it picks the class whose Serialize takes the rest.
    ar >> type;
    Cmd *cmd = goCreateCmd(type, &mAction);
    cmd->Serialize(ar);
    mAction.mCommands.AddTail(cmd);
}

void RunFixture::mvTrace(const std::wstring &tag)
{
    mAction.mCommands.AddTail(new TraceCmd(&mAction, mTrace, tag));
}

void RunFixture::mvThrowComError()
{
    mAction.mCommands.AddTail(new ThrowingCmd(&mAction));
}

void RunFixture::mvSetXDone()
{
    mAction.mCommands.AddTail(new SetDoneCmd(&mAction));
}

void RunFixture::mvAddVariable(const wchar_t *name, int type, const wchar_t *value)
{
    auto *v = new Variable;
    v->mvSetName(name);
    v->mvSetType(type);
    v->mvSetValue(value);
    mAction.mVariables.AddTail(v);
}

void RunFixture::mvSelect(std::initializer_list<const wchar_t *> names)
{
    // The lists run in parallel: two names get ids 1 and 2, both with flag true and folder 7.
    long id = 1;
    for (const wchar_t *name : names) {
        mNames.AddTail(name);
        mFileIds.AddTail(id++);
        mFlags.AddTail(true);
        mFolderIds.AddTail(7);
    }
    // Rewinding follows the filling, since an empty list has no first position.
    mRun.mvRewindFiles();
}

bool RunFixture::mbRun()
{
    return mAction.mbRun(mRun);
}

Bytes ComboRec(const std::wstring &prompt, const std::wstring &variable, std::initializer_list<std::wstring> choices)
{
    // The count precedes the choices: two choices write 2, then two strings.
    Bytes fields = Str(prompt) + Str(variable) + I32(static_cast<int>(choices.size()));
    for (const auto &c : choices)
        fields = fields + Str(c);
    return CmdRec(6, L"", fields);
}

Bytes YesNoRec(const std::wstring &prompt, const std::wstring &variable, const std::wstring &yes, const std::wstring &no)
{
    return CmdRec(7, L"", Str(prompt) + Str(variable) + Str(yes) + Str(no));
}
