/*
 * Turns a whole vault state into checksummed, tab-separated UTF-8 text and back, and does the same
 * for the journal records that extend it. ToText and the journal writers build their lines through
 * LineWriter; FromText and the journal readers cut each line up with SplitLine and take its fields
 * through LineReader. Dictionary changes and card values go through WriteChange and ReadChange in
 * both texts, so a new kind of change needs those two and ApplyTo. Reading depends on the exact
 * order of fields and lines that writing produces, so the two sides have to be edited together.
 */
#include "VaultState.h"
#include "ZemErrorCodes.h"
#include <cstdio>
#include <cwchar>
#include <tuple>

// Compares field by field from the left, so the values of one object lie together in the map,
// ordered by version: version 0 comes just before version 1. Two keys are the same only when all
// five fields match.
bool VaultValueKey::operator<(const VaultValueKey &o) const
{
    return std::tie(objectKind, objectId, version, configuration, variableId)
        < std::tie(o.objectKind, o.objectId, o.version, o.configuration, o.variableId);
}

// Feeding the bytes in pieces gives the same result as feeding them at once: "ab" and then "c",
// continued from the first hash, equals "abc". The multiplication wraps modulo 2^64, which the
// algorithm relies on.
uint64_t ContinueChecksum(uint64_t hash, const char *bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Without the cast, a byte such as 0xC3 could be sign-extended where char is signed, and
        // would then flip the upper 56 bits of the hash too.
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

namespace {

// FromText compares the first tag with its own literal of the same text, so a change here has to
// be made there as well.
const char Header[] = "ZemVaultState";

uint64_t Checksum(const std::string &text)
{
    return ContinueChecksum(ChecksumBasis, text.data(), text.size());
}

// The first call only measures and the second fills the string. The length is passed explicitly,
// so no terminating null is counted, and empty text returns early because the conversion call
// fails on a length of 0.
std::string ToUtf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

// One line of fields separated by tabs; tabs, line breaks and backslashes in a field are escaped.
class LineWriter
{
public:
    // The tag is written on construction and the line break on destruction. A temporary therefore
    // writes one whole line per statement, while a named writer must go out of scope before the
    // text is used.
    explicit LineWriter(std::string &out, const char *tag) : mOut(out) { mOut += tag; }
    ~LineWriter() { mOut += '\n'; }
    LineWriter &operator<<(const std::wstring &field)
    {
        // The tab goes before the field, so an empty field still leaves its tab and the field
        // count survives the round trip.
        mOut += '\t';
        // Escaping byte by byte works on UTF-8 because the bytes of a multi-byte character are all
        // 0x80 or above and cannot be mistaken for a tab, a line break or a backslash.
        for (char c : ToUtf8(field)) {
            switch (c) {
            case '\\': mOut += "\\\\"; break;
            case '\t': mOut += "\\t"; break;
            case '\n': mOut += "\\n"; break;
            case '\r': mOut += "\\r"; break;
            default: mOut += c;
            }
        }
        return *this;
    }
    LineWriter &operator<<(long value) { return *this << std::to_wstring(value); }
    LineWriter &operator<<(double value)
    {
        wchar_t buffer[64];
        // Seventeen significant digits are enough for a double to be read back to the identical
        // value.
        _snwprintf(buffer, 64, L"%.17g", value);
        // _snwprintf writes no terminator when the output fills the buffer.
        buffer[63] = 0;
        return *this << std::wstring(buffer);
    }
    // Takes up two fields, the type and then the text, which LineReader::Value reads in the same
    // order.
    LineWriter &operator<<(const StoredValue &value) { return *this << static_cast<long>(value.vt) << value.text; }

private:
    std::string &mOut;
};

// Undoes the escaping of LineWriter. The result has one field more than the line has unescaped
// tabs, so even an empty line gives one empty field and callers may use fields[0] unchecked.
std::vector<std::wstring> SplitLine(const std::string &line)
{
    std::vector<std::wstring> fields;
    std::string field;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.push_back(FromUtf8(field));
            field.clear();
        } else if (c == '\\' && i + 1 < line.size()) {
            // Stepping over the escaped character keeps it from being looked at again: two
            // backslashes followed by t give one backslash and a t, not a tab. A lone backslash at
            // the end of the line is kept as it is.
            char n = line[++i];
            field += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            field += c;
        }
    }
    // The last field has no tab after it, so the loop has not stored it yet.
    fields.push_back(FromUtf8(field));
    return fields;
}

// Reads the fields of one line in order; any shortfall marks the line as damaged.
class LineReader
{
public:
    // Only a reference is kept, so the split fields must outlive the reader.
    explicit LineReader(const std::vector<std::wstring> &fields) : mFields(fields) {}
    // Meaningful only after the last field has been read: fields left over count as damage just as
    // missing ones do.
    bool ok() const { return mOk && mNext == mFields.size(); }
    // Past the end it returns empty text and marks the line. The mark is never cleared, so a
    // caller can read all the fields first and ask ok() once.
    std::wstring Text()
    {
        if (mNext >= mFields.size()) {
            mOk = false;
            return std::wstring();
        }
        return mFields[mNext++];
    }
    long Long()
    {
        std::wstring t = Text();
        wchar_t *end = nullptr;
        long v = wcstol(t.c_str(), &end, 10);
        // "12x" fails because parsing stops at the x. Empty text needs its own test, since parsing
        // then stops at the terminator and looks complete.
        if (t.empty() || *end)
            mOk = false;
        return v;
    }
    double Double()
    {
        std::wstring t = Text();
        wchar_t *end = nullptr;
        double v = wcstod(t.c_str(), &end);
        if (t.empty() || *end)
            mOk = false;
        return v;
    }
    StoredValue Value()
    {
        StoredValue v;
        v.vt = static_cast<VARTYPE>(Long());
        v.text = Text();
        return v;
    }

private:
    const std::vector<std::wstring> &mFields;
    // Field 0 is the tag, which the callers look at themselves.
    size_t mNext = 1;
    bool mOk = true;
};

// The lines that the state file and the journal share.
void WriteChange(std::string &out, const VaultChange &c)
{
    switch (c.kind) {
    case VaultChange::MakeDictionary: LineWriter(out, "Dict") << c.dictionary; break;
    case VaultChange::SetEntry: LineWriter(out, "Entry") << c.dictionary << c.key << c.text; break;
    case VaultChange::RemoveEntry: LineWriter(out, "Unentry") << c.dictionary << c.key; break;
    case VaultChange::SetValue:
        // ReadChange takes these in the same order: object kind, object id, version,
        // configuration, variable id, then the value's type and text.
        LineWriter(out, "Value") << c.valueKey.objectKind << c.valueKey.objectId << c.valueKey.version
                                 << c.valueKey.configuration << c.valueKey.variableId << c.value;
        break;
    }
}

// False when the tag is not one of a change.
bool ReadChange(const std::wstring &tag, LineReader &r, VaultChange &c)
{
    // True means only that the tag was recognised; the caller still has to ask r.ok(). For an
    // unknown tag no field has been consumed, so FromText can go on with the same reader.
    if (tag == L"Dict") {
        c = VaultChange::Dictionary(r.Text());
    } else if (tag == L"Entry" || tag == L"Unentry") {
        // Read into locals first because C++ does not fix the order in which function arguments
        // are evaluated; as arguments, the key might be taken before the dictionary name.
        std::wstring dictionary = r.Text();
        long key = r.Long();
        c = tag == L"Entry" ? VaultChange::Entry(dictionary, key, r.Text()) : VaultChange::Removal(dictionary, key);
    } else if (tag == L"Value") {
        VaultValueKey k;
        k.objectKind = r.Long(); k.objectId = r.Long(); k.version = r.Long();
        k.configuration = r.Text(); k.variableId = r.Long();
        c = VaultChange::Value(k, r.Value());
    } else {
        return false;
    }
    return true;
}

// A journal record: its lines, then a closing line with their checksum.
std::string Closed(const std::string &lines)
{
    char end[40];
    snprintf(end, sizeof end, "End\t%016llx\n", static_cast<unsigned long long>(Checksum(lines)));
    return lines + end;
}

// Text inside a field cannot pass for a closing line: line breaks in fields are escaped, so each
// line starts with its own tag.
bool IsClosingLine(const std::string &text, size_t start, size_t eol)
{
    return text.compare(start, 4, "End\t") == 0 && start + 4 < eol;
}

} // namespace

// Like the other three makers, sets the kind and the members that kind uses; the rest keep their
// defaults and are ignored by WriteChange and ApplyTo.
VaultChange VaultChange::Dictionary(const std::wstring &dictionary)
{
    VaultChange c;
    c.kind = MakeDictionary;
    c.dictionary = dictionary;
    return c;
}

VaultChange VaultChange::Entry(const std::wstring &dictionary, long key, const std::wstring &text)
{
    VaultChange c;
    c.kind = SetEntry;
    c.dictionary = dictionary;
    c.key = key;
    c.text = text;
    return c;
}

VaultChange VaultChange::Removal(const std::wstring &dictionary, long key)
{
    VaultChange c;
    c.kind = RemoveEntry;
    c.dictionary = dictionary;
    c.key = key;
    return c;
}

VaultChange VaultChange::Value(const VaultValueKey &key, const StoredValue &value)
{
    VaultChange c;
    c.kind = SetValue;
    c.valueKey = key;
    c.value = value;
    return c;
}

// Changes have to be applied in the order they were made, as later ones overwrite earlier ones.
// Making a dictionary that exists leaves its entries alone, setting an entry makes the dictionary
// if needed, and removing an absent key does nothing more than make sure the dictionary exists.
void VaultChange::ApplyTo(VaultState &state) const
{
    switch (kind) {
    case MakeDictionary: state.dictionaries[dictionary]; break;
    case SetEntry: state.dictionaries[dictionary][key] = text; break;
    case RemoveEntry: state.dictionaries[dictionary].erase(key); break;
    case SetValue: state.values[valueKey] = value; break;
    }
}

namespace VaultJournal {

std::string Header(long generation)
{
    std::string line;
    // The suffix matters: a plain int would convert equally well to long and to double, and the
    // call would be ambiguous.
    LineWriter(line, "ZemVaultJournal") << 1L << generation;
    return Closed(line);
}

// All changes share one checksum, so a transaction is read back whole or not at all.
std::string Record(const std::vector<VaultChange> &changes)
{
    std::string lines;
    for (const VaultChange &change : changes)
        WriteChange(lines, change);
    return Closed(lines);
}

// Found records are appended, and most counts those already in the vector. On damage, the good
// records before it stay in records and consumed still ends after the last of them.
HRESULT ReadRecords(const std::string &text, std::vector<std::string> &records, size_t &consumed, std::wstring &error,
                    size_t most)
{
    consumed = 0;
    // The search ends when no further line break is found. Lines after the last closing line never
    // move consumed: records of 50 and 80 bytes followed by a 10-byte remnant give 130.
    for (size_t start = 0, eol; records.size() < most && (eol = text.find('\n', start)) != std::string::npos; start = eol + 1) {
        if (!IsClosingLine(text, start, eol))
            continue;
        char *end = nullptr;
        unsigned long long stored = strtoull(text.c_str() + start + 4, &end, 16);
        std::string lines = text.substr(consumed, start - consumed);
        // The number must end exactly at the line break and the line must have its full length, so
        // a shortened or lengthened closing line is refused even if its value happened to match.
        if (end != text.c_str() + eol || eol - start != 20 || stored != Checksum(lines)) {
            error = L"its record " + std::to_wstring(records.size() + 1) + L" does not match its checksum";
            return E_ZEM_CANT_OPEN_DATABASE;
        }
        // Stored without the closing line, which is the form ReadHeader, ReadChanges and
        // ReadFieldsRecord expect.
        records.push_back(std::move(lines));
        consumed = eol + 1;
    }
    return S_OK;
}

bool ReadHeader(const std::string &record, long &generation)
{
    // The first line break must also be the last byte, so the record is exactly one line.
    if (record.empty() || record.back() != '\n' || record.find('\n') + 1 != record.size())
        return false;
    std::vector<std::wstring> fields = SplitLine(record.substr(0, record.size() - 1));
    LineReader r(fields);
    long version = r.Long();
    // Assigned before the checks below, so the caller may use it only when the result is true.
    generation = r.Long();
    return fields[0] == L"ZemVaultJournal" && version == 1 && r.ok();
}

// Changes are appended as they are read, and those before a malformed line stay in the vector. A
// caller must therefore apply nothing when the result is false.
bool ReadChanges(const std::string &record, std::vector<VaultChange> &changes)
{
    for (size_t start = 0, eol; start < record.size(); start = eol + 1) {
        // Needs every line, the last included, to end in a line break, as the records from
        // ReadRecords do; the loop advances from the position found here.
        eol = record.find('\n', start);
        std::vector<std::wstring> fields = SplitLine(record.substr(start, eol - start));
        LineReader r(fields);
        VaultChange change;
        if (!ReadChange(fields[0], r, change) || !r.ok())
            return false;
        changes.push_back(std::move(change));
    }
    return true;
}

std::string FieldsRecord(const std::vector<std::wstring> &fields)
{
    std::string line;
    {
        // The inner block ends the writer, and with it the line, before Closed runs. Otherwise the
        // checksum would be taken without the line break and the closing line would be glued to
        // the last field.
        LineWriter writer(line, "Fields");
        for (const std::wstring &field : fields)
            writer << field;
    }
    return Closed(line);
}

bool ReadFieldsRecord(const std::string &record, std::vector<std::wstring> &fields)
{
    if (record.empty() || record.back() != '\n' || record.find('\n') + 1 != record.size())
        return false;
    fields = SplitLine(record.substr(0, record.size() - 1));
    if (fields[0] != L"Fields")
        return false;
    // With the tag gone, the caller has just what was given to FieldsRecord; a record with no
    // fields comes back as an empty vector.
    fields.erase(fields.begin());
    return true;
}

} // namespace VaultJournal

// Owners are written before the lines that refer to them, and the maps are walked in key order, so
// equal states give equal text.
std::string VaultState::ToText() const
{
    std::string out;
    { LineWriter(out, Header) << static_cast<long>(FormatVersion); }
    { LineWriter(out, "Vault") << name << nextId; }
    { LineWriter(out, "Generation") << generation; }
    for (const auto &[id, f] : folders)
        LineWriter(out, "Folder") << id << f.parentId << f.name;
    for (const auto &[id, f] : files) {
        LineWriter(out, "File") << id << f.folderId << f.name << f.stateId << f.checkOutUser
                                << f.checkOutFolder << f.checkOutComputer << f.localVersion;
        // Configurations and references must directly follow their own version, because FromText
        // attaches them only to the last version read for the file.
        for (const VaultVersion &v : f.versions) {
            LineWriter(out, "Version") << id << v.version << v.user << v.date << v.comment << v.revision;
            for (const std::wstring &c : v.configurations)
                LineWriter(out, "Config") << id << v.version << c;
            for (const auto &[refFile, refVersion] : v.references)
                LineWriter(out, "Ref") << id << v.version << refFile << refVersion;
        }
    }
    for (const auto &[id, p] : principals) {
        LineWriter(out, p.group ? "Group" : "User") << id << p.name;
        for (long m : p.members)
            LineWriter(out, "Member") << id << m;
    }
    for (const auto &[key, bits] : denials)
        LineWriter(out, "Deny") << key.first << key.second << bits;
    for (const VaultMessage &m : messages)
        LineWriter(out, "Message") << m.toUser << m.from << m.subject << m.text;
    for (const auto &[id, v] : variables)
        LineWriter(out, "Variable") << id << v.name << v.type << v.flags;
    for (const auto &[k, v] : values)
        WriteChange(out, VaultChange::Value(k, v));
    for (const auto &[dict, entries] : dictionaries) {
        // Written even when there are no entries, so that an empty dictionary survives.
        WriteChange(out, VaultChange::Dictionary(dict));
        for (const auto &[key, text] : entries)
            WriteChange(out, VaultChange::Entry(dict, key, text));
    }
    for (const auto &[n, s] : serialNumbers)
        LineWriter(out, "Serial") << n << s.prefix << s.digits << s.next;
    for (const auto &[id, w] : workflows)
        LineWriter(out, "Workflow") << id << w.name << w.initialState;
    for (const auto &[id, s] : states)
        LineWriter(out, "State") << id << s.workflowId << s.name;
    for (const auto &[id, t] : transitions)
        LineWriter(out, "Transition") << id << t.workflowId << t.name << t.from << t.to;
    for (const auto &[n, t] : tasks) {
        LineWriter(out, "Task") << n << t.description << t.addInClassId;
        for (const auto &[vn, v] : t.values)
            LineWriter(out, "TaskValue") << n << vn << v;
        for (const auto &[vid, v] : t.variables)
            LineWriter(out, "TaskVar") << n << vid << v;
        for (const VaultMenuCommand &m : t.menuCommands)
            LineWriter(out, "TaskMenu") << n << m.id << m.text << m.flags << m.status;
    }
    for (const auto &[id, i] : instances) {
        LineWriter(out, "Instance") << id << i.taskName << i.status << i.result << i.statusText
                                    << i.total << i.current << i.progressText;
        for (const auto &[vn, v] : i.values)
            LineWriter(out, "InstanceValue") << id << vn << v;
        for (const auto &[vid, v] : i.variables)
            LineWriter(out, "InstanceVar") << id << vid << v;
        for (const VaultAttachment &a : i.attachments)
            LineWriter(out, "Attachment") << id << a.fileId << a.kind << a.folderId << a.version;
    }
    char end[40];
    snprintf(end, sizeof end, "End\t%016llx\n", static_cast<unsigned long long>(Checksum(out)));
    return out + end;
}

// The output is reset at the start and filled line by line, so after a failure it holds a partial
// state that the caller must discard.
HRESULT VaultState::FromText(const std::string &text, VaultState &out, std::wstring &error)
{
    out = VaultState();
    size_t endLine = text.rfind("End\t");
    // A match in mid-line is field text, such as a name ending in "End" followed by its separator.
    // The search runs from the back, so finding one there means that the real closing line is
    // gone.
    if (endLine == std::string::npos || (endLine && text[endLine - 1] != '\n')) {
        error = L"the closing line is missing (the file is truncated)";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    std::string body = text.substr(0, endLine);
    unsigned long long stored = strtoull(text.c_str() + endLine + 4, nullptr, 16);
    if (stored != Checksum(body)) {
        error = L"its checksum does not match its contents";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    size_t pos = 0;
    int lineNumber = 0;
    while (pos < body.size()) {
        // A non-empty body ends in a line break, because the closing line was found right after
        // one, so this search succeeds for each line.
        size_t eol = body.find('\n', pos);
        std::vector<std::wstring> fields = SplitLine(body.substr(pos, eol - pos));
        pos = eol + 1;
        ++lineNumber;
        LineReader r(fields);
        const std::wstring &tag = fields[0];
        VaultChange change;
        if (lineNumber == 1) {
            if (tag != L"ZemVaultState" || r.Long() != FormatVersion || !r.ok()) {
                error = L"it is not a vault state file of format version 1";
                return E_ZEM_CANT_OPEN_DATABASE;
            }
            continue;
        }
        if (tag == L"Vault") {
            out.name = r.Text();
            out.nextId = r.Long();
        } else if (tag == L"Generation") {
            out.generation = r.Long();
        } else if (tag != L"Unentry" && ReadChange(tag, r, change)) {
            // Journal and state file share this path for dictionaries, entries and values. A
            // removal is refused as an unknown kind, since the state file holds results and not
            // steps.
            change.ApplyTo(out);
        } else if (tag == L"Folder") {
            VaultFolder f;
            f.id = r.Long(); f.parentId = r.Long(); f.name = r.Text();
            out.folders[f.id] = f;
        } else if (tag == L"File") {
            VaultFile f;
            f.id = r.Long(); f.folderId = r.Long(); f.name = r.Text(); f.stateId = r.Long();
            f.checkOutUser = r.Long(); f.checkOutFolder = r.Long(); f.checkOutComputer = r.Text();
            f.localVersion = r.Long();
            out.files[f.id] = f;
        } else if (tag == L"Version") {
            long id = r.Long();
            VaultVersion v;
            v.version = r.Long(); v.user = r.Text(); v.date = r.Double(); v.comment = r.Text();
            v.revision = r.Text();
            // Indexing would create a blank file for an unknown id, and a File line coming later
            // would replace it along with its versions. ToText therefore writes the file first.
            out.files[id].versions.push_back(v);
        } else if (tag == L"Config" || tag == L"Ref") {
            // Declarators separated by commas are evaluated left to right, so the id is read
            // before the version.
            long id = r.Long(), version = r.Long();
            std::wstring config = tag == L"Config" ? r.Text() : std::wstring();
            long refFile = tag == L"Ref" ? r.Long() : 0, refVersion = tag == L"Ref" ? r.Long() : 0;
            auto &versions = out.files[id].versions;
            // After a line for version 3 of file 7, a configuration naming file 7 and version 2 is
            // refused, as is one for a file with no version yet.
            if (versions.empty() || versions.back().version != version) {
                error = L"line " + std::to_wstring(lineNumber) + L" names a version out of order";
                return E_ZEM_CANT_OPEN_DATABASE;
            }
            if (tag == L"Config")
                versions.back().configurations.push_back(config);
            else
                versions.back().references.emplace_back(refFile, refVersion);
        } else if (tag == L"User" || tag == L"Group") {
            VaultPrincipal p;
            p.id = r.Long(); p.name = r.Text(); p.group = tag == L"Group";
            out.principals[p.id] = p;
        } else if (tag == L"Member") {
            long group = r.Long();
            out.principals[group].members.push_back(r.Long());
        } else if (tag == L"Deny") {
            long folder = r.Long(), principal = r.Long();
            out.denials[{folder, principal}] = r.Long();
        } else if (tag == L"Message") {
            VaultMessage m;
            m.toUser = r.Long(); m.from = r.Text(); m.subject = r.Text(); m.text = r.Text();
            out.messages.push_back(m);
        } else if (tag == L"Variable") {
            VaultVariable v;
            v.id = r.Long(); v.name = r.Text(); v.type = r.Long(); v.flags = r.Long();
            out.variables[v.id] = v;
        } else if (tag == L"Serial") {
            std::wstring n = r.Text();
            VaultSerialNumber s;
            s.prefix = r.Text(); s.digits = r.Long(); s.next = r.Long();
            out.serialNumbers[n] = s;
        } else if (tag == L"Workflow") {
            VaultWorkflow w;
            w.id = r.Long(); w.name = r.Text(); w.initialState = r.Long();
            out.workflows[w.id] = w;
        } else if (tag == L"State") {
            VaultWorkflowItem s;
            s.id = r.Long(); s.workflowId = r.Long(); s.name = r.Text();
            out.states[s.id] = s;
        } else if (tag == L"Transition") {
            VaultWorkflowItem t;
            t.id = r.Long(); t.workflowId = r.Long(); t.name = r.Text(); t.from = r.Long(); t.to = r.Long();
            out.transitions[t.id] = t;
        } else if (tag == L"Task") {
            std::wstring n = r.Text();
            // The entry is filled in place through the reference, while an Instance line below
            // replaces its whole entry; values, variables and attachments of an instance must
            // therefore come after its own line.
            VaultTask &t = out.tasks[n];
            t.description = r.Text(); t.addInClassId = r.Text();
        } else if (tag == L"TaskValue") {
            std::wstring n = r.Text(), vn = r.Text();
            out.tasks[n].values[vn] = r.Value();
        } else if (tag == L"TaskVar") {
            std::wstring n = r.Text();
            long id = r.Long();
            out.tasks[n].variables[id] = r.Value();
        } else if (tag == L"TaskMenu") {
            std::wstring n = r.Text();
            VaultMenuCommand m;
            m.id = r.Long(); m.text = r.Text(); m.flags = r.Long(); m.status = r.Text();
            out.tasks[n].menuCommands.push_back(m);
        } else if (tag == L"Instance") {
            VaultTaskInstance i;
            i.id = r.Text(); i.taskName = r.Text(); i.status = r.Long(); i.result = r.Long();
            i.statusText = r.Text(); i.total = r.Long(); i.current = r.Long(); i.progressText = r.Text();
            out.instances[i.id] = i;
        } else if (tag == L"InstanceValue") {
            std::wstring id = r.Text(), vn = r.Text();
            out.instances[id].values[vn] = r.Value();
        } else if (tag == L"InstanceVar") {
            std::wstring id = r.Text();
            long vid = r.Long();
            out.instances[id].variables[vid] = r.Value();
        } else if (tag == L"Attachment") {
            std::wstring id = r.Text();
            VaultAttachment a;
            a.fileId = r.Long(); a.kind = r.Long(); a.folderId = r.Long(); a.version = r.Long();
            out.instances[id].attachments.push_back(a);
        } else {
            error = L"line " + std::to_wstring(lineNumber) + L" is of an unknown kind";
            return E_ZEM_CANT_OPEN_DATABASE;
        }
        // One test after all the reads covers missing, surplus and unparsable fields of whichever
        // kind the line was.
        if (!r.ok()) {
            error = L"line " + std::to_wstring(lineNumber) + L" is malformed";
            return E_ZEM_CANT_OPEN_DATABASE;
        }
    }
    // Reached when the text is only a closing line whose checksum is that of no bytes at all: the
    // checksum matches, but there is no header.
    if (lineNumber == 0) {
        error = L"it is empty";
        return E_ZEM_CANT_OPEN_DATABASE;
    }
    return S_OK;
}
