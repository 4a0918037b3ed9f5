/*
 * Gives the task window tests their set-up and short helpers. The suite registers the COM servers
 * once, then each test builds a client whose output lines collect in mLines, where Said looks them
 * up. Most helpers check their calls with EXPECT, so a failed call is recorded and the helper
 * still returns what it has, possibly a null pointer or an empty value.
 */
#include "TaskWindowsFixture.h"
#include "AddInList.h"
#include <algorithm>

namespace {

const CLSID kHarnock = {0xD22F1795, 0x5A92, 0x4B1E, {0x9F, 0xD9, 0x3A, 0x9D, 0x93, 0xD1, 0x1F, 0xEB}};

void RegisterServer(const std::wstring &path)
{
    // The module is never freed, so the server stays loaded for the rest of the process. A failed
    // ASSERT leaves only this function: the caller goes on to the next server.
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, module) << std::string(path.begin(), path.end());
    auto registerServer = reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
}

} // namespace

void TaskWindowsTest::SetUpTestSuite()
{
    VaultTest::SetUpTestSuite();
    RegisterServer(ProgramFolder() + L"Harnock.dll");
    RegisterServer(ProgramFolder() + L"..\\client\\XRefTree.dll");
}

std::unique_ptr<VaultClient> TaskWindowsTest::Client()
{
    CComPtr<IDispatch> vault;
    EXPECT_EQ(S_OK, mVault->QueryInterface(&vault));
    // The output lambda holds this fixture's pointer, so the client must not outlive the test.
    return std::make_unique<VaultClient>(mVault, LoadAddIns(vault, {kHarnock}),
                                         ClientOutput([this](const std::wstring &line) { mLines.push_back(line); }));
}

CComPtr<IZemTaskSetup> TaskWindowsTest::NewTask(const wchar_t *name, const ValueList &values)
{
    CComPtr<IZemTaskSetup> setup;
    EXPECT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(name), VARIANT_TRUE, &setup));
    for (const auto &[valueName, value] : values)
        EXPECT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(valueName), value)) << valueName;
    return setup;
}

CComVariant TaskWindowsTest::Value(IZemTaskSetup *setup, const wchar_t *name)
{
    CComVariant value;
    // A value that was never stored reads as S_FALSE and fails here; a test for absence has to
    // call ReadSetupValue itself.
    EXPECT_EQ(S_OK, setup->ReadSetupValue(CComBSTR(name), &value)) << name;
    return value;
}

CComVariant TaskWindowsTest::Value(IZemTaskInstance *instance, const wchar_t *name)
{
    CComVariant value;
    EXPECT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(name), &value)) << name;
    return value;
}

bool TaskWindowsTest::Said(const std::wstring &line) const
{
    // Matches a whole line, not a part of one, anywhere in what was said so far.
    return std::find(mLines.begin(), mLines.end(), line) != mLines.end();
}

CComPtr<IZemFile> TaskWindowsTest::AddReferencing(const std::wstring &relative, const std::string &contents,
                                                  const std::vector<IZemFile *> &references)
{
    CComPtr<IZemFile> file = AddFile(relative, contents, false);
    if (!file)
        return file;
    long id = 0;
    file->FileId(&id);
    std::vector<VaultIdPairRecord> pairs;
    for (IZemFile *reference : references) {
        VaultIdPairRecord pair = {};
        reference->FileId(&pair.mlFileID);
        reference->FileFolderId(&pair.mlFolderID);
        pairs.push_back(pair);
    }
    if (!pairs.empty())
        AddReferences(id, pairs);
    // Checked in last, once the references are in place.
    EXPECT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"added"), 0, 0));
    return file;
}
