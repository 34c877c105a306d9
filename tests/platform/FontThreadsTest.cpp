#include "platform/Font.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The installer prepares the fonts on a thread of its own while its window is made: that thread
// ends long before the process does, while the others go on allocating (a thread that leaves
// freed memory behind for its own end to read is caught by what they write into it).
TEST(FontThreadsTest, FontsPreparedOnOtherThreadsServeThisOneAndThoseThreadsEndCleanly)
{
    std::atomic<bool> stop{false};
    std::thread churning([&stop] {
        while (!stop.load()) {
            std::vector<std::unique_ptr<char[]>> blocks;
            for (int i = 0; i < 1000; ++i) {
                blocks.emplace_back(new char[64 + i % 256]);
                std::memset(blocks.back().get(), 0xFF, 64);
            }
        }
    });
    for (int round = 0; round < 6; ++round) {
        std::thread preparing(&platform::PrepareFonts);
        const std::unique_ptr<platform::Font> font =
            platform::Font::Create(L"", 14, 400, false, false);
        ASSERT_NE(font, nullptr);
        const platform::TextSize mixed = platform::MeasureTextLine(*font, L"Aa \u4E2D\u6587");
        preparing.join();
        EXPECT_GT(mixed.width, platform::MeasureTextLine(*font, L"Aa").width) << round;
        EXPECT_GT(mixed.height, 0) << round;
    }
    for (int round = 0; round < 20; ++round)
        std::thread(&platform::PrepareFonts).join();
    stop.store(true);
    churning.join();
}

} // namespace
