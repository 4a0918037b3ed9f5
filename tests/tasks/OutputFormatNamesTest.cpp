/*
 * Checks the table of output formats and the names looked up through it against a separately
 * written list of codes, string ids and English texts. Before the first test the suite writes a
 * small set of string files to a temporary folder and makes their language current. The lookup
 * then has to take translations from the right table of the right file and fall back to English
 * elsewhere. The map of names is shared by the tests, so one that changes it has to undo the
 * change.
 */
#include <Lexmund.h>
#include <OutputFormatNames.h>
#include <gtest/gtest.h>
#include <string>

namespace
{
struct FormatCase
{
    long code;
    unsigned stringId;
    const wchar_t *name;
};

// The ids do not simply follow the codes: code 1 has id 185 and code 18 has id 142, between 73 and
// 74.
const FormatCase kFormats[] = {
    {0, 57, L"<Prompt the user>"},
    {1, 185, L"3D PDF - MBD (*.pdf)"},
    {2, 58, L"3D XML (*.3dxml)"},
    {3, 59, L"ACIS (*.sat)"},
    {4, 60, L"Adobe Illustrator (*.ai)"},
    {5, 61, L"Adobe PDF (*.pdf)"},
    {6, 62, L"Adobe Photoshop (*.psd)"},
    {7, 63, L"Brevik Graphics (*.cgr)"},
    {8, 64, L"DXF Format (*.dxf)"},
    {9, 65, L"DWG Format (*.dwg)"},
    {10, 66, L"Pictova (*.pvprt; *.pvasm; *.pvdrw)"},
    {11, 67, L"HCG-File (*.hcg)"},
    {12, 68, L"HOOPS HSF (*.hsf)"},
    {13, 69, L"IGES (*.igs)"},
    {14, 70, L"JPEG (*.jpg)"},
    {15, 71, L"Microsoft XAML (*.xaml)"},
    {16, 72, L"Parasolid (*.x_t)"},
    {17, 73, L"Parasolid Binary (*.x_b)"},
    {18, 142, L"STEP (*.step)"},
    {19, 74, L"STL (*.stl)"},
    {20, 75, L"TIF (*.tif)"},
    {21, 77, L"VDAFS (*.vda)"},
    {22, 78, L"VRML (*.wrl)"},
};

// Texts of the string file that the suite makes current: the add-in's file of language "XX"
// translates two names; another table and another module's file hold ids that must not be used.
const wchar_t kStl[] = L"STL (St\u00e9r\u00e9olithographie)";
const wchar_t kPdf[] = L"PDF 3D - MBD (*.pdf)";

// The bytes go out unconverted, so the caller chooses the encoding. ASSERT macros need a function
// returning void, and a failure leaves this helper but not its caller.
void writeFile(const std::wstring &path, const std::string &bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

class OutputFormatNamesTest : public testing::Test
{
protected:
    // The table is built on first use, so the language must be set before any test uses it.
    static void SetUpTestSuite()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test programs running at the same time out of each other's folder.
        folder = std::wstring(temp) + L"harnock-strings-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateDirectoryW((folder + L"XX").c_str(), nullptr);
        writeFile(folder + L"XX\\Harnock.txt",
                  "[TS]\r\n74=STL (St\xc3\xa9r\xc3\xa9olithographie)\r\n185=PDF 3D - MBD (*.pdf)\r\n"
                  "[Other]\r\n59=not this table\r\n");
        writeFile(folder + L"XX\\Vusk.txt", "[TS]\r\n61=not this file\r\n");
        gvInitStrDll(L"KADRIX", L"KADRIX VORN", L"XX", folder.c_str(), nullptr);
    }

    // Lexmund keeps the texts it has read.
    static void TearDownTestSuite()
    {
        DeleteFileW((folder + L"XX\\Harnock.txt").c_str());
        DeleteFileW((folder + L"XX\\Vusk.txt").c_str());
        RemoveDirectoryW((folder + L"XX").c_str());
        RemoveDirectoryW(folder.c_str());
    }

    static std::wstring folder;
};

std::wstring OutputFormatNamesTest::folder;
} // namespace

TEST_F(OutputFormatNamesTest, TableHoldsEveryCodeWithItsStringIdAndEnglishName)
{
    ASSERT_EQ(std::size(kFormats), std::size(gaOutputFormats));
    for (size_t i = 0; i < std::size(kFormats); ++i)
    {
        SCOPED_TRACE(kFormats[i].code);
        EXPECT_EQ(kFormats[i].code, gaOutputFormats[i].code);
        EXPECT_EQ(kFormats[i].stringId, gaOutputFormats[i].stringId);
        EXPECT_STREQ(kFormats[i].name, gaOutputFormats[i].defaultName);
    }
}

TEST_F(OutputFormatNamesTest, LooksUpEachNameByItsIdInTheAddInsStringFile)
{
    for (const FormatCase &format : kFormats)
    {
        SCOPED_TRACE(format.code);
        // Codes 19 and 1 have ids 74 and 185, which the file translates. Codes 3 and 5 have ids 59
        // and 61, which occur only in the wrong table or file, so they must keep their English
        // names.
        const wchar_t *expected = format.code == 19 ? kStl : format.code == 1 ? kPdf : format.name;
        EXPECT_STREQ(expected, OutputFormatNames()[format.code].GetString());
    }
}

TEST_F(OutputFormatNamesTest, UnknownCodeGivesAnEmptyNameAndStaysInTheTable)
{
    std::map<long, CString> &names = OutputFormatNames();
    // Starts from the 23 known codes, 0 to 22, even if an earlier lookup has added 23.
    names.erase(23);
    ASSERT_EQ(23u, names.size());

    EXPECT_STREQ(L"", names[23].GetString());
    EXPECT_EQ(24u, names.size());
    EXPECT_EQ(1u, OutputFormatNames().count(23));
    names.erase(23);
}
