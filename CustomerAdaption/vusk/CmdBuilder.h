// Makes a command as a load makes it: its one-line text and fields written in stream form, read
// back by the class the factory creates for the type, and appended to the action.
#pragma once

#include <memory>

#include "Action.h"
#include "Cmd.h"
#include "CmdFactory.h"
#include "HexStringFile.h"
#include "StreamFields.h"

template <class... Fields> void gvAppendCmd(Action &action, CmdTypeId type, CString sText, Fields &&...fields)
{
    HexStringFile file;
    {
        CArchive store(&file, CArchive::store);
        gvSerializeFields(store, sText, fields...);
    }
    file.Seek(0, CFile::begin);
    CArchive load(&file, CArchive::load);
    std::unique_ptr<Cmd> cmd(goCreateCmd(type, &action));
    cmd->Serialize(load);
    action.mCommands.AddTail(cmd.release());
}
