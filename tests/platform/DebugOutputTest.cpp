/*
 * Checks that debug entries reach the sink seen by test::DebugCapture and are also appended to a
 * file named with SetDebugOutputFile. The file is made readable by its owner alone, a switch or an
 * empty path stops writes to the earlier file, and a path that is a link is refused. Entries
 * written by several threads at once must stay whole lines. Each test holds a FileOutputEnds, so
 * the process-wide file setting is cleared even when an assertion leaves the test early.
 */
#include "platform/DebugOutput.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "platform/WindowsFiles.h"

#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Ends the file output when a test ends, however it ends.
struct FileOutputEnds {
    // An empty path ends file output.
    ~FileOutputEnds() { platform::SetDebugOutputFile(L""); }
};

TEST(DebugOutputTest, EntriesAlsoGoToAFileOfTheUsersAloneUntilThatEnds)
{
    test::TempDir dir;
    const test::DebugCapture capture;
    const FileOutputEnds ends;
    const std::wstring log = dir / L"run.log";
    // Text already in the file shows that entries are appended rather than written over it.
    test::WriteFile(log, "earlier\n");
    ASSERT_TRUE(platform::SetDebugOutputFile(log));
    platform::EmitDebugOutput("first\n");
    platform::EmitDebugOutput("second\n");
    EXPECT_EQ(test::ReadFile(log), "earlier\nfirst\nsecond\n") << "appended";
    EXPECT_EQ(capture.Joined(), "first\nsecond\n") << "the sink has them too";

    const std::wstring next = dir / L"next.log";
    ASSERT_TRUE(platform::SetDebugOutputFile(next));
    platform::EmitDebugOutput("third\n");
    EXPECT_EQ(test::ReadFile(next), "third\n");
    // Once the output moves to the new file, the old one gets nothing more.
    EXPECT_EQ(test::ReadFile(log), "earlier\nfirst\nsecond\n");
#ifdef _WIN32
    // The file's access list must allow exactly the two accounts in this set.
    EXPECT_EQ(test::AllowedAccounts(test::AccessOf(next, DACL_SECURITY_INFORMATION)),
              (std::set<std::wstring>{L"$USER", L"SY"}));
#else
    struct stat info {};
    ASSERT_EQ(stat(test::Utf8(next).c_str(), &info), 0);
    // 0600 is read and write for the owner only, with no bits for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif

    ASSERT_TRUE(platform::SetDebugOutputFile(L""));
    platform::EmitDebugOutput("fourth\n");
    EXPECT_EQ(test::ReadFile(next), "third\n");
    // A file in a folder that does not exist cannot be opened, so the call gives false.
    EXPECT_FALSE(platform::SetDebugOutputFile(dir / L"missing/x.log"));
}

// Each entry is one write: entries of threads writing at once never mix within a line.
TEST(DebugOutputTest, EntriesOfManyThreadsStayWhole)
{
    test::TempDir dir;
    const test::DebugCapture capture;
    const FileOutputEnds ends;
    ASSERT_TRUE(platform::SetDebugOutputFile(dir / L"run.log"));
    constexpr int kThreads = 4;
    constexpr int kEntries = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                platform::EmitDebugOutput(std::string(1 + (i * 37 + t) % 500, 'a' + t) + "\n");
        });
    for (auto& thread : threads)
        thread.join();
    std::istringstream lines(test::ReadFile(dir / L"run.log"));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        ASSERT_EQ(line.find_first_not_of(line.front()), std::string::npos) << line;
    // The count matches the number of entries written, so none was lost or split across lines.
    EXPECT_EQ(count, kThreads * kEntries);
}

TEST(DebugOutputTest, ALinkWhereTheFileShouldBeIsRefused)
{
    test::TempDir dir;
    const test::DebugCapture capture;
    const FileOutputEnds ends;
    test::WriteFile(dir / L"target", "somebody's\n");
    const std::wstring link = dir / L"run.log";
#ifdef _WIN32
    const test::Link made(link, dir / L"target");
    // Where no such link can be made, the test is skipped rather than failed.
    if (!made.IsMade())
        GTEST_SKIP() << "no link to a file that the system shows as one can be made here";
#else
    ASSERT_EQ(symlink(test::Utf8(dir / L"target").c_str(), test::Utf8(link).c_str()), 0);
#endif
    EXPECT_FALSE(platform::SetDebugOutputFile(link));
    platform::EmitDebugOutput("entry\n");
    // The entry emitted after the refusal must not have gone through the link into the target.
    EXPECT_EQ(test::ReadFile(dir / L"target"), "somebody's\n");
}

} // namespace
