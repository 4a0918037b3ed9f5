/*
 * Checks how named values are read from and written to a task object, which may answer as a setup
 * object, a task instance, both or neither. The fake is told which of these to answer, and the
 * expectations name the one call that should reach it. Failures are expected as _com_error, which
 * thrownBy turns into an HRESULT to compare. Several tests end by checking that the reference
 * count is back to 1, so no interface pointer taken along the way is still held.
 */
#include "FakeTaskObject.h"
#include <TaskValues.h>
#include <comdef.h>
#include <functional>
#include <gtest/gtest.h>

using testing::_;
using testing::Return;

namespace
{
// When nothing is thrown, the failure is recorded and S_OK returned, so a comparison with an error
// code fails too. Exceptions other than _com_error pass through to the test framework.
HRESULT thrownBy(const std::function<void()> &call)
{
    try
    {
        call();
    }
    catch (const _com_error &error)
    {
        return error.Error();
    }
    ADD_FAILURE() << "nothing thrown";
    return S_OK;
}
} // namespace

TEST(TaskValues, GetReadsTheSetupObjectFirst)
{
    StrictTaskObject task(FakeTaskObject::e_answersBoth);
    _variant_t stored(7L);
    // The object answers both ways, but only the setup read has an expectation.
    EXPECT_CALL(task, ReadSetupValue(BstrIs(L"FileFormat"), _)).WillOnce(AnswerValue(stored));

    _variant_t value;
    EXPECT_TRUE(gbGetTaskValue(task.mpUnknown(), L"FileFormat", &value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(7, value.lVal);
    EXPECT_EQ(1u, task.mlRefCount());
}

TEST(TaskValues, GetReadsATaskInstanceThatIsNoSetupObject)
{
    StrictTaskObject task(FakeTaskObject::e_answersInstance);
    _variant_t stored(L"C:\\out\\");
    EXPECT_CALL(task, ReadInstanceValue(BstrIs(L"OutputPath"), _)).WillOnce(AnswerValue(stored));

    _variant_t value;
    EXPECT_TRUE(gbGetTaskValue(task.mpUnknown(), L"OutputPath", &value));
    ASSERT_EQ(VT_BSTR, value.vt);
    EXPECT_STREQ(L"C:\\out\\", value.bstrVal);
    EXPECT_EQ(1u, task.mlRefCount());
}

TEST(TaskValues, GetOfANameNotStoredIsFalseWithTheVariantCleared)
{
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    // S_FALSE is a success code, so a FAILED test alone would not tell a missing name from a
    // stored one.
    EXPECT_CALL(task, ReadSetupValue(BstrIs(L"MapFilePath"), _)).WillOnce(Return(S_FALSE));

    // Filled beforehand so that VT_EMPTY below proves the variant was cleared and not just left
    // untouched.
    _variant_t value(L"left over");
    EXPECT_FALSE(gbGetTaskValue(task.mpUnknown(), L"MapFilePath", &value));
    EXPECT_EQ(VT_EMPTY, value.vt);
}

TEST(TaskValues, GetThrowsAFailedRead)
{
    StrictTaskObject task(FakeTaskObject::e_answersInstance);
    EXPECT_CALL(task, ReadInstanceValue(_, _)).WillOnce(Return(E_ACCESSDENIED));

    _variant_t value;
    // The count checked afterwards shows that the interface is released on the throwing path as
    // well.
    EXPECT_EQ(E_ACCESSDENIED, thrownBy([&] { gbGetTaskValue(task.mpUnknown(), L"__type", &value); }));
    EXPECT_EQ(1u, task.mlRefCount());
}

TEST(TaskValues, GetAndSetThrowEPointerForAnObjectThatIsNoTaskObject)
{
    StrictTaskObject task(FakeTaskObject::e_answersNone);
    _variant_t value;
    EXPECT_EQ(E_POINTER, thrownBy([&] { gbGetTaskValue(task.mpUnknown(), L"__type", &value); }));
    EXPECT_EQ(E_POINTER, thrownBy([&] { gvSetTaskValue(task.mpUnknown(), L"__type", _variant_t(1L)); }));
    // A null object gives the same error as one that answers neither interface.
    EXPECT_EQ(E_POINTER, thrownBy([&] { gbGetTaskValue(nullptr, L"__type", &value); }));
    EXPECT_EQ(1u, task.mlRefCount());
}

TEST(TaskValues, SetWritesTheSetupObjectFirst)
{
    StrictTaskObject task(FakeTaskObject::e_answersBoth);
    EXPECT_CALL(task, WriteSetupValue(BstrIs(L"RefToSource"), _))
        .WillOnce([](BSTR, VARIANT value) {
            EXPECT_EQ(VT_BOOL, value.vt);
            // VARIANT_TRUE is -1, not 1, so the value is compared with the constant.
            EXPECT_EQ(VARIANT_TRUE, value.boolVal);
            return S_OK;
        });

    gvSetTaskValue(task.mpUnknown(), L"RefToSource", _variant_t(true));
    EXPECT_EQ(1u, task.mlRefCount());
}

TEST(TaskValues, SetWritesATaskInstanceAndThrowsAFailedWrite)
{
    StrictTaskObject task(FakeTaskObject::e_answersInstance);
    // The actions are used up in order: the first write succeeds and the second is denied. A third
    // call would break the expectation.
    EXPECT_CALL(task, WriteInstanceValue(BstrIs(L"__selection_list"), _))
        .WillOnce([](BSTR, VARIANT value) {
            EXPECT_EQ(VT_BSTR, value.vt);
            EXPECT_STREQ(L"<list/>", value.bstrVal);
            return S_OK;
        })
        .WillOnce(Return(E_ZEM_PERMISSION_DENIED));

    gvSetTaskValue(task.mpUnknown(), L"__selection_list", _variant_t(L"<list/>"));
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED,
              thrownBy([&] { gvSetTaskValue(task.mpUnknown(), L"__selection_list", _variant_t(L"")); }));
}
