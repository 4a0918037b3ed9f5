/*
 * Supplies the collections' shared parts: chained memory blocks that are freed together, and hash
 * functions for string and 64-bit keys.
 */
#include <afxtempl.h>

CPlex *CPlex::Create(CPlex *&pHead, UINT_PTR nMax, UINT_PTR cbElement)
{
    CPlex *p = static_cast<CPlex *>(::operator new(sizeof(CPlex) + nMax * cbElement));
    p->pNext = pHead;
    pHead = p;
    return p;
}

void CPlex::FreeDataChain()
{
    for (CPlex *p = this; p;) {
        // The link lies inside the block, so it is read before the block is freed.
        CPlex *pNext = p->pNext;
        ::operator delete(p);
        p = pNext;
    }
}

template <> UINT HashKey<const wchar_t *>(const wchar_t *key)
{
    UINT nHash = 0;
    // Each step multiplies by 33 and adds the character: "ab" gives 97 * 33 + 98 = 3299, and an
    // empty string 0.
    while (*key)
        nHash = (nHash << 5) + nHash + *key++;
    return nHash;
}

template <> UINT HashKey<const CString &>(const CString &key)
{
    return HashKey<const wchar_t *>(key);
}

template <> UINT HashKey<__int64>(__int64 key)
{
    return HashKey<DWORD>(static_cast<DWORD>(key & 0xffffffffUL)) ^ HashKey<DWORD>(static_cast<DWORD>(static_cast<unsigned __int64>(key) >> 32));
}

template <> UINT HashKey<unsigned __int64>(unsigned __int64 key)
{
    return HashKey<__int64>(static_cast<__int64>(key));
}
