/*
 * Exercises the linked list and the reference-counting pointer, using objects that log their
 * destruction and a spy on the task allocator. The tests cover where nodes come from, how they are
 * linked, and how list copies add and drop references. Counts are compared after each step, so a
 * missing or extra reference shows where it arises.
 */
#include <Lst.h>
#include <RefObj.h>
#include <Str.h>

#include "TaskAllocatorSpy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records its own destruction.
class Counted : public RefObj {
public:
    explicit Counted(std::vector<int> &destroyed, int id) : m_destroyed(destroyed), m_id(id) {}
    ~Counted() override { m_destroyed.push_back(m_id); }
    long count()
    {
        // The pair leaves the count as it was and returns it. Call this only while some reference
        // is held, or the Release would destroy the object.
        AddRef();
        return Release();
    }

private:
    // The vector must outlive the objects, so the tests declare it before the pointers that hold
    // them.
    std::vector<int> &m_destroyed;
    int m_id;
};

std::vector<std::wstring> texts(const Lst<Str> &list)
{
    std::vector<std::wstring> result;
    for (auto *node = list.mpGetHead(); node; node = node->pNext)
        result.push_back(node->value.mpGetText());
    return result;
}

TEST(Lst, NodesComeFromTheTaskAllocatorAndGoBack)
{
    TaskAllocatorSpy counter;
    {
        Lst<Str> list;
        list.mvAddTail(L"a");
        list.mvAddTail(L"b");
        auto *node = list.moNewTailNode();
        node->value = L"c";
        // Counted at once, linked only by the caller.
        EXPECT_EQ(3, list.mlGetCount());
        EXPECT_EQ(nullptr, node->pPrev);
        // The outer parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), texts(list));
        EXPECT_EQ(node, list.mvLinkTail(node));
        // Three nodes make three allocations, so the strings themselves take nothing from this
        // allocator.
        EXPECT_EQ(3, counter.allocated);
        EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), texts(list));
        EXPECT_EQ(list.mpGetTail()->pPrev->pPrev, list.mpGetHead());
    }
    EXPECT_EQ(3, counter.freed);
}

TEST(Lst, RemoveAllEmptiesTheList)
{
    Lst<Str> list;
    list.mvAddTail(L"a");
    list.mvAddTail(L"b");
    list.mvRemoveAll();
    EXPECT_EQ(nullptr, list.mpGetHead());
    EXPECT_EQ(nullptr, list.mpGetTail());
    EXPECT_EQ(0, list.mlGetCount());
    // An emptied list must accept new nodes, which fails if a stale head or tail remains.
    list.mvAddTail(L"c");
    EXPECT_EQ((std::vector<std::wstring>{L"c"}), texts(list));
}

TEST(Lst, AssignmentTakesNewReferencesBeforeDroppingTheOld)
{
    std::vector<int> destroyed;
    Counted *one = new Counted(destroyed, 1), *two = new Counted(destroyed, 2), *old = new Counted(destroyed, 3);
    RefPtr<Counted> holdOne(one), holdTwo(two), holdOld(old);
    Lst<RefPtr<Counted>> source, target;
    source.mvAddTail(one);
    source.mvAddTail(two);
    target.mvAddTail(old);
    ASSERT_EQ(2, one->count());
    ASSERT_EQ(2, old->count());

    target = source;
    // The three references are the holder, the source and the target; old is left with its holder
    // alone.
    EXPECT_EQ(3, one->count());
    EXPECT_EQ(3, two->count());
    EXPECT_EQ(1, old->count());
    EXPECT_EQ(2, target.mlGetCount());
    EXPECT_EQ(one, target.mpGetHead()->value.mpGet());
    EXPECT_EQ(two, target.mpGetTail()->value.mpGet());

    // Dropping the old nodes first would destroy the very list being copied.
    target = target;
    EXPECT_EQ(3, one->count());
    // Appending a list to itself must stop at the original tail: 2 nodes become 4, not an endless
    // chain.
    target.mvAppend(target);
    EXPECT_EQ(4, target.mlGetCount());
    EXPECT_TRUE(destroyed.empty());
}

TEST(RefPtr, LastReleaseDestroysAtOnce)
{
    std::vector<int> destroyed;
    {
        RefPtr<Counted> first(new Counted(destroyed, 7));
        RefPtr<Counted> second(first);
        EXPECT_EQ(2, first->count());
        // One of two references goes, so the object lives until second leaves the block.
        first = nullptr;
        EXPECT_TRUE(destroyed.empty());
    }
    EXPECT_EQ(std::vector<int>{7}, destroyed);
}

} // namespace
