// Notifications sent from worker threads reach the window's listeners on the UI thread.
#include "uikit/window/WindowFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace uikit;
using test::Note;
using test::TestWindow;

namespace {

const wchar_t kMarkup[] = LR"(<Window size="100,60"><VerticalLayout>
    <Control name="bar" height="10"/><Control name="net" height="10"/>
  </VerticalLayout></Window>)";

// Runs the UI thread's messages until `done` says so (each wait is bounded by the messages the
// test itself caused).
template <class Done>
void RunUntil(Done done)
{
    platform::Message message;
    while (!done() && platform::GetMessage(message))
        platform::DispatchMessage(message);
}

class AsyncNotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::UseOffscreenWindows();
        ASSERT_NE(window.Open(), 0u);
        window.notes.clear();
    }

    UiContext context;
    TestWindow window{kMarkup};
    PaintManager& manager = window.GetPaintManager();
    Control* bar = nullptr;
    Control* net = nullptr;
};

TEST_F(AsyncNotifyTest, RepeatsOfOneSenderAndTypeMergeAndOthersArriveInOrder)
{
    bar = window.Find(L"bar");
    net = window.Find(L"net");
    const std::thread::id uiThread = std::this_thread::get_id();
    bool deliveredOnUiThread = true;
    window.onNote = [&](const Note&) {
        deliveredOnUiThread &= std::this_thread::get_id() == uiThread;
    };

    // Nothing is delivered until the UI thread runs its messages, so the worker's sends all
    // queue first.
    std::thread worker([&] {
        for (std::uintptr_t position : {10u, 20u}) {
            Notification scroll;
            scroll.type = L"scroll";
            scroll.sender = bar;
            scroll.wParam = position;
            scroll.lParam = 5;
            manager.SendNotify(scroll, true, false);
        }
        manager.SendNotify(net, L"checknet", 1, 0, true);
        manager.SendNotify(net, L"checknet", 2, 0, true);
    });
    worker.join();
    RunUntil([&] { return window.notes.size() >= 3; });

    EXPECT_EQ(window.notes, (std::vector<Note>{{L"scroll", L"bar", 20, 5},
                                               {L"checknet", L"net", 1, 0},
                                               {L"checknet", L"net", 2, 0}}));
    EXPECT_TRUE(deliveredOnUiThread);
}

TEST_F(AsyncNotifyTest, ManyWorkersLoseNothing)
{
    net = window.Find(L"net");
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i)
                manager.SendNotify(net, L"checknet", static_cast<std::uintptr_t>(t), i, true);
        });
    }
    // Delivery runs while the workers still send.
    RunUntil([&] { return window.notes.size() >= kThreads * kEach; });
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_EQ(window.notes.size(), static_cast<std::size_t>(kThreads * kEach));
    // Each worker's notifications keep their order.
    std::vector<std::intptr_t> last(kThreads, -1);
    for (const Note& note : window.notes) {
        EXPECT_EQ(note.lParam, last[note.wParam] + 1);
        last[note.wParam] = note.lParam;
    }
}

} // namespace
