/*
 * Tests the native user tracker. It maps each known user property name to one profile operation
 * (increment, set once, or set) and queues it through the SDK. It refuses unknown names and
 * mismatched value kinds by throwing a TrackerError that carries a message and a line. Date-time
 * values need ZqLocationTime started against the local test server, which also supplies the IP and
 * city that ProfileUserInfo writes.
 */
#include "analytics/NativeUserTracker.h"

#include "analytics/Sdk.h"
#include "analytics/TrackerError.h"
#include "analytics/ZqLocationTime.h"
#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <json/json.h>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace usage_analytics;

// Profile messages land in the SDK's queue; Shutdown saves them where the tests read them.
class NativeUserTrackerTest : public ::testing::Test {
protected:
    // The collector is loopback port 9, where nothing answers, so queued profile messages stay in
    // the queue.
    void SetUp() override
    {
        ASSERT_TRUE(
            Sdk::Init(test::Utf8(m_Dir / L"staging"), "http://127.0.0.1:9/sa", "device", false));
    }
    // Stops both the SDK and the location-time singleton so the next test starts without either,
    // even when Messages already shut the SDK down.
    void TearDown() override
    {
        Sdk::Shutdown();
        ZqLocationTime::Stop();
    }

    // Shuts the SDK down before reading the staging file, so call it only after all tracking in a
    // test is done.
    std::vector<Json::Value> Messages()
    {
        Sdk::Shutdown();
        return test::ReadJsonLines(m_Dir / L"staging");
    }

    // Runs the call and returns the TrackerError's message, storing its reported line. An empty
    // result means nothing was thrown, and in that case line is left untouched.
    template <typename Call>
    static std::string Refusal(Call call, int& line)
    {
        try {
            call();
        } catch (const TrackerError& error) {
            line = error.Line();
            return error.Message();
        }
        return "";
    }

    test::TestServer m_Server;
    test::TempDir m_Dir;
};

TEST_F(NativeUserTrackerTest, EachNameHasItsOperation)
{
    // The name alone picks the operation: zq_visit_count and zq_consumption increment,
    // $first_visit_time is set once, and zq_os is set. The lookup is case-sensitive, so ZQ_OS has
    // no operation.
    NativeUserTracker::ProfileUserPropertyNumber("zq_visit_count", 1);
    NativeUserTracker::ProfileUserPropertyNumber("zq_consumption", 12.5);
    NativeUserTracker::ProfileUserPropertyString("$first_visit_time", "2024-01-01 00:00:00.000");
    NativeUserTracker::ProfileUserPropertyString("zq_os", "Linux");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0]["type"], "profile_increment");
    EXPECT_EQ(messages[0]["properties"]["zq_visit_count"], 1);
    EXPECT_EQ(messages[1]["type"], "profile_increment");
    EXPECT_EQ(messages[1]["properties"]["zq_consumption"].asDouble(), 12.5);
    EXPECT_EQ(messages[2]["type"], "profile_set_once");
    EXPECT_EQ(messages[3]["type"], "profile_set");
    EXPECT_EQ(NativeUserTracker::GetUserPropertyOperation("ZQ_OS"), UserPropertyOperation::None);
}

TEST_F(NativeUserTrackerTest, RefusalsNameTheProperty)
{
    // Location time runs here so the date-time cases are judged by their names.
    ZqLocationTime::Start(m_Server.Url(""));
    struct Case {
        std::function<void()> call;
        std::string message;
        int line;
    };
    // Each refusal reports its own line: a string for an incremented name, an unknown name for
    // each value kind, and a date-time for an incremented name. These numbers must follow the
    // tracker's source whenever its lines move.
    const Case cases[] = {
        {[] { NativeUserTracker::ProfileUserPropertyString("zq_visit_count", "x"); },
         "user property [zq_visit_count] is string type value, it cannot be accumulated!", 141},
        {[] { NativeUserTracker::ProfileUserPropertyString("ZQ_OS", "x"); },
         "Not supported user property [ZQ_OS]!", 144},
        {[] { NativeUserTracker::ProfileUserPropertyNumber("unknown", 1); },
         "Not supported user property [unknown]!", 167},
        {[] { NativeUserTracker::ProfileUserPropertyNumber("unknown", 1.5); },
         "Not supported user property [unknown]!", 194},
        {[] { NativeUserTracker::ProfileUserPropertyDateTime("zq_paid_count"); },
         "user property [zq_paid_count] is date-time value, it cannot be accumulated!", 253},
        {[] { NativeUserTracker::ProfileUserPropertyDateTime("unknown"); },
         "Not supported user property [unknown]!", 259},
    };
    for (const auto& c : cases) {
        int line = 0;
        EXPECT_EQ(Refusal(c.call, line), c.message);
        EXPECT_EQ(line, c.line) << c.message;
    }
    EXPECT_TRUE(Messages().empty()) << "nothing sent for a refused property";
}

TEST_F(NativeUserTrackerTest, DateTimesCarryTheCorrectedTimeWithMilliseconds)
{
    int line = 0;
    // Before location time starts, any date-time property is refused with this message.
    EXPECT_EQ(Refusal([] { NativeUserTracker::ProfileUserPropertyDateTime("zq_first_visit_date"); },
                      line),
              "locationTimeInfo is not initialized.");
    ZqLocationTime::Start(m_Server.Url(""));
    NativeUserTracker::ProfileUserPropertyDateTime("zq_first_visit_date");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["type"], "profile_set_once");
    const std::string text = messages[0]["properties"]["zq_first_visit_date"].asString();
    // The value is a local timestamp with exactly three millisecond digits.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})")))
        << text;
}

TEST_F(NativeUserTrackerTest, UserInfoWritesWhatItHasAndCountsIt)
{
    // The test server's location reply carries the IP and city that ProfileUserInfo picks up.
    m_Server.LocationReplies({{"{\"ip\":\"203.0.113.9\",\"city\":\"SZ\"}", 0.0}});
    ZqLocationTime& location = ZqLocationTime::Start(m_Server.Url(""));
    // Waits up to about five seconds (500 times 10 ms) for the location reply to fill in the IP.
    for (int i = 0; i < 500 && location.Ip().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    ZqLoginUserInfo info;
    info.userId = "u1";
    info.created = -5;
    // With no email and a negative creation time, six properties are written: four user fields
    // plus IP and city. The creation time is skipped.
    EXPECT_EQ(NativeUserTracker::ProfileUserInfo(info), 4 + 2);
    info.email = "a@b.c";
    info.created = 1700000000;
    info.vipEndDate = 1800000000;
    // An email, a valid creation time and a VIP end date add three more, nine in this call and 15
    // messages overall.
    EXPECT_EQ(NativeUserTracker::ProfileUserInfo(info), 4 + 3 + 2);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 15u);
    std::vector<std::string> names;
    for (const auto& message : messages)
        names.push_back(message["properties"].getMemberNames().front());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"zq_user_id", "zq_user_name", "zq_user_type",
                                        "zq_user_vip_level", "zq_ip", "zq_city"}));
    // In the second call, starting at index 6, the email is the fourth property written and the
    // creation time the fifth.
    EXPECT_EQ(names[9], "zq_user_email");
    EXPECT_EQ(names[10], "zq_user_created");
    // 1700000000 seconds falls in 2023 in any time zone, so this prefix does not depend on where
    // the test runs.
    EXPECT_EQ(messages[10]["properties"]["zq_user_created"].asString().substr(0, 4), "2023")
        << "the moment itself, not the time of the call";
}

} // namespace
