// Hand-made action streams: the bytes as the stored format defines them, written without the
// code under test, so that a test compares the engine's archive with the format itself.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class Action;

typedef std::vector<BYTE> Bytes;

Bytes operator+(Bytes a, const Bytes &b);
Bytes I32(int n);
// An archive string: FF, FFFE, the length in UTF-16 units (one byte, or FF and 16 bits), the text.
Bytes Str(const std::wstring &s);
// A narrow archive string (an old writer's form): the length in bytes, then the bytes.
Bytes NarrowStr(const std::string &s);
// A command record: type id, text, then the class's fields.
Bytes CmdRec(int type, const std::wstring &text, const Bytes &fields = Bytes());
Bytes VarRec(const std::wstring &name, int type, const std::wstring &value, const std::wstring &extra);
Bytes Count(std::initializer_list<Bytes> records);

// The fields of an action record, with the defaults of a new action.
struct ActionRec
{
    int flags = 0;
    std::wstring menu, name, description;
    int id = 0;
    std::wstring statePath, checkOutPath, addPath;
    int stateId = 0, checkOutKind = 0;
    int stateAfter = 1, checkOutAfter = 1, addAfter = 1;
    Bytes commands = I32(0);
    Bytes variables = I32(0);
    // The record as written in a stream of that version.
    Bytes Encode(int version = 3302) const;
};

std::wstring Hex(const Bytes &bytes);
Bytes FromHex(const std::wstring &text);

// Reads one action record through an archive over a memory file; throws what the archive throws.
std::unique_ptr<Action> LoadAction(const Bytes &bytes, int version);
Bytes StoreAction(Action &action, int version = 3302);
