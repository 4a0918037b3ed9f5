// The application object's look-up in the running-object table by process id: an object that is
// there already is taken at once; otherwise the table is looked at again 1000 ms later, up to 120
// times in all, or until the process started for it has ended.
#include <KXManager.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Stands for the application's object in the table; it has no application interface.
class PlainObject : public IUnknown
{
public:
    HRESULT __stdcall QueryInterface(REFIID iid, void **object) override
    {
        *object = iid == IID_IUnknown ? static_cast<IUnknown *>(this) : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return ++m_references; }
    ULONG __stdcall Release() override { return --m_references; }

private:
    ULONG m_references = 1;
};

// Records every wait and registers the object during the chosen one (0: before the look-up).
class RegisteringSleeper : public Sleeper
{
public:
    RegisteringSleeper(int registerAt, const std::wstring &name) : m_registerAt(registerAt), m_name(name)
    {
        GetRunningObjectTable(0, &m_table);
        CreateItemMoniker(L"", m_name.c_str(), &m_moniker);
        if (m_registerAt == 0)
            mvRegister();
    }
    ~RegisteringSleeper() override
    {
        if (m_cookie)
            m_table->Revoke(m_cookie);
    }
    void mvSleep(DWORD milliseconds) override
    {
        waits.push_back(milliseconds);
        if (static_cast<int>(waits.size()) == m_registerAt)
            mvRegister();
    }

    std::vector<DWORD> waits;

private:
    void mvRegister() { ASSERT_EQ(S_OK, m_table->Register(0, &m_object, m_moniker, &m_cookie)); }

    int m_registerAt;
    std::wstring m_name;
    PlainObject m_object;
    ATL::CComPtr<IRunningObjectTable> m_table;
    ATL::CComPtr<IMoniker> m_moniker;
    DWORD m_cookie = 0;
};
} // namespace

TEST(ApplicationLookUp, LooksFirstAndWaitsOnlyWhileTheObjectIsMissing)
{
    struct Case
    {
        int registerAt; // -1: never
        HRESULT result;
        size_t waits;
    } cases[] = {{0, E_NOINTERFACE, 0}, {3, E_NOINTERFACE, 3}, {-1, S_FALSE, 119}};
    DWORD processId = 700001;
    for (const Case &c : cases)
    {
        RegisteringSleeper sleeper(c.registerAt, L"Kadrix_PID_" + std::to_wstring(processId));
        IKrdx *application = reinterpret_cast<IKrdx *>(1);
        // The object found is queried for the application interface, which it lacks.
        EXPECT_EQ(c.result, glGetApplicationByMoniker(processId, &application, sleeper)) << c.registerAt;
        EXPECT_EQ(nullptr, application);
        EXPECT_EQ(std::vector<DWORD>(c.waits, 1000), sleeper.waits) << c.registerAt;
        ++processId;
    }
    EXPECT_EQ(E_POINTER, glGetApplicationByMoniker(processId, nullptr, goSystemSleeper()));
}

// A process that ended before it registered never will: the look-up stops at once. One alive is
// waited for as before.
TEST(ApplicationLookUp, StopsOnceTheStartedProcessHasEnded)
{
    wchar_t program[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, program, MAX_PATH));
    std::wstring line = L"\"" + std::wstring(program) + L"\" --gtest_filter=NoSuchTest";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION created = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &created));
    CloseHandle(created.hThread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(created.hProcess, INFINITE));
    CadProcess ended;
    ended.mvAttach(created.hProcess, created.dwProcessId);
    HANDLE own = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &own,
                                PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, 0));
    CadProcess alive;
    alive.mvAttach(own, GetCurrentProcessId());
    struct Case
    {
        const char *name;
        const CadProcess *process;
        int registerAt;
        HRESULT result;
        size_t waits;
    } cases[] = {{"ended", &ended, -1, S_FALSE, 0}, {"alive", &alive, 3, E_NOINTERFACE, 3}};
    DWORD processId = 710001;
    for (const Case &c : cases)
    {
        RegisteringSleeper sleeper(c.registerAt, L"Kadrix_PID_" + std::to_wstring(processId));
        IKrdx *application = nullptr;
        EXPECT_EQ(c.result, glGetApplicationByMoniker(processId, &application, sleeper, c.process)) << c.name;
        EXPECT_EQ(c.waits, sleeper.waits.size()) << c.name;
        ++processId;
    }
}
