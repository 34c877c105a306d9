/*
 * Tests the two archive readers behind ResourceArchive: ZipArchive, opened from bytes built by
 * MakeZip, and SevenZipArchive, opened from a file that the test support builds from a real
 * folder. Every lookup goes through Find, which yields an entry with an index and size, and then
 * Extract into a caller buffer of that size, so the status codes of both steps are checked. The
 * tests cover name matching rules, stored versus deflated entries, size lies, truncation, and each
 * reader refusing the other's format.
 */
#include "uikit/resources/ResourceArchive.h"

#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "uikit/resources/SevenZipArchive.h"
#include "uikit/resources/ZipArchive.h"

#include <gtest/gtest.h>

namespace {

using test::MakeZip;

// Returns "(not found)" when Find fails, after storing Find's status. Otherwise it sizes the
// buffer from the entry's declared size, so extraction never writes past what the entry claims,
// and stores Extract's status.
std::string Extracted(const ResourceArchive& archive, const std::wstring& name,
                      std::uint32_t* status = nullptr)
{
    ResourceArchive::Entry entry;
    const std::uint32_t found = archive.Find(name, entry);
    if (found != ResourceArchive::kOk) {
        if (status)
            *status = found;
        return "(not found)";
    }
    std::string data(static_cast<std::size_t>(entry.size), '\0');
    const std::uint32_t result =
        archive.Extract(entry.index, reinterpret_cast<std::uint8_t*>(data.data()), data.size());
    if (status)
        *status = result;
    return data;
}

TEST(ZipArchiveTest, EntriesAreFoundIgnoringCaseAndBackslashesAndInflated)
{
    const auto archive = ZipArchive::Open(MakeZip({{"skin/MainWnd.xml", "<Window/>"},
                                                   {"skin/bg.png", std::string(5000, 'p'), false},
                                                   {"skin/\xE5\xAE\x89.txt", "cjk"}}));
    ASSERT_TRUE(archive);
    EXPECT_EQ(Extracted(*archive, L"skin/MainWnd.xml"), "<Window/>");
    // ZIP lookup ignores case and treats backslashes as slashes; the third field false stores
    // bg.png uncompressed.
    EXPECT_EQ(Extracted(*archive, L"SKIN\\mainwnd.XML"), "<Window/>");
    EXPECT_EQ(Extracted(*archive, L"skin/bg.png"), std::string(5000, 'p'))
        << "stored entries are copied";
    EXPECT_EQ(Extracted(*archive, L"skin/\u5B89.txt"), "cjk");
    std::uint32_t status = 0;
    EXPECT_EQ(Extracted(*archive, L"skin/missing.png", &status), "(not found)");
    // A ZIP miss reports kNotFound. An empty name, or extraction by an unknown index, reports
    // kNoArchive instead.
    EXPECT_EQ(status, ResourceArchive::kNotFound);
    ResourceArchive::Entry entry;
    EXPECT_EQ(archive->Find(L"", entry), ResourceArchive::kNoArchive);
    EXPECT_EQ(archive->Extract(99, nullptr, 0), ResourceArchive::kNoArchive);
}

TEST(ZipArchiveTest, DamagedArchivesFailClearly)
{
    EXPECT_FALSE(ZipArchive::Open({}));
    EXPECT_FALSE(ZipArchive::Open(std::vector<std::uint8_t>(100, 0x41))) << "no directory";
    auto truncated = MakeZip({{"a.xml", "<a/>"}});
    truncated.resize(truncated.size() - 5);
    EXPECT_FALSE(ZipArchive::Open(truncated));

    // A bomb claims 4 MiB but holds far more: inflating stops at the caller's buffer.
    const auto bomb =
        ZipArchive::Open(MakeZip({{"bomb.xml", std::string(20u << 20, 'x'), true, 4u << 20},
                                  {"short.xml", "abc", true, 10},
                                  {"lying.xml", "abcdef", false, 100}}));
    ASSERT_TRUE(bomb);
    std::uint32_t status = 0;
    // The 4 MiB buffer comes back full with kMoreData, showing inflation stopped at the buffer
    // rather than writing the remaining 16 MiB.
    EXPECT_EQ(Extracted(*bomb, L"bomb.xml", &status).size(), 4u << 20);
    EXPECT_EQ(status, ResourceArchive::kMoreData);
    Extracted(*bomb, L"short.xml", &status);
    EXPECT_EQ(status, ResourceArchive::kDamaged) << "fewer bytes than claimed";
    Extracted(*bomb, L"lying.xml", &status);
    EXPECT_EQ(status, ResourceArchive::kDamaged);
}

TEST(SevenZipArchiveTest, AnArchiveMadeByBsdtarOpensWithEveryFileInMemory)
{
    test::TempDir dir;
    test::MakeFolder(dir / L"skin/res");
    test::WriteFile(dir / L"skin/MainWnd.xml", "<Window/>");
    test::WriteFile(dir / L"skin/res/bg.png", std::string(70000, 'p'));
    test::WriteFile(dir / L"skin/\u5B89\u88C5.xml", "cjk");
    ASSERT_TRUE(test::MakeSevenZip(dir / L"skin", dir / L"skin.7z"));

    const auto archive = SevenZipArchive::OpenFile(dir / L"skin.7z");
    ASSERT_TRUE(archive);
    // Three files inside skin, with skin/res itself not counted.
    EXPECT_EQ(archive->Count(), 3u) << "directories are not entries";
    EXPECT_EQ(Extracted(*archive, L"MainWnd.xml"), "<Window/>");
    // Names are relative to the archived folder; the backslash in the lookup still matches
    // res/bg.png.
    EXPECT_EQ(Extracted(*archive, L"res\\bg.png"), std::string(70000, 'p'));
    EXPECT_EQ(Extracted(*archive, L"\u5B89\u88C5.xml"), "cjk");
    std::uint32_t status = 0;
    EXPECT_EQ(Extracted(*archive, L"mainwnd.xml", &status), "(not found)")
        << "names compare exactly";
    // A 7z miss reports kNoArchive, where a ZIP miss reports kNotFound.
    EXPECT_EQ(status, ResourceArchive::kNoArchive);

    const std::string bytes = test::ReadFile(dir / L"skin.7z");
    // The first 20 bytes of a real 7z archive must not open.
    std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + 20);
    EXPECT_FALSE(SevenZipArchive::Open(truncated));
    EXPECT_FALSE(SevenZipArchive::Open({})) << "nothing to open";
    const auto zip = MakeZip({{"a.xml", "<a/>"}});
    EXPECT_FALSE(SevenZipArchive::Open(zip)) << "a ZIP is not a 7z archive";
    EXPECT_FALSE(ZipArchive::Open(std::vector<std::uint8_t>(bytes.begin(), bytes.end())))
        << "nor the other way round";
}

} // namespace
