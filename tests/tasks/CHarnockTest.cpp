/*
 * Calls the add-in object directly, with mocks in place of the vault, the hook registration and
 * the task objects. The strict mocks fail a test on a call it did not expect, which is how the
 * tests show that the add-in left something alone. Records are compared byte by byte with a copy
 * taken before the call, and reference counts are checked to be back at one. The later tests cover
 * the task type, read from a set-up or an instance object, and the layout of the records shared
 * with the vault.
 */
#include "FakeTaskObject.h"
#include "FakeVault.h"
#include <CHarnock.h>
#include <comdef.h>
#include <cstring>
#include <gtest/gtest.h>

using testing::_;
using testing::InSequence;
using testing::Return;
using testing::StrictMock;

namespace
{
// An add-in object as the class factory makes it, held for the test.
class AddIn
{
public:
    // CreateInstance hands out an object with a reference count of zero, so the AddRef is needed
    // to keep it alive through the queries and releases of a test. The destructor gives that
    // reference back.
    AddIn()
    {
        EXPECT_EQ(S_OK, ATL::CComObject<CHarnock>::CreateInstance(&m_object));
        m_object->AddRef();
    }
    ~AddIn() { m_object->Release(); }

    CHarnock *operator->() { return m_object; }
    CHarnock *mpObject() { return m_object; }
    IZemAddIn5 *mpAddIn() { return m_object; }

private:
    ATL::CComObject<CHarnock> *m_object = nullptr;
};

// The parent and the cancel value are set to arbitrary non-zero numbers so that a hook that clears
// them is noticed. The extra object and the button text stay null.
ZemCmd commandOf(long kind, IDispatch *vault)
{
    ZemCmd command{};
    command.mlCmdKind = kind;
    command.mlParentWnd = 0x1234;
    command.mpoVault = vault;
    command.mhCancel = 7;
    return command;
}
} // namespace

TEST(CHarnock, AnswersItsThreeInterfaces)
{
    AddIn addIn;
    // IUnknown is asked for along with the three interfaces; each answer is released at the end of
    // its round.
    for (const IID *iid : {&IID_IZemAddIn5, &IID_IHarnock, &IID_IDispatch, &IID_IUnknown})
    {
        ATL::CComPtr<IUnknown> answered;
        EXPECT_EQ(S_OK, addIn.mpAddIn()->QueryInterface(*iid, reinterpret_cast<void **>(&answered)));
    }
    ATL::CComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, addIn.mpAddIn()->QueryInterface(IID_IZemVault5, reinterpret_cast<void **>(&none)));
}

TEST(CHarnock, DescribesItselfAndRegistersTheSixTaskHooksInOrder)
{
    AddIn addIn;
    StrictMock<FakeRegistration> registration;
    {
        // The sequence makes the order part of the test: 43 is registered last, after 45.
        InSequence order;
        for (long kind : {40, 41, 42, 44, 45, 43})
            EXPECT_CALL(registration, RegisterHook(kind, 0)).WillOnce(Return(S_OK));
    }
    AddInInfoRecord info{};
    // A marker that must survive the call, since the add-in sets the major version and leaves the
    // minor one alone.
    info.mlRequiredVersionMinor = 0x55;

    ASSERT_EQ(S_OK, addIn.mpAddIn()->DescribeAddIn(&info, nullptr, &registration));

    EXPECT_STREQ(L"KADRIX Task Add-in", info.mbsAddInName);
    EXPECT_STREQ(L"Kadrix Corporation", info.mbsCompany);
    EXPECT_STREQ(L"Add-in used to run custom KADRIX macros\r\nVersion 33, SP2, Build 135", info.mbsDescription);
    // The number packs the version from the description: 33, then 02 for the service pack, then
    // 0135 for the build.
    EXPECT_EQ(33020135, info.mlAddInVersion);
    EXPECT_EQ(33, info.mlRequiredVersionMajor);
    EXPECT_EQ(0x55, info.mlRequiredVersionMinor);
    // A count of one shows that the add-in kept no reference to the registration object.
    EXPECT_EQ(1u, registration.mlRefCount());
    // The caller owns the strings that the call filled in.
    SysFreeString(info.mbsAddInName);
    SysFreeString(info.mbsCompany);
    SysFreeString(info.mbsDescription);
}

// Either missing pointer must be noticed before the first field is written, so the record still
// equals a zeroed one afterwards.
TEST(CHarnock, DescribeWithANullArgumentFillsNothing)
{
    AddIn addIn;
    StrictMock<FakeRegistration> registration;
    AddInInfoRecord info{};

    EXPECT_EQ(E_POINTER, addIn.mpAddIn()->DescribeAddIn(&info, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, addIn.mpAddIn()->DescribeAddIn(nullptr, nullptr, &registration));

    AddInInfoRecord untouched{};
    EXPECT_EQ(0, std::memcmp(&untouched, &info, sizeof info));
}

TEST(CHarnock, HandleVaultCommandChecksItsPointers)
{
    AddIn addIn;
    StrictMock<FakeVault> vault;
    // The same record serves all three calls; the vault is cleared for the last one, so each call
    // has one pointer missing.
    ZemCmd command = commandOf(43, &vault);
    SAFEARRAY *items = nullptr;

    EXPECT_EQ(E_POINTER, addIn.mpAddIn()->HandleVaultCommand(nullptr, &items));
    EXPECT_EQ(E_POINTER, addIn.mpAddIn()->HandleVaultCommand(&command, nullptr));
    command.mpoVault = nullptr;
    EXPECT_EQ(E_POINTER, addIn.mpAddIn()->HandleVaultCommand(&command, &items));
}

TEST(CHarnock, AVaultObjectWithoutTheVaultInterfaceEndsTheCommandWithTheQueryResult)
{
    AddIn addIn;
    StrictMock<FakeDispatch> notAVault;
    ZemCmd command = commandOf(40, &notAVault);
    // The copy is taken before the call, so any field written on the way to the error shows up in
    // the comparison.
    ZemCmd before = command;
    SAFEARRAY *items = nullptr;

    EXPECT_EQ(E_NOINTERFACE, addIn.mpAddIn()->HandleVaultCommand(&command, &items));
    EXPECT_EQ(0, std::memcmp(&before, &command, sizeof command));
    EXPECT_EQ(1u, notAVault.mlRefCount());
}

// Commands other than the task hooks answer S_OK. A hook without its task object answers
// E_POINTER, a button hook without a button S_OK. None touches the record, the items or the
// vault.
TEST(CHarnock, RoutesTheSixTaskHooksAndAnswersEveryOtherCommandWithSOk)
{
    // The table takes in the neighbours of the hook range, 39 and 46, and the negative of a valid
    // kind. Kinds 41 and 45 answer S_OK because they are the button hooks and the record carries
    // no button.
    struct
    {
        long kind;
        HRESULT expected;
    } const cases[] = {
        {0, S_OK},  {1, S_OK},  {3, S_OK},  {4, S_OK},  {5, S_OK},  {6, S_OK},          {7, S_OK},
        {8, S_OK},  {9, S_OK},  {10, S_OK}, {11, S_OK}, {12, S_OK}, {19, S_OK},         {20, S_OK},
        {39, S_OK}, {46, S_OK}, {-40, S_OK}, {40, E_POINTER}, {41, S_OK}, {42, E_POINTER},
        {43, E_POINTER}, {44, E_POINTER}, {45, S_OK},
    };
    AddIn addIn;
    StrictMock<FakeVault> vault;
    for (const auto &test : cases)
    {
        SCOPED_TRACE(test.kind);
        ZemCmd command = commandOf(test.kind, &vault);
        ZemCmd before = command;
        SAFEARRAY *items = nullptr;

        EXPECT_EQ(test.expected, addIn.mpAddIn()->HandleVaultCommand(&command, &items));
        EXPECT_EQ(0, std::memcmp(&before, &command, sizeof command));
        EXPECT_EQ(nullptr, items);
        EXPECT_EQ(1u, vault.mlRefCount());
    }
}

namespace
{
// One stored value and what loading it must give. An expectedType of 99 means that the caller's
// variable keeps the value it had before the call.
struct TaskTypeCase
{
    const char *what;
    _variant_t stored; // VT_EMPTY: not stored
    HRESULT readResult;
    HRESULT expected;
    unsigned long expectedType;
};

// The stored value need not be a long: a short and a text holding a number are converted as well.
const TaskTypeCase kTaskTypes[] = {
    {"not stored is a general task", _variant_t(), S_FALSE, S_OK, 3},
    {"convert", _variant_t(1L), S_OK, S_OK, 1},
    {"print", _variant_t(2L), S_OK, S_OK, 2},
    {"a number of another type", _variant_t(short(3)), S_OK, S_OK, 3},
    {"a text of a number", _variant_t(L"2"), S_OK, S_OK, 2},
    {"a failed read leaves the type alone", _variant_t(), E_ACCESSDENIED, E_ACCESSDENIED, 99},
};
} // namespace

TEST(CHarnock, LoadsTheTaskTypeFromEitherObject)
{
    for (bool fromInstance : {false, true})
        for (const TaskTypeCase &test : kTaskTypes)
        {
            SCOPED_TRACE(test.what);
            SCOPED_TRACE(fromInstance);
            AddIn addIn;
            // The task object answers both interfaces, so the choice between them rests on the
            // flag alone, and a read from the wrong one fails the strict mock.
            StrictTaskObject task(FakeTaskObject::e_answersBoth);
            auto answer = [&](BSTR, VARIANT *value) {
                *value = _variant_t(test.stored).Detach();
                return test.readResult;
            };
            if (fromInstance)
                EXPECT_CALL(task, ReadInstanceValue(BstrIs(L"__type"), _)).WillOnce(answer);
            else
                EXPECT_CALL(task, ReadSetupValue(BstrIs(L"__type"), _)).WillOnce(answer);

            unsigned long type = 99;
            EXPECT_EQ(test.expected, addIn->mlLoadTaskType(task.mpUnknown(), fromInstance, &type));
            EXPECT_EQ(test.expectedType, type);
            // When the read fails, the add-in's own type is 0 while the caller's variable still
            // holds 99; on success both have the loaded type.
            EXPECT_EQ(test.expected == S_OK ? test.expectedType : 0, addIn->mlGetTaskType());
            EXPECT_EQ(1u, task.mlRefCount());
        }
}

namespace
{
// Returns the error code carried by the exception and checks that the output was not written
// before the throw. A load that does not throw is recorded as a failure of its own.
HRESULT thrownByLoad(CHarnock *addIn, IUnknown *task, bool fromInstance)
{
    unsigned long type = 99;
    try
    {
        addIn->mlLoadTaskType(task, fromInstance, &type);
    }
    catch (const _com_error &error)
    {
        EXPECT_EQ(99u, type);
        return error.Error();
    }
    ADD_FAILURE() << "nothing thrown";
    return S_OK;
}
} // namespace

TEST(CHarnock, TaskTypeLoadThrowsWhatCannotBeRead)
{
    AddIn addIn;
    StrictTaskObject setup(FakeTaskObject::e_answersSetup);
    // The text "x" cannot be converted to a number, so the conversion error is thrown instead of
    // falling back to a default type.
    EXPECT_CALL(setup, ReadSetupValue(BstrIs(L"__type"), _)).WillOnce(AnswerValue(_variant_t(L"x")));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, thrownByLoad(addIn.mpObject(), setup.mpUnknown(), false));

    // The instance is not asked for when the set-up object is wanted, nor the other way round.
    EXPECT_EQ(E_POINTER, thrownByLoad(addIn.mpObject(), setup.mpUnknown(), true));
    StrictTaskObject instance(FakeTaskObject::e_answersInstance);
    EXPECT_EQ(E_POINTER, thrownByLoad(addIn.mpObject(), instance.mpUnknown(), false));

    StrictTaskObject disconnected(FakeTaskObject::e_answersBoth);
    // A query that fails for another reason than a missing interface keeps its own code and does
    // not turn into E_POINTER.
    disconnected.mvFailQueries(RPC_E_DISCONNECTED);
    EXPECT_EQ(RPC_E_DISCONNECTED, thrownByLoad(addIn.mpObject(), disconnected.mpUnknown(), true));
    EXPECT_EQ(1u, setup.mlRefCount());
}

// Where the add-in reads and writes the vault's records: packed on 4 bytes.
TEST(CHarnock, RecordFieldsLieWhereTheVaultPutsThem)
{
    EXPECT_EQ(0u, offsetof(ZemCmd, mlCmdKind));
    EXPECT_EQ(4u, offsetof(ZemCmd, mlParentWnd));
    EXPECT_EQ(16u, offsetof(ZemCmd, mpoVault));
    EXPECT_EQ(24u, offsetof(ZemCmd, mbsButtonText));
    // An offset of 36 is possible only with the 4-byte packing: by natural alignment an 8-byte
    // pointer would move to 40. It ends at 44, which leaves two bytes before the 2-byte cancel
    // value at 46.
    EXPECT_EQ(36u, offsetof(ZemCmd, mpoExtra));
    EXPECT_EQ(46u, offsetof(ZemCmd, mhCancel));
    EXPECT_EQ(2u, sizeof(ZemCmd::mhCancel));
    EXPECT_EQ(0u, offsetof(AddInInfoRecord, mbsAddInName));
    EXPECT_EQ(8u, offsetof(AddInInfoRecord, mbsCompany));
    EXPECT_EQ(16u, offsetof(AddInInfoRecord, mbsDescription));
    // Three 8-byte string pointers fill the first 24 bytes, and the version numbers follow at 24
    // and 28.
    EXPECT_EQ(24u, offsetof(AddInInfoRecord, mlAddInVersion));
    EXPECT_EQ(28u, offsetof(AddInInfoRecord, mlRequiredVersionMajor));
}
