#include "util/Folders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(FoldersTest, CreatesEveryMissingLevel)
{
    test::TempDir dir;
    EXPECT_TRUE(CreateFolderChain(dir / L"a/b/c"));
    EXPECT_TRUE(test::Exists(dir / L"a/b/c"));
    EXPECT_TRUE(CreateFolderChain(dir / L"a/b/c")) << "existing chain";
    EXPECT_TRUE(CreateFolderChain(dir / L"\u5B89\u88C5/d/"));
    EXPECT_TRUE(test::Exists(dir / L"\u5B89\u88C5/d"));
}

TEST(FoldersTest, FailsWhereALevelIsAFile)
{
    test::TempDir dir;
    test::WriteFile(dir / L"file", "x");
    EXPECT_FALSE(CreateFolderChain(dir / L"file/deeper"));
    EXPECT_FALSE(CreateFolderChain(dir / L"file/"));
    EXPECT_EQ(test::ReadFile(dir / L"file"), "x");
}

TEST(FoldersTest, PathsThatDoNotFitAPathBufferCreateNothing)
{
    test::TempDir dir;
    const std::wstring base = dir / L"long/";
    for (std::size_t length : {260u, 261u, 400u}) {
        std::wstring path = base + std::wstring(length - base.size(), L'x');
        ASSERT_EQ(path.size(), length);
        EXPECT_FALSE(CreateFolderChain(path)) << length;
        EXPECT_FALSE(test::Exists(dir / L"long")) << length;
    }
    std::wstring fits = base + std::wstring(259 - base.size(), L'x');
    EXPECT_TRUE(CreateFolderChain(fits));
}

TEST(FoldersTest, PrivateTempFolderIsMadeInTheTemporaryFolder)
{
    test::TempDir dir;
    test::ScopedEnv temp(L"TMPDIR", dir.Path());
    const std::wstring expected = dir / L"~ValkoTemp.92482B06FB471E17/";
    EXPECT_EQ(PrivateTempFolder(), expected);
    EXPECT_TRUE(test::Exists(expected));
    EXPECT_EQ(PrivateTempFolder(), expected) << "an existing folder is reused";

    test::ScopedEnv missing(L"TMPDIR", dir / L"missing/deeper");
    EXPECT_EQ(PrivateTempFolder(), L"") << "only the last level is created";
    test::ScopedEnv tooLong(L"TMPDIR", L"/" + std::wstring(240, L'x'));
    EXPECT_EQ(PrivateTempFolder(), L"");
}

} // namespace
