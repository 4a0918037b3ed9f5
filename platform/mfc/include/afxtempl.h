// MFC's collection templates: CArray, CList and CMap. Lists and maps take their nodes from blocks
// of nBlockSize nodes and give the blocks back when they become empty; maps hash into a table of
// m_nHashTableSize buckets (17 by default) with MFC's HashKey, so that a POSITION walk visits the
// entries in MFC's order.
#pragma once

#include "afxexception_.h"

#include <stdlib.h>
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

// A chain of raw memory blocks; the nodes live after the header of each block.
struct alignas(16) CPlex
{
    CPlex *pNext;

    // The alignment makes sizeof(CPlex) a multiple of 16, so the nodes start on a 16-byte step
    // from the header, not straight after the pointer.
    void *data() { return this + 1; }
    static CPlex *Create(CPlex *&pHead, UINT_PTR nMax, UINT_PTR cbElement);
    void FreeDataChain();

    // Adds a block of nBlockSize nodes to the chain and puts them on the free list, linked
    // through their pNext members, first node first.
    template <class NODE> static void AddFreeNodes(CPlex *&pBlocks, INT_PTR nBlockSize, NODE *&pFree)
    {
        // The memory is raw: just the pNext links are written here, and the collections construct
        // the element parts when they take a node.
        NODE *pNode = static_cast<NODE *>(Create(pBlocks, static_cast<UINT_PTR>(nBlockSize), sizeof(NODE))->data());
        // Runs backwards so that the lowest node ends up in front: with 3 nodes the list grows as
        // 2, then 1-2, then 0-1-2. Nodes that were already free stay behind the new ones.
        for (INT_PTR i = nBlockSize - 1; i >= 0; --i) {
            pNode[i].pNext = pFree;
            pFree = &pNode[i];
        }
    }
};

template <class TYPE, class ARG_TYPE>
BOOL CompareElements(const TYPE *pElement1, const ARG_TYPE *pElement2)
{
    // Uses whatever == the two types have. A CString against a const wchar_t * compares text, but
    // two plain pointers compare addresses.
    return *pElement1 == *pElement2;
}

// The generic hash (the multiplicative generator of the C++ library's old hash), and the
// string hash, as MFC computes them. Keys are integers, characters, enumerations or pointers, all
// taken as their low 32 bits.
template <class ARG_KEY>
UINT HashKey(ARG_KEY key)
{
    // Computes key * 16807 modulo 2147483647 without leaving 32 bits: the remainder is at most
    // 127772, and 127772 * 16807 = 2147464004 still fits. Key 1 gives 16807; key 200000 splits
    // into quotient 1 and remainder 72227 and gives 1213919189 - 2836 = 1213916353.
    ldiv_t hashVal = ldiv((long)(DWORD_PTR)key, 127773);
    hashVal.rem = 16807 * hashVal.rem - 2836 * hashVal.quot;
    // Brings a negative result back into range: key 127773 has quotient 1 and remainder 0, so
    // -2836 becomes 2147480811.
    if (hashVal.rem < 0)
        hashVal.rem += 2147483647;
    return static_cast<UINT>(hashVal.rem);
}
// CMap calls HashKey<ARG_KEY>, so a specialisation applies just where ARG_KEY is spelled exactly
// so. With wchar_t * as ARG_KEY the generic template would hash the address.
template <> UINT HashKey<const wchar_t *>(const wchar_t *key);
template <> UINT HashKey<const CString &>(const CString &key);
template <> UINT HashKey<__int64>(__int64 key);
template <> UINT HashKey<unsigned __int64>(unsigned __int64 key);

/////////////////////////////////////////////////////////////////////////////
// CArray: a growable array; GetAt and SetAt outside 0..GetSize()-1 throw CInvalidArgException.

template <class TYPE, class ARG_TYPE = const TYPE &>
class CArray : public CObject
{
public:
    CArray() = default;

    // Attributes
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    // Gives -1 for an empty array, so a loop up to and including this bound does not run.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // Grows by nGrowBy elements at a time; -1 lets the array choose (an eighth, 4 to 1024).
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        if (nNewSize < 0)
            AfxThrowInvalidArgException();
        // A negative value keeps the step set earlier, so the calls from SetAtGrow and InsertAt,
        // which use the default, do not undo the caller's choice.
        if (nGrowBy >= 0)
            m_nGrowBy = nGrowBy;
        // Comes before resize so that the capacity follows the array's own step and not the growth
        // rule of std::vector.
        Reserve(nNewSize);
        // Added elements are value-initialised, so numbers become 0 and pointers null; a smaller
        // size destroys the elements at the end.
        m_data.resize(static_cast<size_t>(nNewSize));
    }

    // Operations
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { m_data.clear(); }
    const TYPE &GetAt(INT_PTR nIndex) const { return m_data[CheckIndex(nIndex)]; }
    // The reference lasts until the array reallocates or the element is moved or removed; adding
    // elements can end it.
    TYPE &GetAt(INT_PTR nIndex) { return m_data[CheckIndex(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_data[CheckIndex(nIndex)] = newElement; }
    TYPE &ElementAt(INT_PTR nIndex) { return GetAt(nIndex); }
    const TYPE *GetData() const { return m_data.data(); }
    TYPE *GetData() { return m_data.data(); }
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
    {
        if (nIndex < 0)
            AfxThrowInvalidArgException();
        if (nIndex >= GetSize()) {
            TYPE copy(newElement);  // the element may live in this array
            SetSize(nIndex + 1);
            m_data[static_cast<size_t>(nIndex)] = std::move(copy);
        } else {
            m_data[static_cast<size_t>(nIndex)] = newElement;
        }
    }
    INT_PTR Add(ARG_TYPE newElement)
    {
        INT_PTR nIndex = GetSize();
        SetAtGrow(nIndex, newElement);
        return nIndex;
    }
    INT_PTR Append(const CArray &src)
    {
        INT_PTR nOldSize = GetSize();
        // Makes room in one step; the old size returned below is the index of the first element
        // taken over.
        Reserve(nOldSize + src.GetSize());
        m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        return nOldSize;
    }
    void Copy(const CArray &src)
    {
        if (this != &src)
            m_data = src.m_data;
    }
    const TYPE &operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE &operator[](INT_PTR nIndex) { return GetAt(nIndex); }
    // An index past the end grows the array first.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount <= 0)
            AfxThrowInvalidArgException();
        // The copy comes first because newElement may refer to an element of this array, which
        // SetSize or Reserve can move.
        TYPE copy(newElement);
        // With 2 elements, InsertAt(5, x) first fills indexes 2 to 4 with value-initialised
        // elements, then puts x at 5, for a size of 6.
        if (nIndex >= GetSize())
            SetSize(nIndex);
        Reserve(GetSize() + nCount);
        m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), copy);
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        // The range may end exactly at the size, and a count of 0 removes nothing.
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize())
            AfxThrowInvalidArgException();
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }

private:
    size_t CheckIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= GetSize())
            AfxThrowInvalidArgException();
        return static_cast<size_t>(nIndex);
    }
    void Reserve(INT_PTR nNewSize)
    {
        if (static_cast<size_t>(nNewSize) <= m_data.capacity())
            return;
        INT_PTR nGrowBy = m_nGrowBy;
        // The automatic step is an eighth of the present size, held between 4 and 1024: 100
        // elements step by 12, so needing room for 101 reserves 112.
        if (nGrowBy < 0)
            nGrowBy = std::min<INT_PTR>(1024, std::max<INT_PTR>(4, GetSize() / 8));
        // The larger of need and step wins, so a big request is met in one go and a step of 0
        // reserves just what is needed.
        m_data.reserve(static_cast<size_t>(std::max(nNewSize, GetSize() + nGrowBy)));
    }

    std::vector<TYPE> m_data;
    INT_PTR m_nGrowBy = -1;
};

/////////////////////////////////////////////////////////////////////////////
// CList: a doubly linked list walked with POSITION values.

template <class TYPE, class ARG_TYPE = const TYPE &>
class CList : public CObject
{
    // A POSITION is the address of such a node. The data lives apart from its node: NewNode
    // constructs it in place and FreeNode or RemoveAll destroys it, so a node on the free list has
    // no live element and uses just pNext.
    struct CNode
    {
        CNode *pNext;
        CNode *pPrev;
        TYPE data;
    };

public:
    // A block size of zero or less falls back to 10, since a block without nodes would leave
    // NewNode nothing to take.
    explicit CList(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
    ~CList() override { RemoveAll(); }

    // Attributes
    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    // Throws CInvalidArgException on an empty list, as do GetTail, RemoveHead and RemoveTail.
    TYPE &GetHead() { return NonEmpty(m_pNodeHead)->data; }
    const TYPE &GetHead() const { return NonEmpty(m_pNodeHead)->data; }
    TYPE &GetTail() { return NonEmpty(m_pNodeTail)->data; }
    const TYPE &GetTail() const { return NonEmpty(m_pNodeTail)->data; }

    // Operations at the ends
    TYPE RemoveHead()
    {
        CNode *pOldNode = NonEmpty(m_pNodeHead);
        // Copied out before FreeNode destroys the element.
        TYPE returnValue = pOldNode->data;
        m_pNodeHead = pOldNode->pNext;
        if (m_pNodeHead)
            m_pNodeHead->pPrev = nullptr;
        else
            m_pNodeTail = nullptr;
        // Called after the ends are relinked, because freeing the last node runs RemoveAll, which
        // walks from m_pNodeHead.
        FreeNode(pOldNode);
        return returnValue;
    }
    TYPE RemoveTail()
    {
        CNode *pOldNode = NonEmpty(m_pNodeTail);
        TYPE returnValue = pOldNode->data;
        m_pNodeTail = pOldNode->pPrev;
        if (m_pNodeTail)
            m_pNodeTail->pNext = nullptr;
        else
            m_pNodeHead = nullptr;
        FreeNode(pOldNode);
        return returnValue;
    }
    POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(GetHeadPosition(), newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(GetTailPosition(), newElement); }
    void AddHead(const CList *pNewList)
    {
        // Walks the other list from its tail so that its order survives: putting a, b in front of
        // c adds b, then a, and gives a, b, c. pNewList must be a different list, or the walk
        // would meet the nodes it adds.
        for (POSITION pos = pNewList->GetTailPosition(); pos;)
            AddHead(pNewList->GetPrev(pos));
    }
    void AddTail(const CList *pNewList)
    {
        for (POSITION pos = pNewList->GetHeadPosition(); pos;)
            AddTail(pNewList->GetNext(pos));
    }
    void RemoveAll()
    {
        // The loop may read pNext after destroying the element, because the node's memory stays
        // until the blocks are freed below.
        for (CNode *pNode = m_pNodeHead; pNode; pNode = pNode->pNext)
            pNode->data.~TYPE();
        m_nCount = 0;
        m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
        if (m_pBlocks)
            m_pBlocks->FreeDataChain();
        m_pBlocks = nullptr;
    }

    // Iteration: GetNext and GetPrev return the element at rPosition and move it on; the
    // position becomes NULL after the last element.
    POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pNodeHead); }
    POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pNodeTail); }
    // A NULL position throws, so test the position before each call.
    TYPE &GetNext(POSITION &rPosition) { return Step(rPosition, &CNode::pNext); }
    const TYPE &GetNext(POSITION &rPosition) const { return Step(rPosition, &CNode::pNext); }
    TYPE &GetPrev(POSITION &rPosition) { return Step(rPosition, &CNode::pPrev); }
    const TYPE &GetPrev(POSITION &rPosition) const { return Step(rPosition, &CNode::pPrev); }

    // Operations at a position
    TYPE &GetAt(POSITION position) { return NodeAt(position)->data; }
    const TYPE &GetAt(POSITION position) const { return NodeAt(position)->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { NodeAt(pos)->data = newElement; }
    // The position is invalid afterwards. To remove during a walk, save the position, call
    // GetNext, then remove at the saved one.
    void RemoveAt(POSITION position)
    {
        CNode *pOldNode = NodeAt(position);
        if (pOldNode == m_pNodeHead)
            m_pNodeHead = pOldNode->pNext;
        else
            pOldNode->pPrev->pNext = pOldNode->pNext;
        if (pOldNode == m_pNodeTail)
            m_pNodeTail = pOldNode->pPrev;
        else
            pOldNode->pNext->pPrev = pOldNode->pPrev;
        FreeNode(pOldNode);
    }
    // A NULL position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        // The old head becomes the new node's successor; in an empty list it is null and the new
        // node becomes both head and tail.
        if (!position)
            return Link(nullptr, m_pNodeHead, newElement);
        CNode *pOldNode = NodeAt(position);
        return Link(pOldNode->pPrev, pOldNode, newElement);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        if (!position)
            return Link(m_pNodeTail, nullptr, newElement);
        CNode *pOldNode = NodeAt(position);
        return Link(pOldNode, pOldNode->pNext, newElement);
    }

    // Searching: Find starts after startAfter (NULL: at the head); FindIndex counts from 0.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        CNode *pNode = startAfter ? NodeAt(startAfter)->pNext : m_pNodeHead;
        for (; pNode; pNode = pNode->pNext) {
            if (CompareElements<TYPE>(&pNode->data, &searchValue))
                return reinterpret_cast<POSITION>(pNode);
        }
        return nullptr;
    }
    POSITION FindIndex(INT_PTR nIndex) const
    {
        // An index out of range gives NULL instead of an exception. A valid one costs a walk from
        // the head.
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        CNode *pNode = m_pNodeHead;
        while (nIndex--)
            pNode = pNode->pNext;
        return reinterpret_cast<POSITION>(pNode);
    }

private:
    static CNode *NonEmpty(CNode *pNode)
    {
        if (!pNode)
            AfxThrowInvalidArgException();
        return pNode;
    }
    static CNode *NodeAt(POSITION position) { return NonEmpty(reinterpret_cast<CNode *>(position)); }
    // GetNext and GetPrev share this and differ in the link they pass. The position moves on
    // before the element is returned, so removing that element afterwards does not disturb the
    // walk. The const overloads put the const back on the result.
    TYPE &Step(POSITION &rPosition, CNode *CNode::*pLink) const
    {
        CNode *pNode = NodeAt(rPosition);
        rPosition = reinterpret_cast<POSITION>(pNode->*pLink);
        return pNode->data;
    }
    POSITION Link(CNode *pPrev, CNode *pNext, ARG_TYPE newElement)
    {
        // A null neighbour marks an end of the list, where the head or tail pointer is set instead
        // of a neighbour's link.
        CNode *pNewNode = NewNode(pPrev, pNext, newElement);
        (pPrev ? pPrev->pNext : m_pNodeHead) = pNewNode;
        (pNext ? pNext->pPrev : m_pNodeTail) = pNewNode;
        return reinterpret_cast<POSITION>(pNewNode);
    }
    CNode *NewNode(CNode *pPrev, CNode *pNext, ARG_TYPE newElement)
    {
        if (!m_pNodeFree)
            CPlex::AddFreeNodes(m_pBlocks, m_nBlockSize, m_pNodeFree);
        CNode *pNode = m_pNodeFree;
        // The free list must move on before pNext is reused as a link of the list.
        m_pNodeFree = pNode->pNext;
        pNode->pPrev = pPrev;
        pNode->pNext = pNext;
        // Nodes do not move when others are added, so newElement may refer to an element of this
        // same list.
        new (&pNode->data) TYPE(newElement);
        ++m_nCount;
        return pNode;
    }
    void FreeNode(CNode *pNode)
    {
        pNode->data.~TYPE();
        pNode->pNext = m_pNodeFree;
        m_pNodeFree = pNode;
        // An emptied list gives its blocks back. Callers have unlinked the node by now, so
        // RemoveAll finds no head and does not destroy the element a second time.
        if (--m_nCount == 0)
            RemoveAll();
    }

    CNode *m_pNodeHead = nullptr;
    CNode *m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
    CNode *m_pNodeFree = nullptr;
    CPlex *m_pBlocks = nullptr;
    INT_PTR m_nBlockSize;
};

/////////////////////////////////////////////////////////////////////////////
// CMap: a hash table; new keys go to the head of their bucket, and a walk goes through the
// buckets in order.

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject
{
    // pNext links either a bucket's chain or the free list. The full hash is kept to skip most key
    // comparisons and to find the entry's bucket again during a walk.
    struct CAssoc
    {
        CAssoc *pNext;
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

public:
    explicit CMap(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
    ~CMap() override { RemoveAll(); }

    // Attributes
    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // On a miss rValue keeps its old content and, unlike operator[], nothing is added.
    BOOL Lookup(ARG_KEY key, VALUE &rValue) const
    {
        UINT nHashBucket, nHashValue;
        CAssoc *pAssoc = GetAssocAt(key, nHashBucket, nHashValue);
        if (!pAssoc)
            return FALSE;
        rValue = pAssoc->value;
        return TRUE;
    }

    // Operations
    VALUE &operator[](ARG_KEY key)
    {
        UINT nHashBucket, nHashValue;
        // Fills in the bucket and hash even when the key is missing, and the insertion below
        // relies on both.
        CAssoc *pAssoc = GetAssocAt(key, nHashBucket, nHashValue);
        if (pAssoc)
            return pAssoc->value;
        // The table is first allocated here unless InitHashTable did so. Passing the present size
        // keeps nHashBucket, computed above, valid.
        if (!m_pHashTable)
            InitHashTable(m_nHashTableSize);
        // Merely reading a missing key through operator[] inserts it, with a value-initialised
        // value.
        pAssoc = NewAssoc(key);
        pAssoc->nHashValue = nHashValue;
        pAssoc->pNext = m_pHashTable[nHashBucket];
        m_pHashTable[nHashBucket] = pAssoc;
        return pAssoc->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key)
    {
        if (!m_pHashTable)
            return FALSE;
        UINT nHashValue = HashKey<ARG_KEY>(key);
        // Points at the link that leads to the current entry, either the bucket's slot or the
        // previous entry's pNext, so unlinking needs no special case for the first one.
        CAssoc **ppAssocPrev = &m_pHashTable[nHashValue % m_nHashTableSize];
        for (CAssoc *pAssoc = *ppAssocPrev; pAssoc; pAssoc = pAssoc->pNext) {
            if (pAssoc->nHashValue == nHashValue && CompareElements(&pAssoc->key, &key)) {
                *ppAssocPrev = pAssoc->pNext;
                // Return straight after this: freeing the last entry deletes the table that
                // ppAssocPrev may point into.
                FreeAssoc(pAssoc);
                return TRUE;
            }
            ppAssocPrev = &pAssoc->pNext;
        }
        return FALSE;
    }
    void RemoveAll()
    {
        // The bucket count is kept, so a map filled again gets a table of the same size.
        if (m_pHashTable) {
            for (UINT nHash = 0; nHash < m_nHashTableSize; ++nHash) {
                for (CAssoc *pAssoc = m_pHashTable[nHash]; pAssoc; pAssoc = pAssoc->pNext) {
                    pAssoc->key.~KEY();
                    pAssoc->value.~VALUE();
                }
            }
            delete[] m_pHashTable;
            m_pHashTable = nullptr;
        }
        m_nCount = 0;
        m_pFreeList = nullptr;
        if (m_pBlocks)
            m_pBlocks->FreeDataChain();
        m_pBlocks = nullptr;
    }

    // Iteration
    POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
    void GetNextAssoc(POSITION &rNextPosition, KEY &rKey, VALUE &rValue) const
    {
        CAssoc *pAssocRet = reinterpret_cast<CAssoc *>(rNextPosition);
        if (!pAssocRet || !m_pHashTable)
            AfxThrowInvalidArgException();
        // The start marker is no real address and must be replaced before pNext is read through
        // it. It is handed out for a map with entries, so a first one exists.
        if (rNextPosition == BEFORE_START_POSITION)
            pAssocRet = FirstInBuckets(0);
        CAssoc *pAssocNext = pAssocRet->pNext;
        // At the end of a chain the search goes on in the next bucket: key 1 hashes to 16807,
        // which is bucket 11 of 17, so it starts at 12. After bucket 16 nothing is found and the
        // position becomes NULL.
        if (!pAssocNext)
            pAssocNext = FirstInBuckets(pAssocRet->nHashValue % m_nHashTableSize + 1);
        // The successor is settled before the entry is handed out, so the caller may remove that
        // entry and go on walking.
        rNextPosition = reinterpret_cast<POSITION>(pAssocNext);
        rKey = pAssocRet->key;
        rValue = pAssocRet->value;
    }

    // Sets the number of buckets; only an empty map can change it.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE)
    {
        // Entries are chained by hash modulo the old size, so a new size would make them
        // unfindable.
        if (m_nCount != 0 || hashSize == 0)
            AfxThrowInvalidArgException();
        delete[] m_pHashTable;
        // Cleared at once, so that a failing allocation below does not leave a pointer to the
        // deleted table.
        m_pHashTable = nullptr;
        if (bAllocNow)
            m_pHashTable = new CAssoc *[hashSize]();
        m_nHashTableSize = hashSize;
    }

private:
    CAssoc *GetAssocAt(ARG_KEY key, UINT &nHashBucket, UINT &nHashValue) const
    {
        nHashValue = HashKey<ARG_KEY>(key);
        nHashBucket = nHashValue % m_nHashTableSize;
        if (!m_pHashTable)
            return nullptr;
        for (CAssoc *pAssoc = m_pHashTable[nHashBucket]; pAssoc; pAssoc = pAssoc->pNext) {
            // The cheap hash test comes first; keys are compared when the full hashes agree, not
            // merely the buckets.
            if (pAssoc->nHashValue == nHashValue && CompareElements(&pAssoc->key, &key))
                return pAssoc;
        }
        return nullptr;
    }
    CAssoc *FirstInBuckets(UINT nBucket) const
    {
        // A start equal to the table size is allowed and gives null. Callers make sure that the
        // table exists.
        for (; nBucket < m_nHashTableSize; ++nBucket) {
            if (m_pHashTable[nBucket])
                return m_pHashTable[nBucket];
        }
        return nullptr;
    }
    CAssoc *NewAssoc(ARG_KEY key)
    {
        if (!m_pFreeList)
            CPlex::AddFreeNodes(m_pBlocks, m_nBlockSize, m_pFreeList);
        CAssoc *pAssoc = m_pFreeList;
        m_pFreeList = pAssoc->pNext;
        new (&pAssoc->key) KEY(key);
        // The parentheses matter: they make a plain number start at 0 instead of whatever the raw
        // memory held.
        new (&pAssoc->value) VALUE();
        ++m_nCount;
        return pAssoc;
    }
    void FreeAssoc(CAssoc *pAssoc)
    {
        pAssoc->key.~KEY();
        pAssoc->value.~VALUE();
        pAssoc->pNext = m_pFreeList;
        m_pFreeList = pAssoc;
        // The entry is already out of its bucket here, so RemoveAll meets empty chains and just
        // frees the table and the blocks.
        if (--m_nCount == 0)
            RemoveAll();
    }

    CAssoc **m_pHashTable = nullptr;
    // The table does not grow with the entries, so chains get longer as the map fills. Call
    // InitHashTable before the first insertion for a big map; the size also decides the order of a
    // walk.
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
    CAssoc *m_pFreeList = nullptr;
    CPlex *m_pBlocks = nullptr;
    INT_PTR m_nBlockSize;
};
