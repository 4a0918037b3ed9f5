// The batch get's callback: its fixed answers, the collected failures and the question whether a
// local copy may be overwritten.
#include "TaskVaultFixture.h"
#include <CZemManagerGetOpCallbackImpl.h>

namespace
{
// Each test starts with a new callback that knows the fixture's vault and this computer's name,
// the two things GetOpQueryFile needs for its answer.
class GetOpCallbackTest : public TaskVaultTest
{
protected:
    void SetUp() override
    {
        TaskVaultTest::SetUp();
        ASSERT_EQ(S_OK, CZemManagerGetOpCallbackImpl::mlCreate(&mCallback));
        // The fixture's reference is kept in mHolder; mCallback is a plain pointer for calls on
        // the class itself and is valid only as long as mHolder holds the object.
        mHolder = mCallback;
        mCallback->mvSetComputerName(goGetComputerName());
        mCallback->mvSetVault(mVault);
    }

    // The vault passes its own answer in and the callback may leave it alone, so a test passes the
    // opposite of what it expects when it wants to prove that the answer was written.
    VARIANT_BOOL QueryFile(const std::wstring &path, VARIANT_BOOL given)
    {
        VARIANT_BOOL answer = given;
        EXPECT_EQ(S_OK, mCallback->GetOpQueryFile(0, CComBSTR(path.c_str()), &answer));
        return answer;
    }

    ATL::CComObject<CZemManagerGetOpCallbackImpl> *mCallback = nullptr;
    CComPtr<IZemGetOpCallback> mHolder;
};
} // namespace

TEST(GetOpCallbackObjectTest, AnswersFixedValuesAndNullPointers)
{
    EXPECT_EQ(E_POINTER, CZemManagerGetOpCallbackImpl::mlCreate(nullptr));
    ATL::CComObject<CZemManagerGetOpCallbackImpl> *callback = nullptr;
    ASSERT_EQ(S_OK, CZemManagerGetOpCallbackImpl::mlCreate(&callback));
    CComPtr<IZemGetOpCallback> holder(callback);
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, holder->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)));
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(E_NOINTERFACE, holder->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)));

    EXPECT_EQ(S_OK, holder->GetOpNotifyA(3));
    EXPECT_EQ(S_OK, holder->GetOpNotifyB(1));
    EXPECT_EQ(S_OK, holder->GetOpNotifyC(1));
    // Starts as the opposite of the expected answer, so an unwritten output would fail the check.
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(S_OK, holder->GetOpQueryFlag(1, 2, nullptr, &answer));
    EXPECT_EQ(VARIANT_TRUE, answer);
    EXPECT_EQ(E_POINTER, holder->GetOpQueryFlag(1, 2, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, holder->GetOpReportError(1, nullptr, E_FAIL, nullptr, nullptr));
    // Without a vault the question is answered E_POINTER, never raised into the vault.
    answer = VARIANT_TRUE;
    EXPECT_EQ(E_POINTER, holder->GetOpQueryFile(1, CComBSTR(L"C:\\x.kdxprt"), &answer));
    EXPECT_EQ(VARIANT_TRUE, answer);

    // Failures are kept in arrival order and never retried.
    answer = VARIANT_TRUE;
    EXPECT_EQ(S_OK, holder->GetOpReportError(7, nullptr, E_ZEM_PERMISSION_DENIED, nullptr, &answer));
    EXPECT_EQ(VARIANT_FALSE, answer);
    EXPECT_EQ(S_OK, holder->GetOpReportError(8, nullptr, E_ZEM_FILE_NOT_FOUND, nullptr, &answer));
    // Three failures were reported, but the one for value 1 had no answer pointer, returned
    // E_POINTER and left no entry.
    ASSERT_EQ(2u, callback->mvGetErrors().size());
    EXPECT_EQ(7u, callback->mvGetErrors()[0].value);
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED, callback->mvGetErrors()[0].result);
    EXPECT_EQ(E_ZEM_FILE_NOT_FOUND, callback->mvGetErrors()[1].result);
}

TEST(GetOpCallbackObjectTest, TheComputerNameIsReadInFull)
{
    wchar_t expected[MAX_COMPUTERNAME_LENGTH + 1];
    // The size goes in as a count of characters with room for the closing null.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(expected, &size));
    EXPECT_STREQ(expected, static_cast<const wchar_t *>(goGetComputerName()));
    // The second call shows that the first leaves nothing behind that shortens or changes the
    // name.
    EXPECT_STREQ(expected, static_cast<const wchar_t *>(goGetComputerName()));
}

TEST_F(GetOpCallbackTest, KeepsTheLocalCopyOfAFileCheckedOutOnThisComputer)
{
    const SampleFile &bracket = Sample(L"Parts\\bracket.kdxprt");
    // Not checked out, or checked out elsewhere: overwrite.
    EXPECT_EQ(VARIANT_TRUE, QueryFile(bracket.path, VARIANT_FALSE));
    std::wstring name(static_cast<const wchar_t *>(goGetComputerName()));
    std::wstring other = name;
    // Swaps the case of each letter, so a name like "Pc-7" becomes "pC-7"; digits and hyphens
    // stay.
    for (wchar_t &c : other)
        c = static_cast<wchar_t>(iswupper(c) ? towlower(c) : towupper(c));
    // The name has to be set before the check-out that is to carry it.
    ASSERT_EQ(S_OK, mTesting->SetComputerName(CComBSTR(other.c_str())));
    ASSERT_EQ(S_OK, bracket.file->CheckOutFile(bracket.folderId, 0, 0));
    // The same name in other letter case is this computer.
    EXPECT_EQ(VARIANT_FALSE, QueryFile(bracket.path, VARIANT_TRUE));
    // The first check-out is undone so that the second is made afresh under the new name.
    ASSERT_EQ(S_OK, bracket.file->UndoCheckOut(0, 0));
    ASSERT_EQ(S_OK, mTesting->SetComputerName(CComBSTR(L"ELSEWHERE")));
    ASSERT_EQ(S_OK, bracket.file->CheckOutFile(bracket.folderId, 0, 0));
    EXPECT_EQ(VARIANT_TRUE, QueryFile(bracket.path, VARIANT_FALSE));
    // Not a vault file: the answer stays as the vault passed it.
    EXPECT_EQ(VARIANT_FALSE, QueryFile(Local(L"Parts\\unknown.kdxprt"), VARIANT_FALSE));
    // Both starting values are tried, since a fixed answer would pass one of the two checks.
    EXPECT_EQ(VARIANT_TRUE, QueryFile(Local(L"Parts\\unknown.kdxprt"), VARIANT_TRUE));
}
