// Damaged stored streams: random changes and cuts of a stream that holds every command type.
#include <random>

#include "Action.h"
#include "ActionStore.h"
#include "FuzzSetting.h"
#include "HexStringFile.h"
#include "StreamBytes.h"
#include "VaultFixture.h"

namespace
{
// A list stream of three actions that together hold every command type and variables.
Bytes richStream()
{
    ActionRec a;
    a.id = 102;
    a.name = L"all";
    a.commands = Count({CmdRec(1, L"V", Str(L"p") + Str(L"V")), CmdRec(2, L"L"), CmdRec(3, L"m", Str(L"m")),
                        CmdRec(4, L""), CmdRec(5, L""), CmdRec(6, L"", Str(L"p") + Str(L"v") + I32(2) + Str(L"a") + Str(L"b")),
                        CmdRec(7, L"", Str(L"p") + Str(L"v") + Str(L"y") + Str(L"n")),
                        CmdRec(8, L"", I32(1) + Str(L"L") + Str(L"a") + Str(L"b") + I32(1)),
                        CmdRec(9, L"", Str(L"k") + Str(L"v") + I32(2)), CmdRec(10, L"", Str(L"p") + I32(1)),
                        CmdRec(11, L"", Str(L"p") + I32(1)),
                        CmdRec(12, L"", Str(L"o") + Str(L"f") + Str(L"p") + I32(1) + I32(1)),
                        CmdRec(13, L"", Str(L"o") + Str(L"t") + Str(L"v") + I32(1) + I32(0))});
    a.variables = Count({VarRec(L"V", 116, L"", L""), VarRec(L"C", 108, L"Number", L"Default")});
    ActionRec b;
    b.id = 103;
    b.name = L"more";
    b.commands = Count({CmdRec(14, L"", Str(L"f")), CmdRec(15, L"", Str(L"a") + Str(L"b")),
                        CmdRec(16, L"", Str(L"a") + Str(L"b")), CmdRec(17, L"", Str(L"p")),
                        CmdRec(18, L"", Str(L"p") + Str(L"c") + I32(1)), CmdRec(19, L"", Str(L"a") + Str(L"b")),
                        CmdRec(20, L""), CmdRec(21, L""), CmdRec(22, L"TRUE"), CmdRec(23, L"", Str(L"p") + I32(1)),
                        CmdRec(24, L"", Str(L"s") + Str(L"m") + I32(1) + Str(L"u") + I32(1) + Str(L"g")),
                        CmdRec(25, L"", I32(1) + Str(L"f") + Str(L"d") + Str(L"v") + Str(L"n") + I32(2) + I32(1) + Str(L"A"))});
    ActionRec c;
    c.id = 104;
    // 300 characters are past the one-byte limit of 254, so this name brings the FF and 16-bit
    // length form into the stream.
    c.name = CString(L'x', 300).GetString();
    // The stream opens with -3302, the negative of Encode's default version, then the number of
    // action records that follow. Both must change with the records.
    return I32(-3302) + I32(3) + a.Encode() + b.Encode() + c.Encode();
}

// Applies one of four kinds of damage to a copy. The original must be longer than 4 bytes for the
// ranges below to hold. Random bytes may repeat a position or the old value, so the result can
// equal the original.
Bytes mutate(const Bytes &original, std::mt19937 &random)
{
    Bytes bytes = original;
    std::uniform_int_distribution<int> kind(0, 3);
    // Gives an index from 0 to n - 1; n must not be 0, or n - 1 wraps to the largest size_t.
    auto at = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    switch (kind(random)) {
    case 0: // cut
        // The new size is below the old one, so at least one byte goes, and the result may be
        // empty.
        bytes.resize(at(bytes.size()));
        break;
    case 1: // a few random bytes
        for (int i = 0, n = 1 + int(at(4)); i < n; i++)
            bytes[at(bytes.size())] = static_cast<BYTE>(random());
        break;
    case 2: { // a forged 32-bit count or length somewhere
        // The last possible pos is size - 5, which keeps all four bytes written below inside the
        // buffer.
        size_t pos = at(bytes.size() - 4);
        // About half the forgeries use the largest positive int, a count no real stream could
        // satisfy; the others use any 32 bits.
        unsigned value = random() % 2 ? 0x7FFFFFFF : static_cast<unsigned>(random());
        for (int i = 0; i < 4; i++)
            bytes[pos + i] = static_cast<BYTE>(value >> (8 * i));
        break;
    }
    default: // a run of bytes removed
        // The run starts in the first half and ends in the second, so the range is never reversed.
        // With 100 bytes it starts at 0 to 49 and stops before 50 to 99, so the last byte stays.
        bytes.erase(bytes.begin() + at(bytes.size() / 2), bytes.begin() + bytes.size() / 2 + at(bytes.size() / 2));
        break;
    }
    return bytes;
}

// Reads a list stream into a store; false when the archive refused it.
bool readInto(ActionStore &store, const Bytes &bytes)
{
    HexStringFile file;
    if (!file.mbLoadHex(Hex(bytes).c_str()))
        return false;
    try {
        CArchive ar(&file, CArchive::load);
        store.mvSerializeActions(ar);
        return true;
    } catch (CException *e) {
        // MFC throws its exceptions as pointers, and the handler that ends one must delete it.
        // Other exception types pass through and fail the test.
        e->Delete();
        return false;
    }
}

Bytes written(ActionStore &store)
{
    HexStringFile file;
    {
        CArchive ar(&file, CArchive::store);
        store.mvSerializeActions(ar);
        ar.Close();
    }
    return FromHex(file.moSaveHex().GetString());
}

// The fixture supplies mVault. The in-memory test has a suite name of its own because googletest
// doesn't allow TEST and TEST_F in one suite.
class StreamFuzz : public VaultTest
{
};
} // namespace

TEST(StreamFuzzInMemory, DamagedStreamsFailCleanlyAndKeepTheListRead)
{
    const Bytes good = richStream();
    ActionStore store;
    ASSERT_TRUE(readInto(store, good));
    // An exact round trip of the undamaged stream comes first, because the loop uses its hex as
    // the expected content after a refused read.
    ASSERT_EQ(Hex(good), Hex(written(store)));
    // The fixed seed repeats the same damage on each run, so a reported iteration can be
    // reproduced.
    std::mt19937 random(20261214);
    int refused = 0;
    const int count = giFuzzCount(5000);
    for (int i = 0; i < count; i++) {
        Bytes damaged = mutate(good, random);
        ActionStore fresh;
        // The store gets the good list first, so that a refused second read can be seen to leave
        // it untouched.
        ASSERT_TRUE(readInto(fresh, good));
        if (readInto(fresh, damaged)) {
            // Whatever reads whole writes again and reads back the same.
            ActionStore again;
            ASSERT_TRUE(readInto(again, written(fresh)));
            // Two written forms are compared, not the damaged input, which may be readable without
            // being in the form the store writes.
            ASSERT_EQ(Hex(written(fresh)), Hex(written(again)));
        } else {
            refused++;
            ASSERT_EQ(Hex(good), Hex(written(fresh))) << "iteration " << i;
        }
    }
    // Guards against damage too mild to test refusal: with a count of 5000, at least 2501 streams
    // must be refused.
    EXPECT_GT(refused, count / 2);
}

// Puts damaged hex text into the vault's dictionary, lets a store fail to load it, then checks
// that a save is refused and the entry is unchanged.
TEST_F(StreamFuzz, DamagedStoredActionsAreNeverSavedOver)
{
    const Bytes good = richStream();
    std::mt19937 random(7);
    CComPtr<IZemDictionary> dictionary;
    ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary));
    for (int i = 0; i < 150; i++) {
        Bytes damaged = mutate(good, random);
        CComBSTR text(Hex(damaged).c_str());
        ASSERT_EQ(S_OK, dictionary->WriteText(0, text));
        ActionStore store;
        // Damage that still loads is skipped, as only a failed load has to block the save.
        if (store.mbLoadActions(mVault))
            continue;
        EXPECT_FALSE(store.mbSaveActions(mVault));
        CComBSTR stored;
        VARIANT_BOOL found = VARIANT_FALSE;
        // Reads the entry back from the dictionary itself, so the check doesn't rely on
        // mbSaveActions' return value alone.
        dictionary->ReadText(0, &stored, &found);
        ASSERT_STREQ(text, stored) << "iteration " << i;
    }
}
