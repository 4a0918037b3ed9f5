/*
 * Builds archive bytes by hand and runs them through Action::Serialize over an in-memory file.
 * Integers and length-prefixed strings are joined with operator+ into records, and the records
 * into a whole action. HexStringFile takes and gives hex text, so Hex feeds the loading side and
 * FromHex decodes what storing produced.
 */
#include "StreamBytes.h"

#include "Action.h"
#include "HexStringFile.h"

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes I32(int n)
{
    unsigned u = static_cast<unsigned>(n);
    return {BYTE(u), BYTE(u >> 8), BYTE(u >> 16), BYTE(u >> 24)};
}

// 254 is the last length that fits in one byte, as FF announces the 16-bit form: 300 becomes FF 2C
// 01. Keep n below FFFE, which an archive reads as its Unicode mark.
static Bytes length(size_t n)
{
    if (n < 255)
        return {BYTE(n)};
    return {0xFF, BYTE(n), BYTE(n >> 8)};
}

Bytes Str(const std::wstring &s)
{
    Bytes b = Bytes{0xFF, 0xFE, 0xFF} + length(s.size());
    for (wchar_t c : s) {
        b.push_back(BYTE(c));
        b.push_back(BYTE(c >> 8));
    }
    return b;
}

Bytes NarrowStr(const std::string &s)
{
    return length(s.size()) + Bytes(s.begin(), s.end());
}

Bytes CmdRec(int type, const std::wstring &text, const Bytes &fields)
{
    return I32(type) + Str(text) + fields;
}

Bytes VarRec(const std::wstring &name, int type, const std::wstring &value, const std::wstring &extra)
{
    return Str(name) + I32(type) + Str(value) + Str(extra);
}

Bytes Count(std::initializer_list<Bytes> records)
{
    Bytes b = I32(static_cast<int>(records.size()));
    for (const Bytes &r : records)
        b = b + r;
    return b;
}

// The order is the stream's order. Version 1 has none of the gated fields, version 2 adds
// stateAfter and checkOutAfter, and version 3 adds addPath and addAfter, each at its own place
// before the commands.
Bytes ActionRec::Encode(int version) const
{
    Bytes b = I32(flags) + Str(menu) + Str(name) + Str(description) + I32(id) + Str(statePath) + Str(checkOutPath);
    if (version >= 3)
        b = b + Str(addPath);
    b = b + I32(stateId) + I32(checkOutKind);
    if (version >= 2)
        b = b + I32(stateAfter) + I32(checkOutAfter);
    if (version >= 3)
        b = b + I32(addAfter);
    return b + commands + variables;
}

std::wstring Hex(const Bytes &bytes)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring s;
    for (BYTE b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

Bytes FromHex(const std::wstring &text)
{
    Bytes b;
    // Takes two digits per byte; an odd digit at the end is ignored.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        b.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return b;
}

std::unique_ptr<Action> LoadAction(const Bytes &bytes, int version)
{
    HexStringFile file;
    file.mbLoadHex(Hex(bytes).c_str());
    auto action = std::make_unique<Action>();
    CArchive ar(&file, CArchive::load);
    action->Serialize(ar, version);
    return action;
}

Bytes StoreAction(Action &action, int version)
{
    HexStringFile file;
    {
        CArchive ar(&file, CArchive::store);
        action.Serialize(ar, version);
        // Close flushes the archive's buffer, so the file holds every byte before moSaveHex reads
        // it.
        ar.Close();
    }
    return FromHex(file.moSaveHex().GetString());
}
