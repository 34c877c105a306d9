/*
 * Exercises three ways UploadWorker sends tracked events to a local test server: a deferred
 * request picked up by the worker's timed cycle, an immediate request sent on the calling thread,
 * and the flush made by Shutdown. The fixture starts the SDK against that server before each test
 * and shuts it down afterwards. Pending counts requests not yet uploaded, and the tests call
 * AddPending to give the worker something to upload when no deferred request was made.
 */
#include "analytics/UploadWorker.h"

#include "analytics/Sdk.h"
#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using usage_analytics::PropertySet;
using usage_analytics::Sdk;
using usage_analytics::UploadWorker;

class UploadWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sdk::Init(test::Utf8(m_Dir / L"staging"), m_Server.Url("/sa?project=pc"),
                              "device", false));
    }
    void TearDown() override { Sdk::Shutdown(); }

    std::size_t Collected() const { return m_Server.Collected().size(); }

    test::TestServer m_Server;
    test::TempDir m_Dir;
};

TEST_F(UploadWorkerTest, DeferredRequestsAreUploadedByTheNextCycle)
{
    UploadWorker worker;
    worker.SetInterval(50ms);
    worker.Start();
    Sdk::Track("Deferred", PropertySet());
    worker.RequestUpload(false);
    EXPECT_EQ(worker.Pending(), 1);
    // Polls at most 200 times 10 ms, about two seconds, for the 50 ms cycle to bring the count
    // down.
    for (int i = 0; i < 200 && worker.Pending() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(worker.Pending(), 0);
    EXPECT_EQ(Collected(), 1u);
    worker.Shutdown();
}

TEST_F(UploadWorkerTest, ImmediateRequestsUploadAtOnce)
{
    UploadWorker worker; // not started: only the immediate path can upload
    Sdk::Track("Now", PropertySet());
    worker.AddPending(1);
    worker.RequestUpload(true);
    EXPECT_EQ(worker.Pending(), 0);
    EXPECT_EQ(Collected(), 1u);
}

TEST_F(UploadWorkerTest, ShutdownUploadsWhatIsPendingOrSavesIt)
{
    {
        UploadWorker worker;
        worker.Start(); // 10-second interval: only the shutdown uploads
        Sdk::Track("Last", PropertySet());
        worker.AddPending(1);
        const auto started = std::chrono::steady_clock::now();
        worker.Shutdown();
        // Finishing in under 5 seconds shows that Shutdown wakes the worker instead of waiting out
        // its interval.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the interval was cut short";
    }
    EXPECT_EQ(Collected(), 1u);
    // The worker's shutdown also ends the SDK instance, so Init has to be called again before the
    // second half.
    EXPECT_FALSE(Sdk::HasInstance());

    // With the collector failing, the shutdown saves the message for the next run.
    ASSERT_TRUE(
        Sdk::Init(test::Utf8(m_Dir / L"staging"), m_Server.Url("/sa?project=pc"), "device", false));
    // With the collector answering 500, the upload fails, and the message can only be found in the
    // staging file.
    m_Server.CollectorStatus("500");
    UploadWorker worker;
    worker.Start();
    Sdk::Track("Kept", PropertySet());
    worker.AddPending(1);
    ::testing::internal::CaptureStderr();
    // Stderr is captured around the failing shutdown to keep whatever it prints out of the test
    // log.
    worker.Shutdown();
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(test::ReadFile(m_Dir / L"staging").find("\"event\":\"Kept\""), std::string::npos);
}

} // namespace
