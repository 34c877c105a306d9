/*
 * Tests the Sdk singleton. It builds track, signup and profile messages that carry an identity, a
 * library block and super properties. It checks event names and reserved properties before
 * queueing, and after a signup it uses the new id. A second Init is ignored. After Shutdown,
 * tracking queues nothing and Flush and AddEvent return false.
 */
#include "analytics/Sdk.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>

namespace {

using usage_analytics::PropertySet;
using usage_analytics::Sdk;

// The SDK against a collector that is never reached: Shutdown saves the queued messages to the
// staging file, where the tests read them.
class SdkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // device-1 is the distinct id every message carries until a signup.
        ASSERT_TRUE(Sdk::Init(Staging(), "http://127.0.0.1:9/sa?project=pc", "device-1", false));
    }
    void TearDown() override { Sdk::Shutdown(); }

    std::string Staging() const { return test::Utf8(m_Dir / L"staging"); }

    // The queued messages, oldest first (shuts the SDK down).
    std::vector<Json::Value> Messages()
    {
        Sdk::Shutdown();
        std::vector<Json::Value> messages;
        std::istringstream lines(test::ReadFile(m_Dir / L"staging"));
        for (std::string line; std::getline(lines, line);) {
            Json::Value message;
            std::istringstream(line) >> message;
            messages.push_back(message);
            // Raw lines are kept so the written key order and escaping can be checked, which the
            // parsed values do not show.
            m_Raw.push_back(line);
        }
        return messages;
    }

    test::TempDir m_Dir;
    std::vector<std::string> m_Raw;
};

TEST_F(SdkTest, ATrackMessageCarriesIdentityLibraryAndSuperProperties)
{
    PropertySet properties;
    // A caller's $lib wins over the super property of that name inside properties, while the
    // top-level lib block still says cpp. The non-ASCII name is written as raw UTF-8 rather than
    // escaped.
    properties.SetString("zq_task_name", "\u4E0B\u8F7D");
    properties.SetString("$lib", "mine");
    Sdk::Track("ZqTask", properties);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    const Json::Value& message = messages[0];
    // Exactly these six top-level keys appear, so a plain track has no project and no original_id.
    EXPECT_EQ(message.getMemberNames(), (std::vector<std::string>{"distinct_id", "event", "lib",
                                                                  "properties", "time", "type"}));
    // The line's prefix is checked up to time, the only value that changes between runs. Keys are
    // in byte order, and the super properties $lib and $lib_version are merged into properties.
    EXPECT_EQ(
        m_Raw[0].rfind(
            "{\"distinct_id\":\"device-1\",\"event\":\"ZqTask\",\"lib\":{\"$lib\":\"cpp\","
            "\"$lib_method\":\"code\",\"$lib_version\":\"0.7\"},\"properties\":{\"$lib\":\"mine\","
            "\"$lib_version\":\"0.7\",\"zq_task_name\":\"\u4E0B\u8F7D\"},\"time\":",
            0),
        0u)
        << m_Raw[0];
    EXPECT_EQ(message["type"], "track");
    // time is a 64-bit integer. $is_login_id stays absent until a signup.
    EXPECT_TRUE(message["time"].isInt64());
    EXPECT_FALSE(message["properties"].isMember("$is_login_id"));
}

TEST_F(SdkTest, TimeAndProjectPropertiesMoveToTheTopLevel)
{
    // $time and $project are lifted out of properties. The date-time becomes milliseconds since
    // the epoch, so 1700000000 s and 123 ms give 1700000000123, and the project becomes a
    // top-level field.
    PropertySet stamped;
    stamped.SetDateTime("$time", 1700000000, 123);
    stamped.SetString("$project", "installer");
    Sdk::Track("Stamped", stamped);
    PropertySet emptyProject;
    // An empty $project is dropped entirely rather than written as an empty top-level field.
    emptyProject.SetString("$project", "");
    Sdk::Track("NoProject", emptyProject);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["time"].asInt64(), 1700000000123);
    EXPECT_EQ(messages[0]["project"], "installer");
    EXPECT_FALSE(messages[0]["properties"].isMember("$time"));
    EXPECT_FALSE(messages[0]["properties"].isMember("$project"));
    EXPECT_FALSE(messages[1].isMember("project"));
    EXPECT_FALSE(messages[1]["properties"].isMember("$project"));
}

TEST_F(SdkTest, InvalidEventsAreRefusedWholeWithTheirLine)
{
    struct Case {
        std::string event;
        std::function<void(PropertySet&)> fill;
        std::string error;
    };
    // Each case breaks one rule: the name's form, the name's length, $time not a date-time,
    // $project not a string, or a key containing a space. Each prints exactly one line and refuses
    // the whole event.
    const Case cases[] = {
        {"Bad Name", [](PropertySet&) {}, "The Event Name need to be a valid variable name.\n"},
        {std::string(101, 'e'), [](PropertySet&) {},
         "The Event Name is empty or too long, max length is 100\n"},
        {"Ok", [](PropertySet& p) { p.SetString("$time", "2024-01-01"); },
         "The property '$time' should be DateTime type.\n"},
        {"Ok", [](PropertySet& p) { p.SetNumber("$project", 1); },
         "The property '$project' should be String type.\n"},
        {"Ok", [](PropertySet& p) { p.SetBool("bad key", true); },
         "The Property Key need to be a valid variable name.\n"},
    };
    for (const auto& c : cases) {
        PropertySet properties;
        c.fill(properties);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(Sdk::AddEvent("track", c.event, properties, "device-1", ""));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error);
    }
    EXPECT_TRUE(Messages().empty()) << "nothing was queued";
}

TEST_F(SdkTest, SignupChangesTheIdentityForEveryLaterMessage)
{
    // The signup message moves device-1 to original_id. Every message after it carries user-7 and
    // $is_login_id true.
    Sdk::TrackSignup("user-7");
    Sdk::Track("After", PropertySet());
    Sdk::ProfileSet("plan", std::string("pro"));
    Sdk::ProfileAppend("tags", "x");
    Sdk::ProfileIncrement("runs", 2);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0]["type"], "track_signup");
    EXPECT_EQ(messages[0]["event"], "$SignUp");
    EXPECT_EQ(messages[0]["distinct_id"], "user-7");
    EXPECT_EQ(messages[0]["original_id"], "device-1");
    EXPECT_FALSE(messages[0]["properties"].isMember("$is_login_id")) << "built before the change";
    EXPECT_EQ(messages[1]["distinct_id"], "user-7");
    EXPECT_EQ(messages[1]["properties"]["$is_login_id"], true);
    // Profile messages have no event field but keep the lib block, and they also carry
    // $is_login_id.
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_FALSE(messages[i].isMember("event"));
        EXPECT_TRUE(messages[i].isMember("lib"));
        EXPECT_FALSE(messages[i]["properties"].isMember("$lib")) << "no super properties";
        EXPECT_EQ(messages[i]["properties"]["$is_login_id"], true);
    }
    EXPECT_EQ(messages[2]["type"], "profile_set");
    // ProfileAppend wraps its single value in a one-item list.
    Json::Value tags(Json::arrayValue);
    tags.append("x");
    EXPECT_EQ(messages[3]["properties"]["tags"], tags);
    EXPECT_EQ(messages[4]["properties"]["runs"], 2);
}

TEST_F(SdkTest, SuperPropertiesAndInstallationEvents)
{
    PropertySet extra;
    extra.SetString("channel", "web");
    // The installation event gets the registered channel plus an empty $ios_install_source. After
    // clearing, only the default $lib and $lib_version remain.
    Sdk::RegisterSuperProperties(extra);
    Sdk::TrackInstallation("AppInstall", PropertySet());
    Sdk::ClearSuperProperties();
    Sdk::Track("Plain", PropertySet());
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["properties"]["channel"], "web");
    EXPECT_EQ(messages[0]["properties"]["$ios_install_source"], "");
    EXPECT_EQ(messages[1]["properties"].getMemberNames(),
              (std::vector<std::string>{"$lib", "$lib_version"}));
}

TEST_F(SdkTest, InitOnceAndNothingWithoutAnInstance)
{
    // Init while already running still returns true but keeps the first configuration, as device-1
    // shows.
    EXPECT_TRUE(Sdk::Init(Staging(), "http://127.0.0.1:9/other", "device-2", true));
    Sdk::Track("First", PropertySet());
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["distinct_id"], "device-1") << "the second Init changed nothing";

    // Messages has shut the SDK down, so this track is ignored and both calls below report false.
    Sdk::Track("AfterShutdown", PropertySet());
    EXPECT_FALSE(Sdk::Flush());
    EXPECT_FALSE(Sdk::AddEvent("track", "X", PropertySet(), "d", ""));
    ::testing::internal::CaptureStderr();
    // A new Init checks the distinct id first and refuses an empty one with the CheckId message.
    EXPECT_FALSE(Sdk::Init(Staging(), "http://127.0.0.1:9/", "", false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "The Distinct ID is empty.\n");
}

} // namespace
