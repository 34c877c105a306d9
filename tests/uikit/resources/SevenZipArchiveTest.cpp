/*
 * Builds a small folder tree on disk, packs it into a 7z file through the test support, and checks
 * that SevenZipArchive opens it and returns each file's bytes through the shared Extracted helper.
 * It then checks that Open refuses a truncated copy, empty input and a ZIP, and that ZipArchive
 * refuses the 7z bytes in turn.
 */
#include "uikit/resources/SevenZipArchive.h"

#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "uikit/resources/ZipArchive.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

using test::Extracted;
using test::MakeZip;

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
    // Two of the three files sit at the top and one under res, yet only files count, so the res
    // folder adds nothing.
    EXPECT_EQ(archive->Count(), 3u) << "directories are not entries";
    // The packed folder's own name is not part of an entry's name: MainWnd.xml is found without a
    // skin prefix.
    EXPECT_EQ(Extracted(*archive, L"MainWnd.xml"), "<Window/>");
    // The nested file is asked for with a backslash between folder and name.
    EXPECT_EQ(Extracted(*archive, L"res\\bg.png"), std::string(70000, 'p'));
    EXPECT_EQ(Extracted(*archive, L"\u5B89\u88C5.xml"), "cjk");
    std::uint32_t status = 0;
    // Only the case differs from an entry's name, and the lookup misses.
    EXPECT_EQ(Extracted(*archive, L"mainwnd.xml", &status), "(not found)")
        << "names compare exactly";
    // A miss in this archive reports kNoArchive, not the kNotFound that ZipArchive gives for a
    // missing entry.
    EXPECT_EQ(status, ResourceArchive::kNoArchive);

    const std::string bytes = test::ReadFile(dir / L"skin.7z");
    // Only the first 20 bytes of a valid archive are kept, so everything after them is gone.
    std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + 20);
    EXPECT_FALSE(SevenZipArchive::Open(truncated));
    EXPECT_FALSE(SevenZipArchive::Open({})) << "nothing to open";
    const auto zip = MakeZip({{"a.xml", "<a/>"}});
    EXPECT_FALSE(SevenZipArchive::Open(zip)) << "a ZIP is not a 7z archive";
    EXPECT_FALSE(ZipArchive::Open(std::vector<std::uint8_t>(bytes.begin(), bytes.end())))
        << "nor the other way round";
}

} // namespace
