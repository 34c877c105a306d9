#include "platform/FileSystem.h"

#include "support/TestSupport.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test::TempDir;

TEST(FileSystemTest, PathPartsFollowThePathFunctions)
{
    struct Case {
        std::wstring path, name, folder;
    };
    const Case cases[] = {
        {L"/opt/Tovanel/TovanelSetup", L"TovanelSetup", L"/opt/Tovanel"},
        {L"/TovanelSetup", L"TovanelSetup", L"/"},
        {L"TovanelSetup", L"TovanelSetup", L""},
        {L"/opt/Tovanel/", L"", L"/opt/Tovanel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FileNameOf(c.path), c.name) << test::Utf8(c.path);
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << test::Utf8(c.path);
    }
}

TEST(FileSystemTest, ReadsWholeFilesWithinALimitOnly)
{
    TempDir dir;
    test::WriteFile(dir / L"\u5B89\u88C5.ini", "0123456789");
    EXPECT_EQ(platform::ReadFileBytes(dir / L"\u5B89\u88C5.ini", 10), "0123456789");
    EXPECT_FALSE(platform::ReadFileBytes(dir / L"\u5B89\u88C5.ini", 9)) << "over the limit";
    EXPECT_FALSE(platform::ReadFileBytes(dir / L"missing", 10));
    EXPECT_FALSE(platform::ReadFileBytes(dir.Path(), 10)) << "a folder";
    // The files of /proc are regular, of size 0, and read whole.
    const auto status = platform::ReadFileBytes(L"/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rfind("Name:", 0), 0u);
}

// A pipe or a device might never end (or never start): it is refused at once, not read.
TEST(FileSystemTest, ReadsNoPipeOrDevice)
{
    TempDir dir;
    const std::wstring pipe = dir / L"pipe";
    ASSERT_EQ(mkfifo(test::Utf8(pipe).c_str(), 0600), 0);
    for (const std::wstring& path :
         {pipe, std::wstring(L"/dev/zero"), std::wstring(L"/dev/null")}) {
        auto read =
            std::async(std::launch::async, [&] { return platform::ReadFileBytes(path, 1 << 20); });
        if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // A reader waiting for the pipe's writer is let go by one that comes and goes.
            const int writer = open(test::Utf8(pipe).c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
            ADD_FAILURE() << test::Utf8(path) << " was waited on";
        }
        EXPECT_FALSE(read.get()) << test::Utf8(path);
    }
}

TEST(FileSystemTest, AtomicWriteReplacesContentKeepsModeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::wstring file = dir / L"set.ini";
    test::WriteFile(file, "old content that is longer");
    chmod(test::Utf8(file).c_str(), 0640);

    ASSERT_TRUE(platform::WriteFileAtomically(file, "new"));
    EXPECT_EQ(test::ReadFile(file), "new");
    struct stat info {};
    ASSERT_EQ(stat(test::Utf8(file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::Utf8(dir.Path()))) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(FileSystemTest, AtomicWriteFailsWithoutTouchingAnythingWhenTheFolderIsUnusable)
{
    TempDir dir;
    test::WriteFile(dir / L"plain-file", "x");
    EXPECT_FALSE(platform::WriteFileAtomically(dir / L"plain-file/set.ini", "data"));
    EXPECT_EQ(test::ReadFile(dir / L"plain-file"), "x");
    test::MakeFolder(dir / L"folder");
    EXPECT_FALSE(platform::WriteFileAtomically(dir / L"folder", "data")) << "not a regular file";
}

TEST(FileSystemTest, NearestExistingAncestorFindsTheVolumeOfAPathNotYetMade)
{
    TempDir dir;
    EXPECT_EQ(platform::NearestExistingAncestor(dir / L"a/b/c/"), dir.Path());
    EXPECT_EQ(platform::NearestExistingAncestor(dir.Path()), dir.Path());
    EXPECT_EQ(platform::NearestExistingAncestor(L"/no-such-root/x"), L"/");
}

TEST(FileSystemTest, SpecialFoldersFollowTheEnvironment)
{
    test::ScopedEnv data(L"XDG_DATA_HOME", L"/data/home");
    test::ScopedEnv state(L"XDG_STATE_HOME", L"relative/ignored");
    test::ScopedEnv config(L"XDG_CONFIG_HOME", std::nullopt);
    test::ScopedEnv home(L"HOME", L"/home/u");
    test::ScopedEnv temp(L"TMPDIR", L"/var/tmp//");
    EXPECT_EQ(platform::UserDataFolder(), L"/data/home");
    EXPECT_EQ(platform::CommonDocumentsFolder(), L"/data/home");
    EXPECT_EQ(platform::LocalAppDataFolder(), L"/home/u/.local/state");
    EXPECT_EQ(platform::UserConfigFolder(), L"/home/u/.config");
    EXPECT_EQ(platform::TempFolder(), L"/var/tmp/");
    test::ScopedEnv programs(L"TOVANEL_PROGRAMS_FOLDER", std::nullopt);
    EXPECT_EQ(platform::ProgramFilesFolder(), L"/opt");
    test::ScopedEnv noTemp(L"TMPDIR", std::nullopt);
    EXPECT_EQ(platform::TempFolder(), L"/tmp/");
}

TEST(FileSystemTest, ExecutablePathIsThisProgram)
{
    const std::wstring path = platform::ExecutablePath();
    EXPECT_EQ(platform::FileNameOf(path).rfind(L"unit_tests", 0), 0u) << test::Utf8(path);
    EXPECT_TRUE(platform::PathExists(path));
}

} // namespace
