#include <OutputFormatNames.h>
#include <gtest/gtest.h>

namespace
{
struct FormatCase
{
    long code;
    unsigned stringId;
    const wchar_t *name;
};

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
} // namespace

TEST(OutputFormatNames, TableHoldsEveryCodeWithItsStringIdAndEnglishName)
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

TEST(OutputFormatNames, LooksUpEachCodeWithTheEnglishDefaults)
{
    for (const FormatCase &format : kFormats)
    {
        SCOPED_TRACE(format.code);
        EXPECT_STREQ(format.name, OutputFormatNames()[format.code].GetString());
    }
}

TEST(OutputFormatNames, UnknownCodeGivesAnEmptyNameAndStaysInTheTable)
{
    std::map<long, CString> &names = OutputFormatNames();
    names.erase(23);
    ASSERT_EQ(23u, names.size());

    EXPECT_STREQ(L"", names[23].GetString());
    EXPECT_EQ(24u, names.size());
    EXPECT_EQ(1u, OutputFormatNames().count(23));
    names.erase(23);
}
