/*
 * Tests ZqLocationTime, a service started with a base URL. It queries a location-and-time endpoint
 * in the background and keeps the address, the region, and the offset between server time and the
 * local clock. GetInstance throws until Start has been called, and again after Stop, which the
 * fixture calls after every test. A local test server returns scripted replies, and Requests
 * counts the calls to the endpoint so the tests can see how often the service asks again.
 */
#include "analytics/ZqLocationTime.h"

#include "analytics/TrackerError.h"
#include "platform/Clock.h"
#include "support/TestServer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using usage_analytics::ZqLocationTime;

class ZqLocationTimeTest : public ::testing::Test {
protected:
    void SetUp() override {}
    void TearDown() override { ZqLocationTime::Stop(); }

    // Only requests to the endpoint path are counted; other requests to the same server are
    // ignored.
    int Requests() const
    {
        int count = 0;
        for (const auto& request : m_Server.Requests())
            count += request.path == "/api/location_and_time";
        return count;
    }

    // Waits until the service has asked `count` times.
    void AwaitRequests(int count) const
    {
        // Polls at most 500 times 10 ms, about five seconds, and then leaves the outcome to the
        // caller's check.
        for (int i = 0; i < 500 && Requests() < count; ++i)
            std::this_thread::sleep_for(10ms);
    }

    test::TestServer m_Server;
};

TEST_F(ZqLocationTimeTest, NotStartedIsAnError)
{
    try {
        ZqLocationTime::GetInstance();
        FAIL() << "no error";
    } catch (const usage_analytics::TrackerError& error) {
        EXPECT_EQ(error.Message(), "locationTimeInfo is not initialized.");
        EXPECT_EQ(error.Line(), 166);
        EXPECT_EQ(error.Function(), "GetInstance");
    }
    std::int64_t seconds = 0;
    std::int64_t milliseconds = 0;
    // 5123 ms splits into 5 seconds and 123 ms.
    usage_analytics::SplitMilliseconds(5123, seconds, milliseconds);
    EXPECT_EQ(seconds, 5);
    EXPECT_EQ(milliseconds, 123);
}

TEST_F(ZqLocationTimeTest, AnAnswerSetsTheLocationAndTheClockOffset)
{
    // The server time is one hour ahead, in seconds, so the offset should come out near 3,600,000
    // ms. The 2-second tolerance allows for the request's delay.
    const std::int64_t hourAhead = platform::UnixTimeMilliseconds() / 1000 + 3600;
    m_Server.LocationReplies({{"{\"ip\":\"203.0.113.7\",\"country\":\"\xE4\xB8\xAD\xE5\x9B\xBD\","
                               "\"country_code\":\"CN\","
                               "\"province\":\"GD\",\"city\":\"SZ\",\"current_time\":" +
                                   std::to_string(hourAhead) + "}",
                               0.0}});
    ZqLocationTime& service = ZqLocationTime::Start(m_Server.Url(""));
    EXPECT_EQ(&ZqLocationTime::GetInstance(), &service);
    // The reply is handled in the background, so the test waits until an address is known.
    for (int i = 0; i < 500 && service.Ip().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(service.Ip(), "203.0.113.7");
    EXPECT_EQ(service.Country(), "\xE4\xB8\xAD\xE5\x9B\xBD");
    EXPECT_EQ(service.CountryCode(), "CN");
    EXPECT_EQ(service.City(), "SZ");
    EXPECT_NEAR(static_cast<double>(service.Offset()), 3600000.0, 2000.0);
    EXPECT_NEAR(static_cast<double>(service.Now() - platform::UnixTimeMilliseconds()), 3600000.0,
                2000.0);
    // After 1.5 seconds a service still without an address would have asked again, so a single
    // request shows that the good answer stopped the retries.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Requests(), 1) << "a good answer holds for 30 minutes";
    EXPECT_EQ(m_Server.Requests().front().contentType, "application/json");
}

TEST_F(ZqLocationTimeTest, BadAnswersKeepWhatWasKnown)
{
    const std::int64_t ahead = platform::UnixTimeMilliseconds() / 1000 + 100;
    m_Server.LocationReplies(
        {{"{\"ip\":\"198.51.100.1\",\"current_time\":" + std::to_string(ahead) + ".0}", 0.0}});
    ZqLocationTime& service = ZqLocationTime::Start(m_Server.Url(""));
    for (int i = 0; i < 500 && service.Ip().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    const std::int64_t offset = service.Offset();
    EXPECT_NEAR(static_cast<double>(offset), 100000.0, 2000.0) << "an integral real counts";

    // Parse applies each member on its own: a string replaces the stored value, and members of the
    // wrong type are skipped. It returns true whenever the text is a JSON object.
    EXPECT_TRUE(service.Parse("{\"country\":\"X\",\"ip\":7,\"current_time\":\"soon\"}"));
    EXPECT_EQ(service.Country(), "X");
    EXPECT_EQ(service.Ip(), "198.51.100.1") << "a member that is not a string is ignored";
    EXPECT_EQ(service.Offset(), offset) << "no integer time: the offset stays";
    EXPECT_FALSE(service.Parse("not json"));
    EXPECT_FALSE(service.Parse("[1,2]"));
    EXPECT_EQ(service.Country(), "X");
}

TEST_F(ZqLocationTimeTest, WithoutAnAddressTheServiceAsksAgainEverySecond)
{
    // A reply without an address never satisfies the service, so it keeps asking about once a
    // second.
    m_Server.LocationReplies({{"{\"country\":\"X\"}", 0.0}});
    ZqLocationTime::Start(m_Server.Url(""));
    AwaitRequests(3);
    EXPECT_GE(Requests(), 3);
}

TEST_F(ZqLocationTimeTest, StopRightAfterStartIsSafe)
{
    m_Server.LocationReplies({{"{\"ip\":\"192.0.2.1\"}", 0.2}});
    // Twenty rapid start and stop pairs make each stop land at a different point in the service's
    // start.
    for (int i = 0; i < 20; ++i) {
        ZqLocationTime::Start(m_Server.Url(""));
        ZqLocationTime::Stop();
    }
    // Now can be called straight after Start, before any answer has arrived.
    ZqLocationTime::Start(m_Server.Url("")).Now();
    ZqLocationTime::Stop();
    EXPECT_THROW(ZqLocationTime::GetInstance(), usage_analytics::TrackerError);
}

} // namespace
