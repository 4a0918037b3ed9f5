// Everything a vault stores besides the file contents, and its text form on disk.
#pragma once
#include "StoredValue.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct VaultFolder
{
    long id = 0;
    long parentId = 0;          // 0 for the root
    std::wstring name;          // empty for the root
};

struct VaultVersion
{
    long version = 0;
    std::wstring user;
    double date = 0;
    std::wstring comment;
    std::wstring revision;
    std::vector<std::wstring> configurations;
    std::vector<std::pair<long, long>> references;  // file id, version (0 = latest)
};

struct VaultFile
{
    long id = 0;
    long folderId = 0;
    std::wstring name;
    long stateId = 0;
    long checkOutUser = 0;      // 0 = not checked out
    long checkOutFolder = 0;
    std::wstring checkOutComputer;
    long localVersion = 0;      // the version the local copy holds, 0 = none
    std::vector<VaultVersion> versions;

    long LatestVersion() const { return versions.empty() ? 0 : versions.back().version; }
};

struct VaultPrincipal
{
    long id = 0;
    std::wstring name;
    bool group = false;
    std::vector<long> members;  // groups only
};

struct VaultMessage
{
    long toUser = 0;
    std::wstring from;
    std::wstring subject;
    std::wstring text;
};

struct VaultVariable
{
    long id = 0;
    std::wstring name;
    long type = 1;
    long flags = 0;
};

// A card value: of a file version (objectKind 1) or of a folder (2, version 0).
struct VaultValueKey
{
    long objectKind = 1;
    long objectId = 0;
    long version = 0;           // 0 = written while checked out, taken into the next version
    std::wstring configuration;
    long variableId = 0;
    bool operator<(const VaultValueKey &o) const;
};

struct VaultSerialNumber
{
    std::wstring prefix;
    long digits = 0;
    long next = 1;
};

struct VaultWorkflowItem
{
    long id = 0;
    long workflowId = 0;
    std::wstring name;
    long from = 0, to = 0;      // transitions only
};

struct VaultWorkflow
{
    long id = 0;
    std::wstring name;
    long initialState = 0;
};

struct VaultMenuCommand
{
    long id = 0;
    std::wstring text;
    long flags = 0;
    std::wstring status;
};

struct VaultTask
{
    std::wstring description;
    std::wstring addInClassId;
    std::map<std::wstring, StoredValue> values;
    std::map<long, StoredValue> variables;
    std::vector<VaultMenuCommand> menuCommands;
};

struct VaultAttachment
{
    long fileId = 0, kind = 0, folderId = 0, version = 0;
};

struct VaultTaskInstance
{
    std::wstring id;
    std::wstring taskName;
    long status = 1;
    long result = 0;
    std::wstring statusText;
    long total = 0, current = 0;
    std::wstring progressText;
    std::map<std::wstring, StoredValue> values;
    std::map<long, StoredValue> variables;
    std::vector<VaultAttachment> attachments;
};

struct VaultState
{
    static const int FormatVersion = 1;

    std::wstring name;
    long generation = 0;        // counts the writes of the whole state; names what a journal extends
    long nextId = 2;            // ids below 2 mean "nobody" to the vault's callers
    std::map<long, VaultFolder> folders;
    std::map<long, VaultFile> files;
    std::map<long, VaultPrincipal> principals;
    std::map<std::pair<long, long>, long> denials;  // (folder, principal) -> permission bits
    std::vector<VaultMessage> messages;
    std::map<long, VaultVariable> variables;
    std::map<VaultValueKey, StoredValue> values;
    std::map<std::wstring, std::map<long, std::wstring>> dictionaries;
    std::map<std::wstring, VaultSerialNumber> serialNumbers;
    std::map<long, VaultWorkflow> workflows;
    std::map<long, VaultWorkflowItem> states;
    std::map<long, VaultWorkflowItem> transitions;
    std::map<std::wstring, VaultTask> tasks;
    std::map<std::wstring, VaultTaskInstance> instances;

    long NewId() { return nextId++; }
    long RootFolderId() const { return folders.empty() ? 0 : folders.begin()->first; }

    // The text form: a header line, one line per item, and a closing line with a checksum.
    std::string ToText() const;
    // S_OK, or E_ZEM_CANT_OPEN_DATABASE with a description of the damage in error.
    static HRESULT FromText(const std::string &text, VaultState &out, std::wstring &error);
};

// A change small enough to be appended to the journal instead of rewriting the whole state: a
// dictionary made, a dictionary entry set or removed, a card value set.
struct VaultChange
{
    enum Kind { MakeDictionary, SetEntry, RemoveEntry, SetValue };
    Kind kind = SetEntry;
    std::wstring dictionary;
    long key = 0;
    std::wstring text;
    VaultValueKey valueKey;
    StoredValue value;

    static VaultChange Dictionary(const std::wstring &dictionary);
    static VaultChange Entry(const std::wstring &dictionary, long key, const std::wstring &text);
    static VaultChange Removal(const std::wstring &dictionary, long key);
    static VaultChange Value(const VaultValueKey &key, const StoredValue &value);
    void ApplyTo(VaultState &state) const;
};

// The checksum of the state and journal texts (64-bit FNV-1a), which tells a damaged record: the
// checksum of the bytes before, continued over more bytes. It proves nothing of a file's contents.
constexpr uint64_t ChecksumBasis = 1469598103934665603ull;
uint64_t ContinueChecksum(uint64_t hash, const char *bytes, size_t count);

// The journal's text form: records, each its lines closed by a line with their checksum (as the
// state file is closed). The first record is the header, which names the generation of the state
// the journal extends; every other one holds the changes of one transaction. Text after the last
// closing line is an append cut short and is left out; a record whose checksum fails is damage.
namespace VaultJournal {

std::string Header(long generation);
std::string Record(const std::vector<VaultChange> &changes);
// The complete records of a text, the first `most` of them; consumed: their length.
// E_ZEM_CANT_OPEN_DATABASE with the damage in error.
HRESULT ReadRecords(const std::string &text, std::vector<std::string> &records, size_t &consumed, std::wstring &error,
                    size_t most = SIZE_MAX);
// False when the record is not a header.
bool ReadHeader(const std::string &record, long &generation);
// False when a line of the record is not a change.
bool ReadChanges(const std::string &record, std::vector<VaultChange> &changes);
// A record of one line of text fields, closed as the others are (the store's notes of disk work).
std::string FieldsRecord(const std::vector<std::wstring> &fields);
// False when the record is not one line of fields.
bool ReadFieldsRecord(const std::string &record, std::vector<std::wstring> &fields);

} // namespace VaultJournal
