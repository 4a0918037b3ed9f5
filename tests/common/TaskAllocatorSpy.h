// Watches the COM task allocator while it lives: the blocks taken and given back. BSTRs go through
// it as well once the automation runtime's string cache is off (SetOaNoCache).
#pragma once

#include <objbase.h>

#include <gtest/gtest.h>

#include <vector>

// COM calls the Pre and Post methods around each allocator operation while the spy is registered.
// The spy passes sizes and pointers through unchanged and merely records. COM accepts one spy at a
// time, and revoking fails while blocks allocated under it are still outstanding, so declare the
// spy before the objects it watches and let them go first.
class TaskAllocatorSpy : public IMallocSpy {
public:
    TaskAllocatorSpy() { EXPECT_EQ(S_OK, CoRegisterMallocSpy(this)); }
    ~TaskAllocatorSpy() { EXPECT_EQ(S_OK, CoRevokeMallocSpy()); }

    int allocated = 0;
    int freed = 0;
    std::vector<void *> freedBlocks;

    // Whether a block that holds the address (within its first bytes) was given back.
    bool mbFreedAround(const void *address, size_t within = 16) const
    {
        // The window allows for a pointer that lies past the block's start, as a BSTR does behind
        // its length prefix. With a block at 0x1000 and the default 16, 0x1000 to 0x100F match and
        // 0x1010 does not.
        auto at = static_cast<const char *>(address);
        for (void *block : freedBlocks) {
            auto start = static_cast<const char *>(block);
            if (start <= at && at < start + within)
                return true;
        }
        return false;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **ppv) override
    {
        *ppv = (iid == IID_IUnknown || iid == IID_IMallocSpy) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The count is fixed because the spy's scope, not its references, decides its lifetime.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override { return cbRequest; }
    void *STDMETHODCALLTYPE PostAlloc(void *pActual) override
    {
        allocated += pActual != nullptr;
        return pActual;
    }
    void *STDMETHODCALLTYPE PreFree(void *pRequest, BOOL) override
    {
        // Freeing null is not counted. The stored pointers are for comparing addresses and must
        // not be dereferenced, as their blocks are gone.
        if (pRequest) {
            ++freed;
            freedBlocks.push_back(pRequest);
        }
        return pRequest;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    // Reallocations change neither counter, so a resized block still counts as one allocation.
    SIZE_T STDMETHODCALLTYPE PreRealloc(void *pRequest, SIZE_T cbRequest, void **ppNewRequest, BOOL) override
    {
        *ppNewRequest = pRequest;
        return cbRequest;
    }
    void *STDMETHODCALLTYPE PostRealloc(void *pActual, BOOL) override { return pActual; }
    void *STDMETHODCALLTYPE PreGetSize(void *pRequest, BOOL) override { return pRequest; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
    void *STDMETHODCALLTYPE PreDidAlloc(void *pRequest, BOOL) override { return pRequest; }
    int STDMETHODCALLTYPE PostDidAlloc(void *, BOOL, int fActual) override { return fActual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};
