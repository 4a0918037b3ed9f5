/*
 * Checks that glCallGuarded hands back the result of the function it runs and turns whatever that
 * function throws into an HRESULT.
 */
#include <ComBoundary.h>
#include <gtest/gtest.h>

namespace
{
// Counts its deletions, so that the guard's Delete() is seen.
class CountedException : public CException
{
public:
    explicit CountedException(int *deleted) : m_deleted(deleted) {}
    ~CountedException() override { ++*m_deleted; }

private:
    // Points to a counter in the test, which must outlive the exception.
    int *m_deleted;
};
} // namespace

TEST(ComBoundary, PassesTheCallsResult)
{
    EXPECT_EQ(S_FALSE, glCallGuarded([] { return S_FALSE; }));
    EXPECT_EQ(HRESULT(0x80040203), glCallGuarded([] { return HRESULT(0x80040203); }));
}

TEST(ComBoundary, TurnsEachExceptionIntoAnHResult)
{
    EXPECT_EQ(HRESULT(0x80040203), glCallGuarded([]() -> HRESULT { throw _com_error(0x80040203); }));
    // The code inside a _com_error comes back as it is, even a success code.
    EXPECT_EQ(S_FALSE, glCallGuarded([]() -> HRESULT { throw _com_error(S_FALSE); }));
    EXPECT_EQ(E_OUTOFMEMORY, glCallGuarded([]() -> HRESULT { throw std::bad_alloc(); }));
    EXPECT_EQ(E_UNEXPECTED, glCallGuarded([]() -> HRESULT { throw 1; }));
}

TEST(ComBoundary, DeletesAnMfcException)
{
    int deleted = 0;
    // MFC exceptions are thrown as pointers, so the catcher has to free them.
    EXPECT_EQ(E_FAIL, glCallGuarded([&]() -> HRESULT { throw new CountedException(&deleted); }));
    EXPECT_EQ(1, deleted);
    EXPECT_EQ(E_OUTOFMEMORY, glCallGuarded([]() -> HRESULT { throw new CMemoryException(); }));
}
