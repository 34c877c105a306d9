/*
 * Exercises the free-space query of Utils::HardDiskManager against a real temporary folder and
 * against a path that does not exist, checking the byte counts it fills in and, on failure, the
 * single log entry it writes.
 */
#include "util/HardDiskManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(HardDiskManagerTest, FillsTheFieldsOfAVolume)
{
    test::TempDir dir;
    Utils::HardDiskManager disk;
    ASSERT_TRUE(disk.CheckFreeSpace(dir.Path()));
    EXPECT_GT(disk.m_TotalBytes, 0u);
    EXPECT_GT(disk.m_FreeBytesForCaller, 0u);
}

TEST(HardDiskManagerTest, AFailedQueryLogsTheErrorAndLeavesTheFieldsAtZero)
{
    test::DebugCapture capture;
    Utils::HardDiskManager disk;
    EXPECT_FALSE(disk.CheckFreeSpace(L"/no/such/volume"));
    EXPECT_EQ(disk.m_FreeBytesForCaller, 0u);
    EXPECT_EQ(disk.m_TotalBytes, 0u);
    EXPECT_EQ(disk.m_TotalFreeBytes, 0u);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("(Utils::HardDiskManager::CheckFreeSpace)"), std::string::npos);
    // The system's own number for a path that is not there.
#ifdef _WIN32
    const std::string code = "3"; // ERROR_PATH_NOT_FOUND
#else
    const std::string code = "2"; // ENOENT
#endif
    // Matching from the first ">: " skips the prefix's process, thread, time and line fields,
    // which vary from run to run.
    EXPECT_EQ(entries[0].substr(entries[0].find(">: ")),
              ">: HardDiskManager::CheckFreeSpace FAIL code=" + code + "\r\n");
}

} // namespace
