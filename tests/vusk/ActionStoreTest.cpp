/*
 * Checks how an ActionStore keeps a list of actions in a vault dictionary that several clients
 * share. Key 0 holds the list as hex text, key 1 a busy entry while a client works on it, key 2 a
 * counter that moves with a save, and key 3 the highest id given so far. A store has to load
 * before its save can tell its own changes from those of others; the save then merges what was
 * stored in between. In most tests stores a and b play two clients with separate logins, and a
 * fresh store reads back the result.
 */
#include <chrono>
#include <set>
#include <memory>

#include "Action.h"
#include "ActionStore.h"
#include "FakeVault.h"
#include "HexStringFile.h"
#include "MessageBoxAnswerer.h"
#include "StreamBytes.h"
#include "VaultFixture.h"

namespace
{
// Opens a stream of the current form, in front of the count. A stream without it begins with the
// count itself, and as a count is not negative the two forms cannot be confused.
const Bytes gMarker = I32(-3302);

Bytes record(int id, const std::wstring &name)
{
    ActionRec rec;
    rec.flags = 1;
    rec.id = id;
    rec.name = name;
    rec.menu = name;
    rec.commands = Count({CmdRec(2, L"L"), CmdRec(22, L"TRUE")});
    return rec.Encode();
}

// The caller owns the action until it adds it to a store's list; a test that takes one out of a
// list deletes it. The modified flag marks it as this client's own change, which a merge goes by.
Action *newAction(int id, const wchar_t *name)
{
    auto *action = new Action;
    action->mvSetId(id);
    action->mvSetName(name);
    action->mbModified = true;
    return action;
}

// "id:name" of every action in list order.
std::wstring describe(const ActionList &actions)
{
    // A space follows each entry, the last one too, so the expected texts end in a space.
    std::wstring s;
    for (POSITION pos = actions.GetHeadPosition(); pos;) {
        Action *a = actions.GetNext(pos);
        s += std::to_wstring(a->miGetId()) + L":" + a->moGetName().GetString() + L" ";
    }
    return s;
}

// A dictionary whose next write of one key fails; every other call goes to the vault's own.
class KeyWriteFailingDictionary : public FakeComObject<IZemDictionary, &IID_IZemDictionary>
{
public:
    KeyWriteFailingDictionary(long key) : mlKey(key) {}

    STDMETHODIMP DictionaryName(BSTR *name) override { return mReal->DictionaryName(name); }
    STDMETHODIMP ReadText(long key, BSTR *text, VARIANT_BOOL *found) override
    {
        return mReal->ReadText(key, text, found);
    }
    STDMETHODIMP WriteText(long key, BSTR text) override
    {
        // Fails one write of the chosen key and lets the later ones through, so a second attempt
        // at the same save can succeed.
        if (key != mlKey || mbFailed)
            return mReal->WriteText(key, text);
        mbFailed = true;
        return E_FAIL;
    }
    STDMETHODIMP TestAndSetText(long key, BSTR text, VARIANT_BOOL *wasSet) override
    {
        return mReal->TestAndSetText(key, text, wasSet);
    }
    STDMETHODIMP RemoveKey(long key) override { return mReal->RemoveKey(key); }
    STDMETHODIMP KeyCount(long *count) override { return mReal->KeyCount(count); }

    // Must be set before any other call, as the calls are passed on without a check; the vault
    // below sets it when the dictionary is opened.
    CComPtr<IZemDictionary> mReal;

private:
    long mlKey;
    bool mbFailed = false;
};

// A client's vault that hands out the dictionary above over the real one.
struct KeyWriteFailingVault
{
    KeyWriteFailingVault(IZemVault5 *real, long key) : dictionary(key)
    {
        // The lambda keeps this and the bare pointer to the real vault, so this object must stay
        // where it is and the real vault must outlive it.
        ON_CALL(vault, OpenDictionary).WillByDefault([this, real](BSTR name, VARIANT_BOOL create, IZemDictionary **out) {
            // Drops the dictionary of an earlier opening first: taking the address of a CComPtr
            // that still holds a pointer would leak it, and asserts in debug builds.
            dictionary.mReal.Release();
            HRESULT hr = real->OpenDictionary(name, create, &dictionary.mReal);
            *out = nullptr;
            if (hr == S_OK) {
                // The caller receives a reference of its own to release. It is the same object at
                // every opening, so the single failure is not armed again by opening the
                // dictionary anew.
                dictionary.AddRef();
                *out = &dictionary;
            }
            return hr;
        });
    }

    KeyWriteFailingDictionary dictionary;
    testing::NiceMock<FakeVault> vault;
};

class ActionStoreTest : public VaultTest
{
protected:
    // Opens the dictionary and creates it when it is missing. Read and Write go through here, so a
    // test about a vault without the dictionary must load before it calls any of them.
    CComPtr<IZemDictionary> Dictionary()
    {
        CComPtr<IZemDictionary> dictionary;
        EXPECT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary));
        return dictionary;
    }
    void Write(long key, const std::wstring &text) { EXPECT_EQ(S_OK, Dictionary()->WriteText(key, CComBSTR(text.c_str()))); }
    std::wstring Read(long key)
    {
        CComBSTR text;
        VARIANT_BOOL found = VARIANT_FALSE;
        Dictionary()->ReadText(key, &text, &found);
        // Tells a missing key from one that holds an empty text.
        return found ? std::wstring(text ? text.m_str : L"") : L"<absent>";
    }
    // Writes keys 0 and 2 directly, as if another client had saved. It leaves the highest id in
    // key 3 alone, so a value from an earlier step stays.
    void StoreList(std::initializer_list<Bytes> records, int counter)
    {
        Bytes stream = gMarker + I32(static_cast<int>(records.size()));
        for (const Bytes &r : records)
            stream = stream + r;
        Write(0, Hex(stream));
        Write(2, std::to_wstring(counter));
    }
    IZemVault5 *Vault() { return mVault; }
};
} // namespace

TEST_F(ActionStoreTest, FirstSaveCreatesTheDictionaryWithCounterOne)
{
    ActionStore store;
    // Comes before the first Read, which would create the dictionary. The load returns false here,
    // yet the save that follows is allowed.
    EXPECT_FALSE(store.mbLoadActions(Vault()));
    EXPECT_TRUE(store.mActions.IsEmpty());
    store.mActions.AddTail(newAction(102, L"first"));
    ASSERT_TRUE(store.mbSaveActions(Vault()));
    EXPECT_EQ(L"1", Read(2));
    // The busy entry is gone again once the save is done.
    EXPECT_EQ(L"<absent>", Read(1));
    ActionStore other;
    ASSERT_TRUE(other.mbLoadActions(Vault()));
    EXPECT_EQ(L"102:first ", describe(other.mActions));
}

TEST_F(ActionStoreTest, StoredListStreamIsTheMarkerTheCountAndTheRecords)
{
    ActionStore store;
    // Creates the empty dictionary, which is enough for the load to succeed.
    Dictionary();
    ASSERT_TRUE(store.mbLoadActions(Vault()));
    store.mActions.AddTail(newAction(102, L"N"));
    ASSERT_TRUE(store.mbSaveActions(Vault()));
    ActionRec rec;
    rec.id = 102;
    rec.name = L"N";
    // The marker -3302 is FFFFF31A in hex and is stored low byte first as 1AF3FFFF; the count 1
    // follows as 01000000. The modified flag is not part of the record, as a record with just the
    // id and name set matches.
    EXPECT_EQ(L"1AF3FFFF01000000" + Hex(rec.Encode()), Read(0));
}

TEST_F(ActionStoreTest, LoadsCurrentAndUnmarkedStreams)
{
    StoreList({record(103, L"a"), record(110, L"b")}, 7);
    ActionStore store;
    ASSERT_TRUE(store.mbLoadActions(Vault()));
    EXPECT_EQ(L"103:a 110:b ", describe(store.mActions));
    EXPECT_EQ(110, store.miHighestId);
    EXPECT_EQ(110, store.miHighestIdAtLoad);
    EXPECT_EQ(7, store.miChangeCounter);
    EXPECT_TRUE(store.mbActionsLoaded);

    // An old stream: no marker, the count first and version-1 records.
    ActionRec old;
    old.id = 104;
    old.name = L"old";
    // Three records with the same id are loaded as three actions: a load does not drop duplicates.
    // The highest id falls from 110 to 104, because the new list replaces the old one.
    Write(0, Hex(I32(3) + old.Encode(1) + old.Encode(1) + old.Encode(1)));
    ASSERT_TRUE(store.mbLoadActions(Vault()));
    EXPECT_EQ(L"104:old 104:old 104:old ", describe(store.mActions));
    EXPECT_EQ(104, store.miHighestId);
}

// A vault without actions, with or without the dictionary, loads as an empty list: nothing that
// was in the list before (such as a cancelled administration's edit) stays to run or be saved.
TEST_F(ActionStoreTest, AVaultWithoutActionsLoadsAsAnEmptyList)
{
    ActionStore store;
    // The three cases build on one another in the same vault, so their order matters: first
    // nothing is there, then the dictionary is made, then key 3 is added. The first letter of the
    // text picks the step.
    for (const wchar_t *vault : {L"no dictionary", L"empty dictionary", L"highest id 105 only"}) {
        SCOPED_TRACE(vault);
        if (vault[0] == L'e')
            Dictionary();
        if (vault[0] == L'h')
            Write(3, L"105");
        store.mActions.AddTail(newAction(102, L"left over"));
        store.miHighestId = 102;
        EXPECT_EQ(vault[0] != L'n', store.mbLoadActions(Vault()));
        EXPECT_EQ(L"", describe(store.mActions));
        // Without stored ids the highest one starts at 101, so the first action gets 102. An id
        // noted in key 3 counts even when no action is left.
        EXPECT_EQ(vault[0] == L'h' ? 105 : 101, store.miHighestId);
    }
}

// The stored counter is 2 to the power of 28, plus one. The next save writes 1 instead of counting
// on.
TEST_F(ActionStoreTest, CounterPastTheLimitStartsAgainAtOne)
{
    StoreList({record(103, L"a")}, 268435457);
    ActionStore store;
    ASSERT_TRUE(store.mbLoadActions(Vault()));
    ASSERT_TRUE(store.mbSaveActions(Vault()));
    EXPECT_EQ(L"1", Read(2));
}

TEST_F(ActionStoreTest, EntryLeftBusyIsRemovedAfterTheWait)
{
    StoreList({record(103, L"a")}, 1);
    // A busy entry with no client behind it, as one that ended in the middle of a save would leave
    // it.
    Write(1, L"Busy");
    ActionStore store;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(store.mbLoadActions(Vault()));
    // The load must wait for the other client before it takes the entry away; the bound sits a
    // little low to allow for timer tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    EXPECT_EQ(L"<absent>", Read(1));
    EXPECT_FALSE(store.mbLockHeld);
}

// Both load at counter 4 and both add an action 106. B saves first and brings the counter to 5, so
// A's save finds a list it has not seen and merges: 106 is taken, A's action becomes 107, and B's
// is added behind it.
TEST_F(ActionStoreTest, TwoAdministratorsKeepBothNewActions)
{
    StoreList({record(102, L"p"), record(105, L"q")}, 4);
    ActionStore a, b;
    ASSERT_TRUE(a.mbLoadActions(Vault()));
    ASSERT_TRUE(b.mbLoadActions(Login()));
    a.mActions.AddTail(newAction(106, L"fromA"));
    b.mActions.AddTail(newAction(106, L"fromB"));
    ASSERT_TRUE(b.mbSaveActions(Login()));
    EXPECT_EQ(L"5", Read(2));
    ASSERT_TRUE(a.mbSaveActions(Vault()));
    EXPECT_EQ(L"6", Read(2));
    // B's action keeps the id B saved it under; A's new one moves past it.
    EXPECT_EQ(L"102:p 105:q 107:fromA 106:fromB ", describe(a.mActions));
    ActionStore c;
    ASSERT_TRUE(c.mbLoadActions(Vault()));
    EXPECT_EQ(L"102:p 105:q 107:fromA 106:fromB ", describe(c.mActions));
}

// A deletion wins over an edit, whichever client made it and whichever saved first: 102 goes
// although A edited it, and 104 goes although B edited it. Action 103 was changed by B alone, so
// B's edit stays.
TEST_F(ActionStoreTest, MergeDecidesBetweenEditsAndDeletions)
{
    StoreList({record(102, L"editedByA"), record(103, L"editedByB"), record(104, L"deletedByA")}, 1);
    ActionStore a, b;
    ASSERT_TRUE(a.mbLoadActions(Vault()));
    ASSERT_TRUE(b.mbLoadActions(Login()));
    // A edits 102 and deletes 104; B deletes 102, edits 103 and edits 104.
    a.mActions.GetHead()->mbModified = true;
    a.mActions.GetHead()->mvSetName(L"A's edit");
    delete a.mActions.RemoveTail();
    delete b.mActions.RemoveHead();
    // With 102 removed, B's head is 103 and its tail 104.
    b.mActions.GetHead()->mvSetName(L"B's edit");
    b.mActions.GetHead()->mbModified = true;
    b.mActions.GetTail()->mvSetName(L"B's other edit");
    b.mActions.GetTail()->mbModified = true;
    ASSERT_TRUE(b.mbSaveActions(Login()));
    ASSERT_TRUE(a.mbSaveActions(Vault()));
    ActionStore c;
    ASSERT_TRUE(c.mbLoadActions(Vault()));
    EXPECT_EQ(L"103:B's edit ", describe(c.mActions));
}

// A's first save must end the modified state of what it stored. If 102 still counted as A's edit,
// the second save would put A's name back over B's rename.
TEST_F(ActionStoreTest, ASecondSaveKeepsWhatAnotherClientChangedAfterTheFirst)
{
    StoreList({record(102, L"x")}, 1);
    ActionStore a, b;
    ASSERT_TRUE(a.mbLoadActions(Vault()));
    a.mActions.GetHead()->mvSetName(L"A's name");
    a.mActions.GetHead()->mbModified = true;
    a.mActions.AddTail(newAction(103, L"mine"));
    ASSERT_TRUE(a.mbSaveActions(Vault()));
    ASSERT_TRUE(b.mbLoadActions(Login()));
    b.mActions.GetHead()->mvSetName(L"B's rename");
    b.mActions.GetHead()->mbModified = true;
    ASSERT_TRUE(b.mbSaveActions(Login()));
    a.mActions.AddTail(newAction(104, L"more"));
    ASSERT_TRUE(a.mbSaveActions(Vault()));
    ActionStore c;
    ASSERT_TRUE(c.mbLoadActions(Vault()));
    EXPECT_EQ(L"102:B's rename 103:mine 104:more ", describe(c.mActions));
}

TEST_F(ActionStoreTest, MergeReadsAnUnmarkedStoredStream)
{
    StoreList({record(102, L"p")}, 1);
    ActionStore a;
    ASSERT_TRUE(a.mbLoadActions(Vault()));
    a.mActions.AddTail(newAction(103, L"mine"));
    ActionRec old;
    old.id = 102;
    old.name = L"p2";
    Write(0, Hex(I32(1) + old.Encode(1)));
    // Moves the counter on from the 1 that A loaded, as a save by another client does. A did not
    // change 102, so it takes over the stored name p2.
    Write(2, L"2");
    ASSERT_TRUE(a.mbSaveActions(Vault()));
    EXPECT_EQ(L"102:p2 103:mine ", describe(a.mActions));
}

TEST_F(ActionStoreTest, UnreadableStoredActionsAreNeverOverwritten)
{
    StoreList({record(103, L"a")}, 0);
    ActionStore store;
    ASSERT_TRUE(store.mbLoadActions(Vault()));
    // The count promises two actions, but a command record stands where the second should begin.
    Bytes bad = gMarker + I32(2) + record(104, L"b") + CmdRec(26, L"");
    // Three ways to be unreadable: characters that are no hex digits, a wrong record, and a text
    // cut after 60 digits, which is 30 bytes: marker, count and the first 22 bytes of the record.
    const std::wstring texts[] = {L"1AF3FFZZ", Hex(bad), Hex(gMarker + I32(1) + record(104, L"b")).substr(0, 60)};
    for (const std::wstring &text : texts) {
        Write(0, text);
        EXPECT_FALSE(store.mbLoadActions(Vault()));
        // The list read before stays, whole; nothing is saved over what could not be read.
        EXPECT_EQ(L"103:a ", describe(store.mActions));
        EXPECT_FALSE(store.mbSaveActions(Vault()));
        EXPECT_EQ(text, Read(0));
        // The refused save leaves no busy entry behind to hold up other clients.
        EXPECT_EQ(L"<absent>", Read(1));
    }
}

TEST_F(ActionStoreTest, ALoadThatFailedToReadStillLetsASaveMerge)
{
    StoreList({record(103, L"a")}, 1);
    ActionStore store;
    // Makes one ReadText call fail. The stored text itself is sound, which sets this apart from
    // the unreadable lists above, where a save is refused.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"ReadText"), E_FAIL, 1));
    EXPECT_FALSE(store.mbLoadActions(Vault()));
    store.mActions.AddTail(newAction(102, L"mine"));
    store.miHighestId = 102;
    // The save merges what is stored instead of being refused or writing over it.
    EXPECT_TRUE(store.mbSaveActions(Vault()));
    ActionStore reader;
    ASSERT_TRUE(reader.mbLoadActions(Vault()));
    std::wstring names = describe(reader.mActions);
    // Looks for the names alone, so the test does not depend on the ids or the order that the
    // merge settles on.
    EXPECT_NE(std::wstring::npos, names.find(L":a ")) << names;
    EXPECT_NE(std::wstring::npos, names.find(L":mine ")) << names;
    EXPECT_EQ(L"2", Read(2));
}

// Starts three processes that save to one vault at the same time, four rounds each, and then
// checks that no action, id or rename was lost between them.
TEST_F(ActionStoreTest, ClientProcessesSavingAtOnceKeepEveryActionItsIdAndEveryRename)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring saver = exe;
    saver = saver.substr(0, saver.rfind(L'\\') + 1) + L"vusk_saver.exe";
    // The process id keeps two test runs on one computer from sharing the event.
    std::wstring eventName = L"VuskSaverStart" + std::to_wstring(GetCurrentProcessId());
    // A manual-reset event, created unset: a single SetEvent releases all the waiting processes,
    // where an auto-reset one would release just one.
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(nullptr, start);
    PROCESS_INFORMATION processes[3] = {};
    const wchar_t *tags[] = {L"first", L"second", L"third"};
    for (int i = 0; i < 3; i++) {
        std::wstring command =
            L"\"" + saver + L"\" " + mName + L" " + tags[i] + L" 4 " + eventName + L" " + std::to_wstring(i) + L" 3";
        STARTUPINFOW startup = {sizeof(startup)};
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant.
        ASSERT_TRUE(CreateProcessW(saver.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &processes[i]));
    }
    SetEvent(start);
    for (PROCESS_INFORMATION &p : processes) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(p.hProcess, 120000));
        // Starts at a value other than 0, so a failed GetExitCodeProcess cannot pass for a clean
        // exit.
        DWORD code = 99;
        GetExitCodeProcess(p.hProcess, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(p.hProcess);
        CloseHandle(p.hThread);
    }
    CloseHandle(start);

    ActionStore store;
    ASSERT_TRUE(store.mbLoadActions(Vault()));
    std::set<std::wstring> names;
    std::set<int> ids;
    for (POSITION pos = store.mActions.GetHeadPosition(); pos;) {
        Action *a = store.mActions.GetNext(pos);
        names.insert(a->moGetName().GetString());
        ids.insert(a->miGetId());
    }
    // Each client renamed the action of its round before, found by the id it saved it under.
    EXPECT_EQ((std::set<std::wstring>{L"first0r", L"first1r", L"first2r", L"first3", L"second0r", L"second1r",
                                      L"second2r", L"second3", L"third0r", L"third1r", L"third2r", L"third3"}),
              names);
    // Three clients with four actions each; a set drops repeats, so 12 means that no id was given
    // twice.
    EXPECT_EQ(12u, ids.size());
    EXPECT_EQ(L"<absent>", Read(1));
}

// B loads X and Y; A deletes Y (the highest id), saves, loads again, adds Z and saves; B deletes Y
// and saves. Z must not take Y's id, or B's deletion of Y takes Z with it.
TEST_F(ActionStoreTest, TheHighestIdOfADeletedActionIsNotGivenAgain)
{
    StoreList({record(102, L"X"), record(103, L"Y")}, 1);
    ActionStore a, b;
    ASSERT_TRUE(b.mbLoadActions(Login()));
    ASSERT_TRUE(a.mbLoadActions(Vault()));
    delete a.mActions.RemoveTail();
    ASSERT_TRUE(a.mbSaveActions(Vault()));
    // Key 3 stays at 103 although the highest id still in the list is 102.
    EXPECT_EQ(L"103", Read(3));
    ASSERT_TRUE(a.mbLoadActions(Vault()));
    // The new load took 103 from key 3, so Z becomes 104 and B's later deletion of 103 does not
    // touch it.
    a.mActions.AddTail(newAction(++a.miHighestId, L"Z"));
    ASSERT_TRUE(a.mbSaveActions(Vault()));
    delete b.mActions.RemoveTail();
    ASSERT_TRUE(b.mbSaveActions(Login()));
    ActionStore c;
    ASSERT_TRUE(c.mbLoadActions(Vault()));
    EXPECT_EQ(L"102:X 104:Z ", describe(c.mActions));
    EXPECT_EQ(L"104", Read(3));
}

// An id that another client gave and whose action it deleted again is not given to an action
// added here.
TEST_F(ActionStoreTest, AnIdGivenAndDeletedByAnotherClientIsNotGivenHere)
{
    StoreList({record(102, L"X")}, 1);
    ActionStore a, b;
    ASSERT_TRUE(a.mbLoadActions(Vault()));
    ASSERT_TRUE(b.mbLoadActions(Login()));
    a.mActions.AddTail(newAction(++a.miHighestId, L"Z"));
    ASSERT_TRUE(a.mbSaveActions(Vault()));
    delete a.mActions.RemoveTail();
    ASSERT_TRUE(a.mbSaveActions(Vault()));
    // B still has 102 as its highest id and gives W 103. A had used 103 for Z in the meantime, so
    // the save moves W to 104 although no stored action holds 103.
    b.mActions.AddTail(newAction(++b.miHighestId, L"W"));
    ASSERT_TRUE(b.mbSaveActions(Login()));
    EXPECT_EQ(L"102:X 104:W ", describe(b.mActions));
    EXPECT_EQ(L"104", Read(3));
}

// A save whose text was written but whose counter was not: the next save starts from that text
// and stores each action once.
TEST_F(ActionStoreTest, ASaveWhoseCounterWasNotWrittenStoresEachActionOnce)
{
    StoreList({record(102, L"X")}, 1);
    // Only A works through this vault, and its first write of the counter, key 2, fails.
    KeyWriteFailingVault failing(Vault(), 2);
    ActionStore a, b;
    ASSERT_TRUE(a.mbLoadActions(&failing.vault));
    ASSERT_TRUE(b.mbLoadActions(Login()));
    b.mActions.GetHead()->mvSetName(L"B's name");
    b.mActions.GetHead()->mbModified = true;
    ASSERT_TRUE(b.mbSaveActions(Login()));
    a.mActions.AddTail(newAction(++a.miHighestId, L"N"));
    // The save merges B's name and writes the list with N to key 0, then fails at the counter,
    // which stays at the 2 from B's save.
    EXPECT_FALSE(a.mbSaveActions(&failing.vault));
    EXPECT_EQ(L"2", Read(2));
    // The stored list now holds N already. The retry has to know it as its own: otherwise N would
    // appear a second time under a new id such as 104.
    ASSERT_TRUE(a.mbSaveActions(&failing.vault));
    EXPECT_EQ(L"102:B's name 103:N ", describe(a.mActions));
    ActionStore c;
    ASSERT_TRUE(c.mbLoadActions(Vault()));
    EXPECT_EQ(L"102:B's name 103:N ", describe(c.mActions));
}

// A highest id given that is no id (a sign, a word, past the range) is ignored: the stored ids
// decide, the store notes it, and the next save writes a sound one. A sound one still counts.
TEST_F(ActionStoreTest, AHighestIdGivenThatIsNoIdIsIgnored)
{
    const struct
    {
        const wchar_t *text;
        int highest;
        bool ignored;
    } cases[] = {
        {L"-1", 110, true},         {L"-7", 110, true},  {L"12x", 110, true}, {L"2147483648", 110, true},
        {L"99999999999", 110, true}, {L"", 110, false},   {L"105", 110, false}, {L"120", 120, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        // Stored afresh for each case, because the save at the end of the loop changes the list.
        StoreList({record(103, L"a"), record(110, L"b")}, 7);
        Write(3, c.text);
        ActionStore store;
        ASSERT_TRUE(store.mbLoadActions(Vault()));
        EXPECT_EQ(L"103:a 110:b ", describe(store.mActions));
        EXPECT_EQ(c.highest, store.miHighestId);
        EXPECT_EQ(c.ignored, store.mbHighestGivenIgnored);
        store.mActions.AddTail(newAction(++store.miHighestId, L"n"));
        ASSERT_TRUE(store.mbSaveActions(Vault()));
        // The save writes the new action's id to key 3: 111 where the stored 110 decides, as for
        // "-1" or the lower "105", and 121 after "120".
        EXPECT_EQ(std::to_wstring(c.highest + 1), Read(3));
    }
    // In a vault that holds no actions yet as well.
    Write(0, L"");
    Write(3, L"-1");
    ActionStore empty;
    ASSERT_TRUE(empty.mbLoadActions(Vault()));
    EXPECT_EQ(101, empty.miHighestId);
    EXPECT_TRUE(empty.mbHighestGivenIgnored);
}

// The last id there is is given once; past it the counter stays, and a save that would have to
// give an action a new id past it fails and stores nothing of it.
TEST_F(ActionStoreTest, AnIdIsNeverGivenPastTheHighestThereIs)
{
    // One id is left: the first call moves the counter to INT_MAX, and the second returns false
    // and leaves it there instead of overflowing.
    int counter = INT_MAX - 1;
    EXPECT_TRUE(gbNextActionId(counter));
    EXPECT_EQ(INT_MAX, counter);
    EXPECT_FALSE(gbNextActionId(counter));
    EXPECT_EQ(INT_MAX, counter);

    StoreList({record(102, L"X")}, 1);
    Write(3, std::to_wstring(INT_MAX - 1));
    ActionStore a, b;
    ASSERT_TRUE(a.mbLoadActions(Vault()));
    ASSERT_TRUE(b.mbLoadActions(Login()));
    b.mActions.AddTail(newAction(INT_MAX, L"B"));
    ASSERT_TRUE(b.mbSaveActions(Login()));
    // The same id that B has just stored. The merge would have to move A's action past INT_MAX, so
    // the save fails and mbNoIdLeft gives the reason.
    a.mActions.AddTail(newAction(INT_MAX, L"A"));
    EXPECT_FALSE(b.mbNoIdLeft);
    EXPECT_FALSE(a.mbSaveActions(Vault()));
    EXPECT_TRUE(a.mbNoIdLeft);
    ActionStore c;
    ASSERT_TRUE(c.mbLoadActions(Vault()));
    // B's action is untouched and nothing of A's was written.
    EXPECT_EQ(L"102:X 2147483647:B ", describe(c.mActions));
    EXPECT_EQ(L"2147483647", Read(3));
}
