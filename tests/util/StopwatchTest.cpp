/*
 * Tests Stopwatch's millisecond tick arithmetic, including a start just before the 32-bit tick
 * counter wraps.
 */
#include "util/Stopwatch.h"

#include <gtest/gtest.h>

namespace {

TEST(StopwatchTest, ElapsedSecondsAcrossATickWrap)
{
    Stopwatch watch;
    // A watch that was never started reports zero at any tick.
    EXPECT_EQ(watch.Elapsed(), 0.0f);
    EXPECT_EQ(watch.ElapsedAt(5000), 0.0f);
    watch.m_Start = 1000;
    watch.m_Running = true;
    EXPECT_FLOAT_EQ(watch.ElapsedAt(2500), 1.5f);
    watch.m_Start = 0xFFFFFC18; // 1000 ms before the wrap
    // Unsigned subtraction wraps: 500 - 0xFFFFFC18 is 1500 ms modulo 2^32, or 1.5 seconds.
    EXPECT_FLOAT_EQ(watch.ElapsedAt(500), 1.5f);
    watch.Start();
    EXPECT_GE(watch.Elapsed(), 0.0f);
    EXPECT_LT(watch.Elapsed(), 60.0f);
}

} // namespace
