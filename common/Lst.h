// The maker's doubly linked list. Each node is one block of the COM task allocator holding the
// value, the next and the previous node; the list owns its nodes and their values (a raw pointer's
// pointee is not owned). Callers walk it from mpGetHead() along pNext.
#pragma once

#include <new>
#include <objbase.h>
#include <utility>

template <class T>
class Lst {
public:
    struct Node {
        T value;
        Node *pNext;
        Node *pPrev;
    };

    Lst() = default;
    Lst(const Lst &other) { *this = other; }
    virtual ~Lst() { mvRemoveAll(); }

    // Attributes
    Node *mpGetHead() const { return m_pHead; }
    Node *mpGetTail() const { return m_pTail; }
    long mlGetCount() const { return m_lCount; }

    // Operations
    Node *mvAddTail(const T &value) { return mvLinkTail(mpCounted(mpNewNode(value))); }
    // A counted node holding a default value, not linked yet: the caller fills it in place and
    // then links it with mvLinkTail, once.
    Node *moNewTailNode() { return mpCounted(mpNewNode()); }
    // Links a node from moNewTailNode after the tail; it was counted when it was made.
    Node *mvLinkTail(Node *node)
    {
        node->pPrev = m_pTail;
        if (m_pTail)
            m_pTail->pNext = node;
        else
            m_pHead = node;
        m_pTail = node;
        return node;
    }

    void mvRemoveAll()
    {
        freeChain(m_pHead);
        m_pHead = m_pTail = nullptr;
        m_lCount = 0;
    }

    // The copy is complete before the old nodes go, so that assigning a list that shares values
    // with this one (or is this one) keeps them alive.
    Lst &operator=(const Lst &other)
    {
        if (this == &other)
            return *this;
        Lst copy;
        copy.mvAppend(other);
        std::swap(m_pHead, copy.m_pHead);
        std::swap(m_pTail, copy.m_pTail);
        std::swap(m_lCount, copy.m_lCount);
        return *this;
    }

    void mvAppend(const Lst &other)
    {
        // Counted first, so that appending a list to itself stops at its original end.
        long count = other.m_lCount;
        Node *node = other.m_pHead;
        for (long i = 0; i < count && node; ++i, node = node->pNext)
            mvAddTail(node->value);
    }

private:
    template <class... Args>
    static Node *mpNewNode(Args &&...args)
    {
        void *block = CoTaskMemAlloc(sizeof(Node));
        if (!block)
            throw std::bad_alloc();
        Node *node = static_cast<Node *>(block);
        try {
            new (&node->value) T(std::forward<Args>(args)...);
        } catch (...) {
            CoTaskMemFree(block);
            throw;
        }
        node->pNext = node->pPrev = nullptr;
        return node;
    }

    // Counts a node only once it exists.
    Node *mpCounted(Node *node)
    {
        ++m_lCount;
        return node;
    }

    static void freeChain(Node *node)
    {
        while (node) {
            Node *next = node->pNext;
            node->value.~T();
            CoTaskMemFree(node);
            node = next;
        }
    }

    Node *m_pHead = nullptr;
    Node *m_pTail = nullptr;
    long m_lCount = 0;
};
