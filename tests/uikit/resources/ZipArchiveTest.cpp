/*
 * Checks ZipArchive against archives that MakeZip builds in memory. One test covers lookups that
 * ignore case and take backslashes for slashes, deflated and stored entries, UTF-8 names found by
 * their wide form, and the status codes for misses and bad calls. The other covers input that must
 * fail: empty bytes, no directory, a truncated tail, and entries whose claimed size differs from
 * what they hold.
 */
#include "uikit/resources/ZipArchive.h"

#include "support/TestSupport.h"
#include "support/ZipWriter.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

using test::Extracted;
using test::MakeZip;

TEST(ZipArchiveTest, EntriesAreFoundIgnoringCaseAndBackslashesAndInflated)
{
    // Each entry is a name and content, then optionally whether to deflate it (false stores it as
    // is) and a claimed size; the third name is UTF-8 bytes, looked up below by its wide form.
    const auto archive = ZipArchive::Open(MakeZip({{"skin/MainWnd.xml", "<Window/>"},
                                                   {"skin/bg.png", std::string(5000, 'p'), false},
                                                   {"skin/\xE5\xAE\x89.txt", "cjk"}}));
    ASSERT_TRUE(archive);
    EXPECT_EQ(Extracted(*archive, L"skin/MainWnd.xml"), "<Window/>");
    // Slashes become backslashes and every letter's case changes, and the same entry still
    // answers.
    EXPECT_EQ(Extracted(*archive, L"SKIN\\mainwnd.XML"), "<Window/>");
    EXPECT_EQ(Extracted(*archive, L"skin/bg.png"), std::string(5000, 'p'))
        << "stored entries are copied";
    EXPECT_EQ(Extracted(*archive, L"skin/\u5B89.txt"), "cjk");
    std::uint32_t status = 0;
    EXPECT_EQ(Extracted(*archive, L"skin/missing.png", &status), "(not found)");
    EXPECT_EQ(status, ResourceArchive::kNotFound);
    ResourceArchive::Entry entry;
    // An empty name reports kNoArchive rather than the kNotFound a missing name gives.
    EXPECT_EQ(archive->Find(L"", entry), ResourceArchive::kNoArchive);
    // Entry 99 does not exist in a three-entry archive, and with no buffer the call still returns
    // a status rather than touching memory.
    EXPECT_EQ(archive->Extract(99, nullptr, 0), ResourceArchive::kNoArchive);
}

TEST(ZipArchiveTest, DamagedArchivesFailClearly)
{
    EXPECT_FALSE(ZipArchive::Open({}));
    EXPECT_FALSE(ZipArchive::Open(std::vector<std::uint8_t>(100, 0x41))) << "no directory";
    auto truncated = MakeZip({{"a.xml", "<a/>"}});
    // A ZIP's end-of-central-directory record sits at its end, so cutting 5 bytes damages it and
    // Open must fail.
    truncated.resize(truncated.size() - 5);
    EXPECT_FALSE(ZipArchive::Open(truncated));

    // A bomb claims 4 MiB but holds far more: inflating stops at the caller's buffer.
    const auto bomb =
        ZipArchive::Open(MakeZip({{"bomb.xml", std::string(20u << 20, 'x'), true, 4u << 20},
                                  {"short.xml", "abc", true, 10},
                                  {"lying.xml", "abcdef", false, 100}}));
    ASSERT_TRUE(bomb);
    std::uint32_t status = 0;
    // Exactly the claimed 4 MiB comes back, and kMoreData says the stream held more than that.
    EXPECT_EQ(Extracted(*bomb, L"bomb.xml", &status).size(), 4u << 20);
    EXPECT_EQ(status, ResourceArchive::kMoreData);
    Extracted(*bomb, L"short.xml", &status);
    EXPECT_EQ(status, ResourceArchive::kDamaged) << "fewer bytes than claimed";
    // A stored entry is damaged when its claimed size runs past the 6 bytes it holds.
    Extracted(*bomb, L"lying.xml", &status);
    EXPECT_EQ(status, ResourceArchive::kDamaged);
}

} // namespace
