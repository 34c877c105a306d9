// The mailbox between an install session's workers and the thread that follows it.
#include "job/ReportMailbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(ReportMailboxTest, LookingIntoAnEmptyBoxNeverWaitsAndReportsComeInOrder)
{
    ReportMailbox box;
    int wakes = 0;
    box.SetWake([&] { ++wakes; });
    // An empty box answers at once, with or without a deadline already past (a wait here would
    // stop the window's thread for good).
    EXPECT_FALSE(box.TryPop());
    EXPECT_FALSE(box.Pop(ReportMailbox::Clock::now() - std::chrono::seconds(1)));
    EXPECT_FALSE(box.Pop(ReportMailbox::Clock::time_point::min()));
    EXPECT_FALSE(box.Pop(ReportMailbox::Clock::now() + std::chrono::milliseconds(20)));

    box.Push({1, 0.5, L"first"});
    box.Push({2, 1.0, L"second"});
    EXPECT_EQ(wakes, 1) << "only the first report into an empty box wakes the owner";
    EXPECT_EQ(box.TryPop()->text, L"first");
    EXPECT_EQ(box.TryPop()->code, 2);
    EXPECT_FALSE(box.TryPop());

    // A report from another thread ends a wait; once closed, reports are dropped.
    std::thread worker([&] { box.Push({3, 0, L"late"}); });
    const auto report = box.Pop(std::nullopt);
    worker.join();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->code, 3);
    box.Close();
    box.Push({4, 0, L"dropped"});
    EXPECT_FALSE(box.TryPop());
}

} // namespace
