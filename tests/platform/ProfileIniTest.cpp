/*
 * Checks the INI reader and writer against table-driven cases. LookupProfileValue and
 * SetProfileValue work on file contents held in memory, while GetProfileString, GetProfileInt and
 * WriteProfileString go through files in a temporary folder. The lookup table pins the parsing
 * rules: case-blind names, trimming, quote stripping, first match winning and text encodings. The
 * write table pins which bytes a change may touch. Each row's name is streamed into the failure
 * message so a failing row can be found.
 */
#include "platform/ProfileIni.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using test::TempDir;

// One lookup row. A value of nullopt means the key must read as absent, which is not the same as
// the empty string the empty value row expects.
struct LookupCase {
    const char* name;
    std::string file;
    std::wstring section;
    std::wstring key;
    std::optional<std::wstring> value;
};

TEST(ProfileIniTest, LookupFollowsTheWindowsReader)
{
    // Rows with embedded NULs build their string with an explicit length, such as 18 bytes for the
    // utf-16 row, because a literal would stop at the first NUL.
    const LookupCase cases[] = {
        {"plain", "[Install]\nDownloadType=2\n", L"Install", L"DownloadType", L"2"},
        {"crlf", "[Install]\r\nDownloadType=2\r\n", L"Install", L"DownloadType", L"2"},
        {"names without case", "[INSTALL]\ndownloadtype=2\n", L"Install", L"DownloadType", L"2"},
        {"blanks trimmed", "  [ Install ]  \n  DownloadType  =  a b  \n", L"Install",
         L"DownloadType", L"a b"},
        {"double quotes stripped", "[Install]\nK=\" a \"\n", L"Install", L"K", L" a "},
        {"single quotes stripped", "[Install]\nK='x'\n", L"Install", L"K", L"x"},
        {"unmatched quote kept", "[Install]\nK=\"x\n", L"Install", L"K", L"\"x"},
        {"further equals in value", "[Install]\nK=/x=1\n", L"Install", L"K", L"/x=1"},
        {"empty value", "[Install]\nK=\n", L"Install", L"K", L""},
        {"first duplicate key wins", "[Install]\nK=1\nK=2\n", L"Install", L"K", L"1"},
        {"only the first duplicate section", "[Install]\nA=1\n[Install]\nK=2\n", L"Install", L"K",
         std::nullopt},
        {"line without equals is no key", "[Install]\nK\n", L"Install", L"K", std::nullopt},
        {"blank lines and comments", "\n; note\n[Install]\n\n;K=0\nK=1\n", L"Install", L"K", L"1"},
        {"key in another section", "[Other]\nK=1\n[Install]\n", L"Install", L"K", std::nullopt},
        {"key before any section", "K=1\n[Install]\n", L"Install", L"K", std::nullopt},
        {"utf-8 bom", "\xEF\xBB\xBF[Install]\nK=\xE5\xAE\x89\n", L"Install", L"K", L"\u5B89"},
        {"utf-16 bom", std::string("\xFF\xFE[\0I\0]\0\r\0\n\0K\0=\0\x89\x5B", 18), L"I", L"K",
         L"\u5B89"},
        {"invalid utf-8 read as replacement", "[Install]\nK=a\xFF\n", L"Install", L"K", L"a\uFFFD"},
        {"nul ends the value", std::string("[Install]\nK=ab\0cd\n", 18), L"Install", L"K", L"ab"},
        {"no final line end", "[Install]\nK=1", L"Install", L"K", L"1"},
        {"binary garbage", std::string("\x00\x01\x02[\xFF]\x7F", 7), L"Install", L"K",
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::LookupProfileValue(c.file, c.section, c.key), c.value) << c.name;
}

TEST(ProfileIniTest, StringReadsCutToTheBufferAndFallBackToTheDefault)
{
    TempDir dir;
    const std::wstring file = dir / L"ValkoInstallerConfig.ini";
    test::WriteFile(file, "[Install]\nLong=" + std::string(300, 'x') + "\n");
    // 300 stored characters read through a 260-slot buffer come back as 259, since one slot goes
    // to the terminator.
    EXPECT_EQ(platform::GetProfileString(file, L"Install", L"Long", L"", 260),
              std::wstring(259, L'x'));
    EXPECT_EQ(platform::GetProfileString(file, L"Install", L"Missing", L"dflt  ", 260), L"dflt")
        << "trailing blanks of the default go";
    EXPECT_EQ(platform::GetProfileString(dir / L"none.ini", L"Install", L"Long", L"d", 260), L"d");
    // A fallback longer than the buffer is cut to the same 259 characters as a stored value.
    EXPECT_EQ(
        platform::GetProfileString(file, L"Install", L"Missing", std::wstring(300, L'd'), 260),
        std::wstring(259, L'd'));
}

TEST(ProfileIniTest, IntegerReadsParseLikeTheWindowsReader)
{
    struct Case {
        const char* line;
        int value;
    };
    // N=0x10 reads 0 because parsing stops at the x after the leading 0. 4294967297 is 2^32 + 1,
    // so keeping 32 bits leaves 1. The empty value and the M row both fall back to 99, and the
    // quotes around 12 are stripped before parsing.
    const Case cases[] = {
        {"N=2", 2}, {"N=2x", 2},   {"N=x", 0},          {"N= -5", -5}, {"N=+7", 7},
        {"N=", 99}, {"N=0x10", 0}, {"N=4294967297", 1}, {"M=1", 99},   {"N=\"12\"", 12},
    };
    TempDir dir;
    const std::wstring file = dir / L"n.ini";
    for (const auto& c : cases) {
        // The file is rewritten for every row, so each row starts from a single [S] section.
        test::WriteFile(file, std::string("[S]\n") + c.line + "\n");
        EXPECT_EQ(platform::GetProfileInt(file, L"S", L"N", 99), c.value) << c.line;
    }
    EXPECT_EQ(platform::GetProfileInt(dir / L"missing.ini", L"S", L"N", 99), 99);
}

struct WriteCase {
    const char* name;
    std::string before;
    std::wstring section;
    std::wstring key;
    std::wstring value;
    std::string after;
};

TEST(ProfileIniTest, WritesChangeOnlyTheirLine)
{
    // Only the changed or added line may differ. A replaced line is rebuilt as key=value with the
    // stored key's spelling and no blanks. An added key goes after the section's last non-blank
    // line. A new section goes at the end, after an unended last line is completed. The BOM, the
    // encoding and the CRLF style carry over to the new text.
    const WriteCase cases[] = {
        {"new file", "", L"Install", L"K", L"v", "[Install]\nK=v\n"},
        {"replace keeps the stored key name and other bytes",
         "; c\xFF\r\n[install]\r\n  k = old \r\nX=1\r\n", L"Install", L"K", L"new",
         "; c\xFF\r\n[install]\r\nk=new\r\nX=1\r\n"},
        {"insert after the section's last line, before blank lines", "[A]\nx=1\n\n[B]\ny=2\n", L"A",
         L"K", L"v", "[A]\nx=1\nK=v\n\n[B]\ny=2\n"},
        {"new section after a last line without line end", "[A]\nx=1", L"B", L"K", L"\u5B89",
         "[A]\nx=1\n[B]\nK=\xE5\xAE\x89\n"},
        {"key after a last line ending in a lone CR", "[A]\r", L"A", L"K", L"v", "[A]\r\nK=v\n"},
        {"new section follows crlf style", "[A]\r\n", L"B", L"K", L"v", "[A]\r\n[B]\r\nK=v\r\n"},
        {"bom kept", "\xEF\xBB\xBF[A]\nK=1\n", L"A", L"K", L"2", "\xEF\xBB\xBF[A]\nK=2\n"},
        {"utf-16 stays utf-16", std::string("\xFF\xFE[\0A\0]\0\n\0", 10), L"A", L"K", L"v",
         std::string("\xFF\xFE[\0A\0]\0\n\0K\0=\0v\0\n\0", 18)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SetProfileValue(c.before, c.section, c.key, c.value), c.after)
            << c.name;
}

TEST(ProfileIniTest, WritesThatWouldBreakTheFileAreRefused)
{
    // Each refused write would leave text that reads back differently: a line break in the value,
    // an equals sign in the key, a closing bracket in the section, or an empty key.
    EXPECT_FALSE(platform::SetProfileValue("", L"A", L"K", L"two\nlines"));
    EXPECT_FALSE(platform::SetProfileValue("", L"A", L"K=", L"v"));
    EXPECT_FALSE(platform::SetProfileValue("", L"A]", L"K", L"v"));
    EXPECT_FALSE(platform::SetProfileValue("", L"A", L"", L"v"));
}

TEST(ProfileIniTest, FileWritesCreateReadBackAndNeverDamageWhatTheyCannotRead)
{
    TempDir dir;
    const std::wstring file = dir / L"set.ini";
    ASSERT_TRUE(platform::WriteProfileString(file, L"Install", L"IsOverride", L"false"));
    ASSERT_TRUE(platform::WriteProfileString(file, L"Install", L"Other", L"1"));
    EXPECT_EQ(platform::GetProfileString(file, L"Install", L"IsOverride", L"true", 260), L"false");
    EXPECT_EQ(test::ReadFile(file), "[Install]\nIsOverride=false\nOther=1\n");

    // One byte over the size limit makes the write fail, and the next check shows the file keeps
    // its full length.
    const std::string huge(platform::kMaxProfileFileBytes + 1, 'x');
    test::WriteFile(file, huge);
    EXPECT_FALSE(platform::WriteProfileString(file, L"Install", L"K", L"v"));
    EXPECT_EQ(test::ReadFile(file).size(), huge.size());

    EXPECT_FALSE(platform::WriteProfileString(dir / L"no-folder/set.ini", L"A", L"K", L"v"));
}

} // namespace
