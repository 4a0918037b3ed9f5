/*
 * Checks Lexmund's text lookup against small string files made for the run. The suite writes the
 * GB and FR folders once, and each test starts with GB and no fallback language. A lookup goes by
 * id, table and file and yields the caller's default when nothing matches. The chosen language and
 * the pushed default files outlive a single call, so a test that pushes a file also pops it.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include "ClientLibraries.h"
#include "Lexmund.h"

using namespace makerlibs_test;

namespace {

class LexmundTexts : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new std::wstring(gsMakeTempFolder(L"LanFiles"));
        // This file has a UTF-8 mark, a comment line and CRLF endings; Vusk.txt has none of these,
        // so both forms get read. The break in text 126 is stored as a backslash and an n, and the
        // lookup turns it into a real line break.
        gvWriteFile(*s_folder + L"GB\\Harnock.txt",
                    "\xEF\xBB\xBF; the add-in's texts\r\n"
                    "[TS]\r\n"
                    "153=OK\r\n"
                    "178=OK to All\r\n"
                    "126=Total: %1\\nof all\r\n"
                    "[PrintUIDlg]\r\n"
                    "0=Print\r\n");
        gvWriteFile(*s_folder + L"GB\\Vusk.txt", "[TS]\n153=Fine\n");
        // The French file is UTF-16 with its byte-order mark and lacks 178.
        std::wstring fr = L"\xFEFF[ts]\r\n153=D'accord\r\n126=Total\u00A0: %1\r\n";
        // wchar_t is two bytes on Windows, so the string's memory is already little-endian UTF-16
        // and is written as it stands.
        gvWriteFile(*s_folder + L"FR\\Harnock.txt",
                    std::string(reinterpret_cast<const char *>(fr.data()), fr.size() * sizeof(wchar_t)));
    }

    // Repeated before each test because some switch to FR, which would otherwise carry over into
    // the next one.
    void SetUp() override { gvInitStrDll(L"KADRIX", L"KADRIX VORN", L"GB", s_folder->c_str(), nullptr); }

    static std::wstring *s_folder;
};

std::wstring *LexmundTexts::s_folder;

TEST_F(LexmundTexts, IsLoadedByFullPathFromTheClientFolder)
{
    // The library is bound on first use, so one call has to come before its path can be asked for.
    TSS_internal(1, L"TS", L"Harnock", L"");
    EXPECT_EQ(gsClientFolder() + L"Lexmund.dll", gsLoadedModulePath(L"Lexmund.dll"));
}

TEST_F(LexmundTexts, AnswersFromTheNamedStringFile)
{
    // Covers names in other letter case, id 0 as an ordinary id, the same id in two files, and a
    // miss by id, by table and by file.
    struct Case
    {
        int id;
        const wchar_t *table;
        const wchar_t *file;
        const wchar_t *expected;
    } cases[] = {
        {153, L"TS", L"Harnock", L"OK"},
        {178, L"ts", L"harnock", L"OK to All"},
        {126, L"TS", L"Harnock", L"Total: %1\nof all"},
        {0, L"PrintUIDlg", L"Harnock", L"Print"},
        {153, L"TS", L"Vusk", L"Fine"},
        {999, L"TS", L"Harnock", L"English default"},
        {153, L"Other", L"Harnock", L"English default"},
        {153, L"TS", L"Missing", L"English default"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.expected, TSS_internal(c.id, c.table, c.file, L"English default")) << c.id << " " << c.file;
    // A null default comes back as an empty string, not as a null pointer.
    EXPECT_STREQ(L"", TSS_internal(999, L"TS", L"Harnock", nullptr));
}

TEST_F(LexmundTexts, DefaultFileFollowsPushAndPop)
{
    EXPECT_STREQ(L"none", TSS_internal(153, L"TS", nullptr, L"none"));
    gvPushDefaultFile(L"Harnock");
    EXPECT_STREQ(L"OK", TSS_internal(153, L"TS", nullptr, L"none"));
    gvPushDefaultFile(L"Vusk");
    EXPECT_STREQ(L"Fine", TSS_internal(153, L"TS", nullptr, L"none"));
    // An empty file name counts as none given and also uses the pushed file.
    EXPECT_STREQ(L"Fine", TSS_internal(153, L"TS", L"", L"none"));
    EXPECT_STREQ(L"OK", TSS_internal(153, L"TS", L"Harnock", L"none"));
    gvPopDefaultFile();
    EXPECT_STREQ(L"OK", TSS_internal(153, L"TS", nullptr, L"none"));
    gvPopDefaultFile();
    EXPECT_STREQ(L"none", TSS_internal(153, L"TS", nullptr, L"none"));
    // One pop more than pushes: the stack stays empty and lookups go on working.
    gvPopDefaultFile();
    EXPECT_STREQ(L"none", TSS_internal(153, L"TS", nullptr, L"none"));
}

TEST_F(LexmundTexts, SecondLanguageShowsTheLocalisedText)
{
    // With no fallback GB is not consulted, although it has 178 and Vusk.txt, so the caller's
    // default appears for both.
    gvInitStrDll(L"KADRIX", L"KADRIX VORN", L"FR", s_folder->c_str(), nullptr);
    EXPECT_STREQ(L"D'accord", TSS_internal(153, L"TS", L"Harnock", L"OK"));
    EXPECT_STREQ(L"Total\u00A0: %1", TSS_internal(126, L"TS", L"Harnock", L"Total: %1"));
    EXPECT_STREQ(L"OK to All (en)", TSS_internal(178, L"TS", L"Harnock", L"OK to All (en)"));
    EXPECT_STREQ(L"Fine (en)", TSS_internal(153, L"TS", L"Vusk", L"Fine (en)"));
}

TEST_F(LexmundTexts, FallbackLanguageAnswersWhatTheLanguageLacks)
{
    // Now GB answers both gaps, the missing id and the missing file; "x" would show that the
    // fallback was skipped.
    gvInitStrDll(L"KADRIX", L"KADRIX VORN", L"FR", s_folder->c_str(), L"GB");
    EXPECT_STREQ(L"D'accord", TSS_internal(153, L"TS", L"Harnock", L"x"));
    EXPECT_STREQ(L"OK to All", TSS_internal(178, L"TS", L"Harnock", L"x"));
    EXPECT_STREQ(L"Fine", TSS_internal(153, L"TS", L"Vusk", L"x"));
}

TEST_F(LexmundTexts, TextsStayValidAfterTheLanguageChanges)
{
    // Callers may keep the pointer across a change of language, so the old text must neither be
    // freed nor overwritten.
    LPCWSTR ok = TSS_internal(153, L"TS", L"Harnock", L"x");
    gvInitStrDll(L"KADRIX", L"KADRIX VORN", L"FR", s_folder->c_str(), nullptr);
    EXPECT_STREQ(L"D'accord", TSS_internal(153, L"TS", L"Harnock", L"x"));
    EXPECT_STREQ(L"OK", ok);
}

} // namespace
