/*
 * Tests UsageTrackerImpl, which checks each event, adds context and common properties, and keeps
 * its identity and unsent messages in a per-application folder under the state folder. Before each
 * test the fixture starts the location-time service, and it stops the service afterwards. It also
 * redirects the state folder into a temporary folder whose name lies outside any ANSI code page.
 * The trackers it builds post to a collector that is never reached, so their messages are found
 * only in the staging file once the tracker is destroyed. Refusal turns a thrown TrackerError into
 * text, so a test can compare which check refused an input.
 */
#include "analytics/UsageTrackerImpl.h"
#include "analytics/TrackerGuard.h"

#include "analytics/TrackerError.h"
#include "analytics/ZqContextProperties.h"
#include "analytics/ZqLocationTime.h"
#include "platform/ProfileIni.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>

namespace {

using namespace usage_analytics;

// Trackers whose collector is never reached: their messages end in the staging file beside the
// identity file when the tracker is destroyed.
class UsageTrackerImplTest : public ::testing::Test {
protected:
    void SetUp() override { ZqLocationTime::Start("http://127.0.0.1:9"); }
    void TearDown() override { ZqLocationTime::Stop(); }

    // Each call builds a fresh tracker. The store name defaults to the value the identity file is
    // expected to record, and an empty name makes init throw.
    std::unique_ptr<UsageTrackerImpl> MakeTracker(const std::string& store = "TovanelSetup")
    {
        auto tracker = std::make_unique<UsageTrackerImpl>("Pelinora.downloader", "1.7.20", store,
                                                          "Pelinora", "");
        tracker->SetCollectorBase("http://127.0.0.1:9");
        return tracker;
    }

    // The path must match where the tracker places its own folder under the state folder. Both the
    // identity file and the staging file live inside it.
    std::wstring DataFolder() const
    {
        return m_Dir / (kStateName + L"/ZQLocal/Pelinora.downloader");
    }
    std::wstring InDataFolder(const wchar_t* name) const
    {
        return m_Dir / (kStateName + L"/ZQLocal/Pelinora.downloader/" + name);
    }

    // The messages the tracker left, after destroying it.
    std::vector<Json::Value> Messages(std::unique_ptr<UsageTrackerImpl> tracker)
    {
        ::testing::internal::CaptureStderr();
        // Destroying the tracker is what leaves the unsent messages in the staging file, so the
        // file is read only after the reset. Stderr is captured around the reset to keep anything
        // it prints out of the test log.
        tracker.reset();
        ::testing::internal::GetCapturedStderr();
        return test::ReadJsonLines(InDataFolder(L"Pelinora.downloader_ZQSRecords.txt"));
    }

    template <typename Call>
    static std::string Refusal(Call call)
    {
        // Returns the message, an "@", and the source position the error carries. Returns an empty
        // string when the call does not throw, and lets exceptions of other types pass through.
        try {
            call();
        } catch (const TrackerError& error) {
            return error.Message() + "@" + std::to_string(error.Line());
        }
        return "";
    }

    // A name of characters that no ANSI code page holds together: the tracker's files are still
    // found (a narrow path on Windows would not be).
    const std::wstring kStateName = L"\u72B6\u6001 \u00E9 \U0001F600";
    test::TempDir m_Dir;
    test::ScopedUserFolder m_State{test::UserFolder::State, m_Dir / kStateName};
    ZqContextProperties m_NoContext;
};

TEST_F(UsageTrackerImplTest, InitChecksItsTextsAndCreatesTheIdentityFile)
{
    // The store check runs before any folder is created, so a refused init leaves nothing on disk.
    EXPECT_EQ(Refusal([&] { MakeTracker("")->init(); }), "appStore is empty@249");
    EXPECT_FALSE(test::Exists(DataFolder()));

    auto tracker = MakeTracker();
    tracker->init();
    const std::wstring identity = InDataFolder(L"Pelinora.downloader_ZQSConfigure.ini");
    EXPECT_EQ(tracker->IdentityFile(), test::Utf8(identity));
    EXPECT_EQ(tracker->ServerUrl(), "http://127.0.0.1:9/sa?project=pc");
    EXPECT_EQ(test::Utf8(platform::GetProfileString(identity, L"Base", L"URL", L"", 260)),
              tracker->ServerUrl());
    EXPECT_EQ(
        test::Utf8(platform::GetProfileString(identity, L"UninstallInfo", L"AppStore", L"", 260)),
        "TovanelSetup");
    // No identity file existed, so init had to generate the distinct id itself.
    EXPECT_EQ(tracker->Identity().distinctId.size(), 36u);
}

TEST_F(UsageTrackerImplTest, ANewCollectorStartsANewIdentity)
{
    const std::wstring identity = InDataFolder(L"Pelinora.downloader_ZQSConfigure.ini");
    test::MakeFolder(DataFolder());
    // The stored identity names a different collector URL than the tracker's. This makes init drop
    // the old distinct id, the user id and the login state.
    test::WriteFile(
        identity,
        "[Base]\nDistinctId=OLD\nUserId=u1\nURL=http://other/sa?project=pc\nisLogined=OK\n");
    auto tracker = MakeTracker();
    tracker->init();
    EXPECT_NE(tracker->Identity().distinctId, "OLD");
    EXPECT_FALSE(tracker->Identity().loggedIn);
    EXPECT_EQ(tracker->Identity().userId, "");

    // The second tracker is created before the first is released, but its init runs afterwards. It
    // therefore reads the identity file the first tracker wrote for the same collector.
    auto same = MakeTracker();
    tracker.reset();
    same->init();
    EXPECT_EQ(same->Identity().distinctId.size(), 36u) << "the same collector keeps the identity";
}

TEST_F(UsageTrackerImplTest, EventsAreCheckedAndCarryTheirProperties)
{
    auto tracker = MakeTracker();
    tracker->init();
    ZqContextProperties context;
    // Slot 7 is the one task events draw from, as the zqc_ab value in the next test's task message
    // shows.
    context.setProperty("zqc_ab", std::string("IN"), {7});

    ZqEventTask task;
    task.name = "下载器启动";
    task.elapsed = 1.5f;
    // An Unknown result is accepted, and it is later left out of the message's properties.
    task.result = ZqTaskResult::Unknown;
    tracker->trackTask(task, context);
    ZqEventShare share;
    share.result = ZqTaskResult::Unknown;
    tracker->trackShare(share, m_NoContext);
    ZqEventUpdate check;
    tracker->trackUpdate(check, m_NoContext);
    ZqEventPayment payment;
    payment.orderId = "o1";
    payment.paidAmount = 0;
    payment.result = ZqTaskResult::Success;
    payment.currency = ZqCurrency::CNY;
    payment.paidPlatform = ZqPaidPlatform::Alipay;
    tracker->trackPayment(payment, m_NoContext);

    // Each refusal names the first check the input fails: a task without a name, a result outside
    // the enum, an order whose original amount was left below zero, a negative paid amount, a
    // finished download with no elapsed time, and a null notification.
    EXPECT_EQ(Refusal([&] { tracker->trackTask(ZqEventTask(), m_NoContext); }),
              "zqEventTask.name is empty@1002");
    ZqEventShare bad;
    // The cast produces a result outside the enum's values, which the check must reject instead of
    // sending.
    bad.result = static_cast<ZqTaskResult>(7);
    EXPECT_EQ(Refusal([&] { tracker->trackShare(bad, m_NoContext); }),
              "Unknown task result [7]!@593");
    ZqEventOrder order;
    order.suitId = "s";
    order.currency = ZqCurrency::USD;
    order.paidAmount = 1;
    EXPECT_EQ(Refusal([&] { tracker->trackOrder(order, m_NoContext); }),
              "zqEventOrder.originalAmount is less than zero@1242");
    payment.paidAmount = -1.5f;
    EXPECT_EQ(Refusal([&] { tracker->trackPayment(payment, m_NoContext); }),
              "paidAmount = -1.500000 is invalid@1379");
    ZqEventUpdate end;
    end.operation = ZqUpdateOp::DownloadEnd;
    end.result = ZqUpdateResult::Success;
    EXPECT_EQ(Refusal([&] { tracker->trackUpdate(end, m_NoContext); }),
              "invalid elapsed info@1611");
    EXPECT_EQ(Refusal([&] { tracker->trackAppOpenNotification(nullptr, m_NoContext); }),
              "&appOpenNotification is nullptr@1669");

    // The guard takes ownership of the tracker. A null debugLog after the refused call shows the
    // refusal left no log behind.
    TrackerGuard guard(std::move(tracker));
    guard.trackTask(ZqEventTask(), m_NoContext); // refused, and the refusal goes no further
    EXPECT_EQ(guard.debugLog(), nullptr);
}

TEST_F(UsageTrackerImplTest, TheMessagesSentAndTheLoginIdentity)
{
    auto tracker = MakeTracker();
    tracker->init();
    ZqContextProperties context;
    context.setProperty("zqc_ab", std::string("IN"), {7});
    ZqEventTask task;
    task.name = "安装成功";
    task.result = ZqTaskResult::Unknown;
    tracker->trackTask(task, context);
    ZqLoginUserInfo user;
    user.userId = "user-1";
    // The same user logs in twice, and only the first login adds a $SignUp message after its login
    // event.
    tracker->trackLogin(user, true, "", m_NoContext);
    tracker->trackLogin(user, true, "", m_NoContext);
    const auto messages = Messages(std::move(tracker));

    std::vector<std::string> events;
    // Messages without an event member are skipped, so the list holds only the events, in the
    // order they were written.
    for (const auto& message : messages)
        if (message.isMember("event"))
            events.push_back(message["event"].asString());
    EXPECT_EQ(events,
              (std::vector<std::string>{"ZqEventTask", "ZqEventLogin", "$SignUp", "ZqEventLogin"}))
        << "one signup for two logins of the same user";
    const Json::Value& taskProperties = messages[0]["properties"];
    EXPECT_EQ(taskProperties["zqc_ab"], "IN");
    EXPECT_FALSE(taskProperties.isMember("zq_task_result")) << "Unknown is left out";
    EXPECT_EQ(taskProperties["zq_app_id"], "Pelinora.downloader");
    EXPECT_EQ(taskProperties["zq_sdk"], "WindowsCPP");
    bool sawLoginWithUserId = false;
    // Any login message whose distinct_id is the user id counts.
    for (const auto& message : messages)
        if (message["event"] == "ZqEventLogin" && message["distinct_id"] == "user-1")
            sawLoginWithUserId = true;
    EXPECT_TRUE(sawLoginWithUserId) << "after the first login the identity is the user id";
}

} // namespace
