#pragma once
// Strict fakes of the vault objects the add-in talks to: each fails the test on any call it
// was not told to expect, and counts its references.
#include <comdef.h>
#include "FakeDispatch.h"
#include <ZemVault.h>

// A task object that answers the task set-up interface, the task instance interface, both or
// neither, as the test chooses.
struct TaskInterfaces : IZemTaskSetup, IZemTaskInstance
{
};

class FakeTaskObject : public DispatchMocks<TaskInterfaces>
{
public:
    enum Answers
    {
        e_answersNone = 0,
        e_answersSetup = 1,
        e_answersInstance = 2,
        e_answersBoth = 3,
    };

    explicit FakeTaskObject(Answers answers) : m_answers(answers) {}
    virtual ~FakeTaskObject() = default;

    // A failure other than E_NOINTERFACE for every query (a disconnected proxy).
    void mvFailQueries(HRESULT hr) { m_queryFailure = hr; }
    ULONG mlRefCount() const { return m_refs; }
    IUnknown *mpUnknown() { return static_cast<IZemTaskSetup *>(this); }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }

    // IZemTaskSetup
    MOCK_METHOD(HRESULT, PrepareSetup, (long), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadTaskName, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadTaskDescription, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, WriteTaskDescription, (BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadAddInClassId, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, WriteAddInClassId, (BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ValueNames, (SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, RemoveSetupValue, (BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadPublishedPages, (SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadSetupVariable, (long, VARIANT *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, WriteSetupVariable, (long, VARIANT), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadSetupValue, (BSTR, VARIANT *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, WriteSetupValue, (BSTR, VARIANT), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, PublishSetupPages, (SAFEARRAY *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, SetupValueCount, (long *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, StoreMenuCommands, (SAFEARRAY *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadMenuCommands, (SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));

    // IZemTaskInstance (ReadTaskName is shared with the set-up interface)
    MOCK_METHOD(HRESULT, ReadInstanceId, (BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadInstanceStatus, (long *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReportInstanceStatus, (long, long, BSTR, VARIANT, long),
                (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, StartProgress, (long, long, BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, AdvanceProgress, (long, BSTR), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadInstanceVariable, (VARIANT, VARIANT *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, WriteInstanceVariable, (VARIANT, VARIANT), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadProgress, (long *, long *, BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadInstanceValue, (BSTR, VARIANT *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, WriteInstanceValue, (BSTR, VARIANT), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadStatusText, (long *, BSTR *), (Calltype(STDMETHODCALLTYPE), override));
    MOCK_METHOD(HRESULT, ReadStatusAttachments, (SAFEARRAY **), (Calltype(STDMETHODCALLTYPE), override));

private:
    Answers m_answers;
    HRESULT m_queryFailure = S_OK;
    ULONG m_refs = 1;
};

using StrictTaskObject = testing::StrictMock<FakeTaskObject>;

// A read that answers with a stored value: copies it into the out VARIANT.
ACTION_P(AnswerValue, stored)
{
    *arg1 = _variant_t(stored).Detach();
    return S_OK;
}

// Matches a BSTR argument by its text.
MATCHER_P(BstrIs, text, "")
{
    return arg && wcscmp(arg, text) == 0;
}
