// Which files a task takes as sources, and which are the CAD application's own documents.
#include <KnownExtensions.h>
#include <ZemManager.h>
#include <gtest/gtest.h>

TEST(KnownExtensionsTest, SourceAndNativeTestsByExtension)
{
    // Letter case is ignored and the end of the name decides: "bracket.kdxprt.bak" is no source,
    // and the dot in the folder "v1.kdxprt" gives "readme" no extension. A native document is also
    // a source here, but "plan.dxf" is a source without being native.
    const struct
    {
        const wchar_t *name;
        bool source;   // modes 1 and 2
        bool native;
    } cases[] = {
        {L"C:\\Vault\\Parts\\bracket.kdxprt", true, true},
        {L"BRACKET.KDXPRT", true, true},
        {L"frame.KdxAsm", true, true},
        {L"sheet.kdxdrw", true, true},
        {L"bracket.kdxprt.bak", false, false},
        {L"plan.dxf", true, false},
        {L"body.x_t", true, false},
        {L"body.XMT_TXT", true, false},
        {L"model.3dm", true, false},
        {L"old.prt", false, false},
        {L"scene.wrl", false, false},
        {L"blue.theme.xml", false, false},
        {L"noextension", false, false},
        {L"C:\\Vault\\v1.kdxprt\\readme", false, false},
        {L"", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).size() << " chars, case " << (&c - cases));
        EXPECT_EQ(c.source, gbIsSupportedSourceFile(c.name, 1));
        EXPECT_EQ(c.source, gbIsSupportedSourceFile(c.name, 2));
        // Modes 3 and 0 accept every name in the table, the empty one included, so the extension
        // matters in modes 1 and 2 alone.
        EXPECT_TRUE(gbIsSupportedSourceFile(c.name, 3));
        EXPECT_TRUE(gbIsSupportedSourceFile(c.name, 0));
        EXPECT_EQ(c.native, ZemManager::mbIsNativeCadFile(c.name));
    }
}

TEST(KnownExtensionsTest, ThirtyEightOfTheFortyOneExtensionsAreSources)
{
    using namespace KnownExtensions;
    const wchar_t *const all[] = {
        EXT_3DM, EXT_THEME_XML, EXT_AI, EXT_ASMDOT, EXT_ASM, EXT_KDXASM, EXT_BDF, EXT_BRD, EXT_CGR, EXT_CKD, EXT_DRW,
        EXT_KDXDRW, EXT_DRWDOT, EXT_DWG, EXT_DXF, EXT_EMN, EXT_IAM, EXT_IDB, EXT_IGES, EXT_IGS, EXT_IPT, EXT_LFP,
        EXT_PAR, EXT_PRT, EXT_KDXPRT, EXT_PRTDOT, EXT_PSD, EXT_PSM, EXT_SAT, EXT_KDXLFP, EXT_STEP, EXT_STL, EXT_STP,
        EXT_VDA, EXT_WRL, EXT_XAS, EXT_XMT_BIN, EXT_XMT_TXT, EXT_XPR, EXT_X_B, EXT_X_T,
    };
    int sources = 0;
    // The constants carry no leading dot, so "a." is put before each to make a file name. Each
    // true adds 1 to the sum.
    for (const wchar_t *extension : all)
        sources += gbIsSupportedSourceFile((std::wstring(L"a.") + extension).c_str(), 1);
    // Checks the list itself, so that a constant dropped from it is not mistaken for a changed
    // rule.
    EXPECT_EQ(41u, std::size(all));
    EXPECT_EQ(38, sources);
}

TEST(KnownExtensionsTest, HasNoExtensionLooksAtTheLastComponent)
{
    // The dot of the folder "Vault.1" must not count as the start of an extension.
    EXPECT_TRUE(gbHasNoExtension(L"C:\\Vault.1\\readme"));
    EXPECT_TRUE(gbHasNoExtension(L""));
    EXPECT_FALSE(gbHasNoExtension(L"C:\\Vault\\a.kdxprt"));
}
