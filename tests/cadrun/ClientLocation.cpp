// The task add-in loads the maker's libraries from the client's installation folder: the one of
// this build, recorded as the stand-in client records it.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace
{
class ClientLocation : public testing::Environment
{
public:
    void SetUp() override
    {
        std::wstring folder = L"Z:";
        for (char c : std::string(CLIENT_DIR))
            folder += c == '/' ? L'\\' : wchar_t(c);
        folder += L"\\";
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Kadrix\\Applications\\Malvetta Enterprise", L"Location",
                                  REG_SZ, folder.c_str(), static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))));
    }
};

testing::Environment *const environment = testing::AddGlobalTestEnvironment(new ClientLocation);
} // namespace
