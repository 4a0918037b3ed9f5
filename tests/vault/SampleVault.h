// A small vault as a task finds it: parts, an assembly and a drawing in nested folders, with
// versions, configurations, revisions, card values, a workflow and references.
//
//   Parts\bracket.kdxprt           versions 1 and 2 (revision "B"), configurations Default, Long
//   Parts\Brackets\plate.kdxprt    version 1
//   Parts\Brackets\readme.txt      version 1 (no CAD file)
//   Parts\Brackets\Small\pin.x_t   version 1 (an exchange format)
//   Assemblies\frame.kdxasm        version 1, references bracket and plate
//   Drawings\bracket.kdxdrw        version 1, references bracket
//
// Card variables: Description (text; bracket: Default "Bracket", Long "Long bracket", "@"
// "Bracket file"; plate "@" "Plate"; drawing "@" "Bracket drawing"), Number (integer; bracket
// Default 0), and SourcePath, SourceVersion, ConvertedOn, Note for outputs. Every file is in the
// state "In Work" of the workflow "Release". Everything is checked in.
#pragma once
#include "VaultFixture.h"
#include <map>

class SampleVaultTest : public VaultTest
{
protected:
    void SetUp() override;

    struct SampleFile
    {
        CComPtr<IZemFile> file;
        long fileId = 0;
        long folderId = 0;
        std::wstring path;       // local path
    };
    // By path relative to the root, as in the table above.
    const SampleFile &Sample(const std::wstring &relative);
    long VariableId(const std::wstring &name);
    // The card value of a file's latest version in a configuration ("@" the file itself).
    CComVariant CardValue(long fileId, const std::wstring &variable, const std::wstring &configuration);
    // Sets card values on a checked-out file and commits them.
    void SetCardValue(long fileId, const std::wstring &variable, const CComVariant &value, const std::wstring &configuration);

    std::map<std::wstring, SampleFile> mSamples;
    std::map<std::wstring, long> mVariables;
};
