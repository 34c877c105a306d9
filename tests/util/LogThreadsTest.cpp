/*
 * Logs from four threads at once and checks that each of the 800 entries arrives as a single,
 * complete line.
 */
#include "util/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <vector>

namespace {

TEST(LogThreadsTest, EntriesFromManyThreadsStayWhole)
{
    constexpr int kThreads = 4;
    constexpr int kEntries = 200;
    test::DebugCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                LogLine(L"worker %d entry %d %ls", t, i, L"\u5B89\u88C5");
        });
    for (auto& thread : threads)
        thread.join();

    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kEntries));
    // Each entry must hold one whole prefix, one body with its wide text converted, and one CRLF;
    // interleaved writes would break the match.
    const std::regex whole(
        R"(^<P\d{5,}><T\d{5,}><[^>]+>\([^)]+\)<\d{4}>: worker \d entry \d+ \S+\r\n$)");
    for (const auto& entry : entries)
        ASSERT_TRUE(std::regex_match(entry, whole)) << entry;
}

} // namespace
