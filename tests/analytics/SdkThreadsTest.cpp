/*
 * Checks that shutting down analytics while other threads keep recording does not lose what was
 * already queued. Workers starts three threads that loop on a callback until its destructor stops
 * and joins them. Its constructor returns only after the threads together have completed a set
 * number of rounds, so the shutdown under test always races against live callers. Each test then
 * looks in the staging file, or anywhere under the temporary folder, for records made before the
 * shutdown.
 */
#include "analytics/Sdk.h"

#include "app/AnalyticsIntegration.h"
#include "app/InstallerConfig.h"
#include "job/TaskTracking.h"
#include "support/TestSupport.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using usage_analytics::Sdk;

// Runs `work` on three threads until stopped; the caller does its part once they have each
// been round `rounds` times.
class Workers {
public:
    Workers(std::function<void()> work, int rounds)
    {
        for (int i = 0; i < 3; ++i)
            m_Threads.emplace_back([this, work] {
                while (!m_Stop) {
                    work();
                    ++m_Rounds;
                }
            });
        // The count is the total over all three threads. With rounds 50 the wait ends after 150
        // calls, however they are spread among the threads.
        while (m_Rounds < 3 * rounds)
            std::this_thread::yield();
    }
    ~Workers()
    {
        // The flag is set before joining, so each loop ends after its current call. The threads
        // capture this, so they must be joined before the members are destroyed.
        m_Stop = true;
        for (auto& thread : m_Threads)
            thread.join();
    }

private:
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Rounds{0};
    std::vector<std::thread> m_Threads;
};

TEST(SdkThreadsTest, EventsFromWorkersWhileTheCoreShutsDown)
{
    test::TempDir dir;
    ASSERT_TRUE(Sdk::Init(test::Utf8(dir / L"staging"), "http://127.0.0.1:9/sa", "device", false));
    {
        usage_analytics::PropertySet properties;
        properties.SetString("k", "v");
        Workers workers([&] { Sdk::Track("tick", properties); }, 50);
        Sdk::Shutdown(); // the workers go on tracking into nothing
        EXPECT_FALSE(Sdk::HasInstance());
    }
    // The file is read only after the inner scope has joined the workers, so no thread is still
    // tracking at this point.
    EXPECT_NE(test::ReadFile(dir / L"staging").find("\"tick\""), std::string::npos)
        << "what was queued before the close is saved";
}

TEST(SdkThreadsTest, TasksFromWorkersWhileAnalyticsShutsDown)
{
    test::TempDir dir;
    test::ScopedUserFolder data(test::UserFolder::Data, dir / L"data");
    test::ScopedUserFolder state(test::UserFolder::State, dir / L"state");
    InstallerConfig config;
    config.IsEnableAppAnalytics = true;
    config.CollectorBase = L"http://127.0.0.1:9";
    config.LocationServiceBase = L"http://127.0.0.1:9";
    StartAnalytics(config);
    {
        Workers workers([] { TrackTask(L"tick", 0.0f, L"", kInstallerTaskOptions); }, 20);
        ShutdownAnalytics();
    }
    // The tasks recorded before the shutdown were saved for the next run.
    bool savedTasks = false;
    // Any regular file under the temporary folder counts. The test does not fix whether the data
    // or the state folder receives the saved tasks.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::Utf8(dir.Path())))
        if (entry.is_regular_file() &&
            test::ReadFile(test::Wide(entry.path().string())).find("\"zq_task_name\":\"tick\"") !=
                std::string::npos)
            savedTasks = true;
    EXPECT_TRUE(savedTasks);
}

} // namespace
