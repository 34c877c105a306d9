/*
 * Checks CreateFolderChain, which makes each missing level of a path, and PrivateTempFolder, which
 * finds or makes a temporary folder for the current user alone. The chain tests cover an existing
 * chain, a trailing slash, a non-ASCII level, files in the way, and paths too long for a
 * 260-character buffer, which create nothing. On Windows the private folder is checked under a
 * redirected user temporary folder. Elsewhere a fixture points XDG_RUNTIME_DIR, XDG_CACHE_HOME and
 * TMPDIR at three folders in one test folder. The order checked there is runtime folder, cache
 * folder, shared temporary folder with the user's id, then a random name; planted entries must be
 * left as they were.
 */
#include "util/Folders.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(FoldersTest, CreatesEveryMissingLevel)
{
    test::TempDir dir;
    EXPECT_TRUE(CreateFolderChain(dir / L"a/b/c"));
    EXPECT_TRUE(test::Exists(dir / L"a/b/c"));
    // Calling it again on a chain that already exists still succeeds.
    EXPECT_TRUE(CreateFolderChain(dir / L"a/b/c")) << "existing chain";
    // A non-ASCII first level with a trailing slash: the slash adds no empty level and the chain
    // is made.
    EXPECT_TRUE(CreateFolderChain(dir / L"\u5B89\u88C5/d/"));
    EXPECT_TRUE(test::Exists(dir / L"\u5B89\u88C5/d"));
}

TEST(FoldersTest, FailsWhereALevelIsAFile)
{
    test::TempDir dir;
    test::WriteFile(dir / L"file", "x");
    // A file in the middle of the chain fails it, and so does a path naming the file with a
    // trailing slash; in both cases the file keeps its content.
    EXPECT_FALSE(CreateFolderChain(dir / L"file/deeper"));
    EXPECT_FALSE(CreateFolderChain(dir / L"file/"));
    EXPECT_EQ(test::ReadFile(dir / L"file"), "x");
}

TEST(FoldersTest, PathsThatDoNotFitAPathBufferCreateNothing)
{
    test::TempDir dir;
    const std::wstring base = dir / L"long/";
    // With its terminator a 259-character path fits a 260-character buffer; 260, 261 and 400
    // characters do not.
    for (std::size_t length : {260u, 261u, 400u}) {
        std::wstring path = base + std::wstring(length - base.size(), L'x');
        ASSERT_EQ(path.size(), length);
        EXPECT_FALSE(CreateFolderChain(path)) << length;
        // Even the first missing level, long, must not exist, so a chain refused for its length
        // leaves nothing behind.
        EXPECT_FALSE(test::Exists(dir / L"long")) << length;
    }
    std::wstring fits = base + std::wstring(259 - base.size(), L'x');
    EXPECT_TRUE(CreateFolderChain(fits));
}

TEST(FoldersTest, AFileInPlaceOfTheFolderIsNoFolder)
{
    test::TempDir dir;
    test::WriteFile(dir / L"taken", "x");
    // An existing file where the last folder should be is a failure, not success, and the file is
    // untouched.
    EXPECT_FALSE(CreateFolderChain(dir / L"taken"));
    EXPECT_EQ(test::ReadFile(dir / L"taken"), "x");
}

#ifdef _WIN32
// The temporary folder is the user's own on Windows: the private folder is made there (for the
// user alone, as the platform's tests show) and reused; anything else in its place is passed
// over for a fresh folder.
TEST(PrivateTempFolderTest, IsMadeInTheTemporaryFolderAndReusedOrAFreshOneIsMade)
{
    test::TempDir dir;
    test::ScopedUserFolder temp(test::UserFolder::Runtime, dir.Path());
    // The expected result ends in a backslash, so callers can append file names directly.
    const std::wstring ours = dir.Path() + L"\\" + kPrivateTempFolderName + L"\\";
    EXPECT_EQ(PrivateTempFolder(), ours);
    test::WriteFile(ours + L"kept", "x");
    EXPECT_EQ(PrivateTempFolder(), ours) << "an existing folder of ours is reused";
    EXPECT_EQ(test::ReadFile(ours + L"kept"), "x");

    test::TempDir planted;
    test::ScopedUserFolder plantedTemp(test::UserFolder::Runtime, planted.Path());
    // A file with the folder's name takes its place, so a fresh folder named with the user's id
    // and a further suffix is made beside it.
    test::WriteFile(planted / kPrivateTempFolderName, "a file in its place");
    const std::wstring fresh = PrivateTempFolder();
    const std::wstring prefix = planted.Path() + L"\\" + kPrivateTempFolderName + L"-" +
                                std::to_wstring(platform::CurrentUserId()) + L"-";
    EXPECT_EQ(fresh.rfind(prefix, 0), 0u) << test::Utf8(fresh);
    EXPECT_EQ(test::ReadFile(planted / kPrivateTempFolderName), "a file in its place");

    // A 243-character temporary folder leaves no room for the folder name within a path buffer, so
    // the result is empty.
    test::ScopedEnv tooLong(L"TMP", L"C:\\" + std::wstring(240, L'x'));
    EXPECT_EQ(PrivateTempFolder(), L"");
}
#else
namespace fs = std::filesystem;

// The three places the private folder may take, all below one test folder: the runtime folder
// and the cache folder private to the user, and a shared, sticky temporary folder.
class PrivateTempFolderTest : public ::testing::Test {
protected:
    // Runtime and cache are made private to the owner (0700); tmp is shared and sticky (1777),
    // like a system temporary folder.
    void SetUp() override
    {
        for (const auto& place : {Runtime(), Cache(), Temp()})
            test::MakeFolder(place);
        fs::permissions(Path(Runtime()), fs::perms::owner_all);
        fs::permissions(Path(Cache()), fs::perms::owner_all);
        fs::permissions(Path(Temp()), fs::perms::all | fs::perms::sticky_bit);
    }

    static fs::path Path(const std::wstring& path) { return fs::path(test::Utf8(path)); }
    std::wstring Runtime() const { return m_Dir / L"runtime"; }
    std::wstring Cache() const { return m_Dir / L"cache"; }
    std::wstring Temp() const { return m_Dir / L"tmp"; }
    std::wstring InRuntime() const { return Runtime() + L"/" + kPrivateTempFolderName + L"/"; }
    std::wstring InCache() const { return Cache() + L"/" + kPrivateTempFolderName + L"/"; }
    std::wstring InTemp() const
    {
        return Temp() + L"/" + kPrivateTempFolderName + L"-" +
               std::to_wstring(platform::CurrentUserId()) + L"/";
    }
    static fs::perms Mode(const std::wstring& path) { return fs::status(Path(path)).permissions(); }

    test::TempDir m_Dir;
    // Declared after m_Dir, so the test folder exists before each variable is pointed into it, and
    // the variables are restored before the folder goes.
    test::ScopedEnv m_RuntimeEnv{L"XDG_RUNTIME_DIR", m_Dir / L"runtime"};
    test::ScopedEnv m_CacheEnv{L"XDG_CACHE_HOME", m_Dir / L"cache"};
    test::ScopedEnv m_TempEnv{L"TMPDIR", m_Dir / L"tmp"};
};

// Made at mode 0700 and reused with its content. A folder of ours that others can read is narrowed
// back to 0700 rather than passed over.
TEST_F(PrivateTempFolderTest, IsMadeForTheUserAloneInTheRuntimeFolderAndReused)
{
    EXPECT_EQ(PrivateTempFolder(), InRuntime());
    EXPECT_EQ(Mode(InRuntime()), fs::perms::owner_all);
    test::WriteFile(InRuntime() + L"kept", "x");
    EXPECT_EQ(PrivateTempFolder(), InRuntime()) << "an existing folder of ours is reused";
    EXPECT_EQ(test::ReadFile(InRuntime() + L"kept"), "x");

    fs::permissions(Path(InRuntime()), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(PrivateTempFolder(), InRuntime());
    EXPECT_EQ(Mode(InRuntime()), fs::perms::owner_all) << "a readable one of ours is narrowed";
}

// Each case plants something at the runtime location. PrivateTempFolder must fall back to the
// cache folder, and the planted entry must keep its type and permissions.
TEST_F(PrivateTempFolderTest, APlantedOrChangeableFolderIsPassedOverAndLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(const std::wstring&)> plant;
        bool needsRoot;
    };
    const Case cases[] = {
        {"a world-writable folder",
         [](const std::wstring& path) {
             test::MakeFolder(path);
             fs::permissions(Path(path), fs::perms::all);
         },
         false},
        {"a group-writable folder",
         [](const std::wstring& path) {
             test::MakeFolder(path);
             fs::permissions(Path(path), fs::perms::owner_all | fs::perms::group_all);
         },
         false},
        {"a link to another folder",
         [this](const std::wstring& path) {
             test::MakeFolder(m_Dir / L"elsewhere");
             fs::create_directory_symlink(Path(m_Dir / L"elsewhere"), Path(path));
         },
         false},
        {"a file", [](const std::wstring& path) { test::WriteFile(path, "x"); }, false},
        {"another user's folder, mode 0755",
         [](const std::wstring& path) {
             test::MakeFolder(path);
             // Giving the folder to uid and gid 65534 needs root, so this case is skipped
             // otherwise.
             ASSERT_EQ(std::system(("chown 65534:65534 '" + test::Utf8(path) + "'").c_str()), 0);
         },
         true},
    };
    const bool root = platform::CurrentUserId() == 0;
    for (const auto& c : cases) {
        if (c.needsRoot && !root) {
            std::printf("skipped (needs root to make another user's folder): %s\n", c.name);
            continue;
        }
        // Clears what the previous case made in both places, so each case starts with neither
        // folder present.
        fs::remove_all(Path(InRuntime()));
        fs::remove_all(Path(InCache()));
        c.plant(Runtime() + L"/" + kPrivateTempFolderName);
        // symlink_status reads a link itself rather than its target, so a link that was followed
        // or replaced would show as changed.
        const auto planted = fs::symlink_status(Path(Runtime() + L"/" + kPrivateTempFolderName));
        EXPECT_EQ(PrivateTempFolder(), InCache()) << c.name;
        EXPECT_EQ(Mode(InCache()), fs::perms::owner_all) << c.name;
        const auto after = fs::symlink_status(Path(Runtime() + L"/" + kPrivateTempFolderName));
        EXPECT_EQ(after.type(), planted.type()) << c.name;
        EXPECT_EQ(after.permissions(), planted.permissions()) << c.name;
        fs::remove_all(Path(Runtime() + L"/" + kPrivateTempFolderName));
    }
}

TEST_F(PrivateTempFolderTest, FallsBackToTheCacheThenTheTemporaryFolderThenAFreshName)
{
    // A runtime folder that others may change is no place for it.
    fs::permissions(Path(Runtime()), fs::perms::all);
    EXPECT_EQ(PrivateTempFolder(), InCache());

    // With no cache folder the shared temporary folder is used, with the user's id in the name so
    // users do not collide.
    fs::remove_all(Path(Cache()));
    EXPECT_EQ(PrivateTempFolder(), InTemp()) << "the shared folder, with the user's number";
    EXPECT_EQ(Mode(InTemp()), fs::perms::owner_all);

    // Somebody took that name in the shared folder first: a new folder with a random name.
    fs::remove_all(Path(InTemp()));
    // A world-writable folder already holding that name is passed over for a new one named with
    // the same prefix plus a further suffix, at mode 0700.
    test::MakeFolder(InTemp());
    fs::permissions(Path(InTemp()), fs::perms::all);
    const std::wstring fresh = PrivateTempFolder();
    const std::wstring prefix = InTemp().substr(0, InTemp().size() - 1) + L"-";
    EXPECT_EQ(fresh.rfind(prefix, 0), 0u) << test::Utf8(fresh);
    EXPECT_EQ(fresh.back(), L'/');
    EXPECT_EQ(Mode(fresh), fs::perms::owner_all);
    // A second call makes yet another folder, so the name cannot be predicted from the previous
    // one.
    EXPECT_NE(PrivateTempFolder(), fresh) << "never the same predictable name";
}

TEST_F(PrivateTempFolderTest, NoFolderWhenNoPlaceFitsAPathBuffer)
{
    // A 241-character value for all three places leaves no room for the folder name in a path
    // buffer, so nothing is made and the result is empty.
    const std::wstring tooLong = L"/" + std::wstring(240, L'x');
    test::ScopedEnv runtime(L"XDG_RUNTIME_DIR", tooLong);
    test::ScopedEnv cache(L"XDG_CACHE_HOME", tooLong);
    test::ScopedEnv temp(L"TMPDIR", tooLong);
    EXPECT_EQ(PrivateTempFolder(), L"");
}
#endif

} // namespace
