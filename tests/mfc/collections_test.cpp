/*
 * Checks the MFC lists, maps and arrays, including the order in which a map is walked, which
 * follows from its hash values and table size. The helpers forward and walk copy a container's
 * elements or keys into a vector, so that whole sequences can be compared at once. Both follow the
 * POSITION protocol: the call that returns an element also moves the position on, and a null
 * position ends the loop.
 */
#include <afx.h>
#include <afxtempl.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The return type is taken from GetHead with references and const removed, so the vector owns
// copies of the elements.
template <class LIST> std::vector<typename std::decay<decltype(std::declval<LIST &>().GetHead())>::type> forward(LIST &list)
{
    std::vector<typename std::decay<decltype(list.GetHead())>::type> items;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        items.push_back(list.GetNext(pos));
    return items;
}

// KEY and VALUE can't be deduced from the argument, so callers name them. They must be the stored
// types, CString for instance, not the pointer type used to pass keys in.
template <class MAP, class KEY, class VALUE> std::vector<KEY> walk(const MAP &map)
{
    std::vector<KEY> keys;
    KEY key;
    VALUE value;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        map.GetNextAssoc(pos, key, value);
        keys.push_back(key);
    }
    return keys;
}

} // namespace

TEST(CList, PositionWalks)
{
    CList<int> list;
    EXPECT_EQ(nullptr, list.GetHeadPosition());
    list.AddTail(1);
    POSITION two = list.AddTail(2);
    list.AddTail(3);
    list.AddHead(0);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), forward(list));

    std::vector<int> backward;
    for (POSITION pos = list.GetTailPosition(); pos;)
        backward.push_back(list.GetPrev(pos));
    EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), backward);

    // The position from AddTail still names the element 2 after other elements were added around
    // it.
    list.InsertBefore(two, 10);
    list.InsertAfter(two, 20);
    EXPECT_EQ((std::vector<int>{0, 1, 10, 2, 20, 3}), forward(list));
    list.RemoveAt(two);
    EXPECT_EQ((std::vector<int>{0, 1, 10, 20, 3}), forward(list));
    EXPECT_EQ(5, list.GetCount());

    EXPECT_EQ(20, list.GetAt(list.Find(20)));
    EXPECT_EQ(nullptr, list.Find(99));
    EXPECT_EQ(10, list.GetAt(list.FindIndex(2)));
    // Indexes count from zero, so with five elements 5 is already one too far and gives null.
    EXPECT_EQ(nullptr, list.FindIndex(5));
    EXPECT_EQ(0, list.RemoveHead());
    EXPECT_EQ(3, list.RemoveTail());
    EXPECT_EQ(1, list.GetHead());
    EXPECT_EQ(20, list.GetTail());
}

TEST(CList, EmptyListRefusesHeadAndTail)
{
    // The argument is the number of nodes allocated per block, so nine elements need three blocks
    // of four.
    CList<int> list(4);
    for (int i = 0; i < 9; ++i)  // more than two blocks, then all given back
        list.AddTail(i);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    try {
        list.GetHead();
        FAIL();
    } catch (CInvalidArgException *e) {
        e->Delete();
    }
    // RemoveAll leaves a usable list. Removing its single element must clear the tail position
    // too.
    list.AddTail(7);
    EXPECT_EQ(7, list.RemoveTail());
    EXPECT_EQ(nullptr, list.GetTailPosition());
}

TEST(CStringList, FindsByTextAfterAPosition)
{
    CStringList names;
    names.AddTail(L"a");
    names.AddTail(CString(L"b"));
    names.AddTail(L"a");
    POSITION first = names.Find(L"a");
    // The search begins after the given position, not at it; otherwise it would return the first
    // "a" again.
    POSITION second = names.Find(L"a", first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(nullptr, names.Find(L"a", second));
    EXPECT_EQ(names.FindIndex(1), names.Find(CString(L"b")));

    CStringList more;
    more.AddTail(L"z");
    // Adding a list appends copies of its elements in order.
    names.AddTail(&more);
    EXPECT_EQ((std::vector<CString>{L"a", L"b", L"a", L"z"}), forward(names));
    EXPECT_TRUE(names.IsKindOf(RUNTIME_CLASS(CObject)));
}

TEST(CMap, WalkGoesThroughBucketsInMfcOrder)
{
    // MFC's integer hash puts k in bucket 16807 * k % 17 = 11 * k % 17 for small k.
    CMap<int, int, int, int> map;
    for (int k = 1; k <= 5; ++k)
        map[k] = k * 10;
    // Keys 1 to 5 fall in buckets 11, 5, 16, 10 and 4, and the walk takes the buckets in ascending
    // order: 5, 2, 4, 1, 3.
    EXPECT_EQ((std::vector<int>{5, 2, 4, 1, 3}), (walk<decltype(map), int, int>(map)));

    // A key in the same bucket as 1 goes before it.
    map.SetAt(18, 180);
    // 11 * 18 = 198, and 198 % 17 = 11, the bucket of key 1. New entries go to the front of their
    // bucket.
    EXPECT_EQ((std::vector<int>{5, 2, 4, 18, 1, 3}), (walk<decltype(map), int, int>(map)));

    int value = 0;
    EXPECT_TRUE(map.Lookup(18, value));
    EXPECT_EQ(180, value);
    EXPECT_FALSE(map.Lookup(6, value));
    EXPECT_TRUE(map.RemoveKey(1));
    EXPECT_FALSE(map.RemoveKey(1));
    EXPECT_EQ(5, map.GetCount());
    EXPECT_EQ(17u, map.GetHashTableSize());
}

TEST(CMap, StringKeysUseMfcStringHash)
{
    // "a" = 97 -> bucket 12, "b" = 98 -> 13, "ab" = 97 * 33 + 98 = 3299 -> 1.
    CMap<CString, const wchar_t *, int, int> map;
    map[L"a"] = 1;
    map[L"b"] = 2;
    map[L"ab"] = 3;
    // Bucket 1 comes before 12 and 13, so "ab" is first although it was added last.
    EXPECT_EQ((std::vector<CString>{L"ab", L"a", L"b"}), (walk<decltype(map), CString, int>(map)));
    // Keys match by text, not by address. A miss would add a new entry with value 0.
    EXPECT_EQ(3, map[CString(L"ab")]);

    map.RemoveAll();
    EXPECT_EQ(nullptr, map.GetStartPosition());
    // The table size may be changed only while the map is empty, hence RemoveAll first.
    map.InitHashTable(5);
    map[L"ab"] = 4;  // 3299 % 5 = 4
    map[L"a"] = 5;   // 97 % 5 = 2
    EXPECT_EQ((std::vector<CString>{L"a", L"ab"}), (walk<decltype(map), CString, int>(map)));
}

TEST(CMap, CharacterKeysToStrings)
{
    CMap<wchar_t, wchar_t, CString, const wchar_t *> titles(10);
    titles.SetAt(L'A', L"Alpha");
    titles.SetAt(L'B', L"Beta");
    // Setting an existing key replaces its value, so the count stays at 2.
    titles.SetAt(L'A', L"Again");
    CString title;
    EXPECT_TRUE(titles.Lookup(L'A', title));
    EXPECT_STREQ(L"Again", title);
    EXPECT_EQ(2, titles.GetCount());
}

TEST(CArray, GrowsInsertsAndRemoves)
{
    CArray<int> array;
    EXPECT_EQ(-1, array.GetUpperBound());
    EXPECT_EQ(0, array.Add(5));
    EXPECT_EQ(1, array.Add(7));
    array.InsertAt(1, 6);
    // Puts two copies of 1 at the front, giving 1, 1, 5, 6, 7.
    array.InsertAt(0, 1, 2);
    // Index 6 is beyond the end, so the array grows to seven elements and the gap at index 5 is
    // filled with 0.
    array.SetAtGrow(6, 9);
    EXPECT_EQ(7, array.GetSize());
    EXPECT_EQ((std::vector<int>{1, 1, 5, 6, 7, 0, 9}), std::vector<int>(array.GetData(), array.GetData() + array.GetSize()));
    // Removes four elements from index 1 on: 1, 5, 6 and 7.
    array.RemoveAt(1, 4);
    EXPECT_EQ((std::vector<int>{1, 0, 9}), std::vector<int>(array.GetData(), array.GetData() + array.GetSize()));
    array[1] = 8;
    EXPECT_EQ(8, array.GetAt(1));
    try {
        array.GetAt(3);
        FAIL();
    } catch (CInvalidArgException *e) {
        e->Delete();
    }
    array.SetSize(0);
    EXPECT_TRUE(array.IsEmpty());
}
