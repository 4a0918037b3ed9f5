// What the client prints for a failure: never a bare code when the vault or the system knows it.
#include "ClientOutput.h"
#include "VaultFixture.h"

namespace {

class ClientOutputTest : public VaultTest
{
};

} // namespace

TEST_F(ClientOutputTest, AFailureIsPrintedWithItsName)
{
    SetErrorInfo(0, nullptr);
    std::wstring vault = ClientOutput::Result(E_ZEM_FILE_NOT_LOCKED_BY_YOU);
    EXPECT_EQ(0u, vault.find(L"0x80040210 (E_ZEM_FILE_NOT_LOCKED_BY_YOU: ")) << std::string(vault.begin(), vault.end());
    SetErrorInfo(0, nullptr);
    std::wstring system = ClientOutput::Result(E_ACCESSDENIED);
    EXPECT_EQ(0u, system.find(L"0x80070005 (")) << std::string(system.begin(), system.end());
    EXPECT_GT(system.size(), 14u);
}
