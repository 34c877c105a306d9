/*
 * Checks that a debug log file opened under a Unicode path stores each write as one tab-separated
 * line of time, level and message, and reads records back by start index and count. It also checks
 * that Clear empties the file down to a single line end.
 */
#include "analytics/DebugLogFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace usage_analytics;

// A text file of the system's own line ends.
#ifdef _WIN32
const std::string kLineEnd = "\r\n";
#else
const std::string kLineEnd = "\n";
#endif

TEST(DebugLogFileTest, EachWriteIsOneLineAndReadsBackAsARecord)
{
    test::TempDir dir;
    // Named with characters that no ANSI code page holds together.
    const std::wstring file = dir / L"\u65E5\u5FD7 \u00E9 \U0001F600 Pelinora_ZQSLog.txt";
    const std::string path = test::Utf8(file);
    DebugLogFile log;
    log.Open(path);
    EXPECT_TRUE(test::Exists(file)) << "created empty";
    // The message's tab, CR LF pair and lone LF each become one space, so "x\ty\r\nz\nw" reads
    // back as "x y z w" and a record never spans two lines.
    log.Write("2024-03-07 09:05:03.003", "Task", "{\"a\":\"x\ty\r\nz\nw\"}");
    log.Write("2024-03-07 09:05:04.004", "Debug", "trackUserLoginProperty B");
    EXPECT_EQ(test::ReadFile(file),
              "2024-03-07 09:05:03.003\tTask\t{\"a\":\"x y z w\"}" + kLineEnd +
                  "2024-03-07 09:05:04.004\tDebug\ttrackUserLoginProperty B" + kLineEnd);
    std::vector<DebugLogRecord> records;
    log.ReadLines(records, 0, 10);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].level, "Debug");
    EXPECT_EQ(records[0].message, "{\"a\":\"x y z w\"}");
    // Start index 1 with count 1 returns only the second record, and the vector is refilled rather
    // than appended to.
    log.ReadLines(records, 1, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time, "2024-03-07 09:05:04.004");
    log.Clear();
    // Clear leaves one line end rather than an empty file, and that blank line reads back as no
    // record.
    EXPECT_EQ(test::ReadFile(file), kLineEnd);
    log.ReadLines(records, 0, 10);
    EXPECT_TRUE(records.empty());
}

} // namespace
