// The folders the shell command's path tests work in: a folder written and the folders around it,
// each with files a stray value would reach.
#pragma once

#include <stdlib.h>

#include <map>
#include <string>

#include "ShellLines.h"
#include "Variable.h"
#include "VaultCommandFixture.h"

// The folder a line writes in is Area\w\r ({W} in a line, %Where% as a whole path of the machine,
// %File% one file in it); the line's own folder, the one above and Area\x lie outside it. %V% is
// the value the test gives.
class ShellAreaTest : public RecordingShellTest
{
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        mArea = mRoot + L"\\Area";
        mWritten = mArea + L"\\w\\r";
        for (const wchar_t *folder : {L"", L"\\w", L"\\w\\r", L"\\w\\r\\s", L"\\w\\r\\sub dir", L"\\x"})
            CreateDirectoryW((mArea + folder).c_str(), nullptr);
        for (const wchar_t *file : {L"\\w\\victim.txt", L"\\w\\r\\a.txt", L"\\w\\r\\b.txt", L"\\w\\r\\c.txt",
                                    L"\\w\\r\\name with blanks.txt", L"\\w\\r\\s\\deep.txt",
                                    L"\\w\\r\\sub dir\\in.txt", L"\\x\\x.txt", L"\\x\\y.txt"})
            WriteLocal(L"Area" + std::wstring(file), utf8(file));
        f.mvAddVariable(L"V", Variable::e_Runtime, L"");
        _wputenv((L"VUSK_WRITTEN=" + mWritten).c_str());
        _wputenv((L"VUSK_FILE=" + mWritten + L"\\c.txt").c_str());
        f.mvAddVariable(L"Where", Variable::e_Environment, L"VUSK_WRITTEN");
        f.mvAddVariable(L"File", Variable::e_Environment, L"VUSK_FILE");
    }
    void TearDown() override
    {
        _wputenv(L"VUSK_WRITTEN=");
        _wputenv(L"VUSK_FILE=");
        RecordingShellTest::TearDown();
    }
    std::map<std::wstring, std::string> Area()
    {
        std::map<std::wstring, std::string> tree;
        ListTree(mArea, tree);
        return tree;
    }
    std::wstring Filled(std::wstring line)
    {
        line = replaced(line, L"{W}", mWritten);
        return replaced(line, L"{E}", argEchoExe());
    }

    std::wstring mArea, mWritten;
};
