#include "uikit/core/TimerTable.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

TEST(TimerTableTest, NativeIdsCountFrom17AndWrapBelow255)
{
    TimerTable table;
    std::vector<std::uintptr_t> ids;
    auto* control = reinterpret_cast<Control*>(0x1000);
    for (std::uintptr_t id = 0; id < 256; ++id) {
        std::uintptr_t native = 0;
        ASSERT_EQ(table.Set(control, id, native), TimerTable::Outcome::Started);
        ids.push_back(native);
    }
    EXPECT_EQ(ids[0], 17u);
    EXPECT_EQ(ids[237], 254u);
    EXPECT_EQ(ids[238], 0u);
    EXPECT_EQ(ids[254], 16u);
    EXPECT_EQ(ids[255], 17u); // the 256th record
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](std::uintptr_t id) { return id < 255; }));
}

TEST(TimerTableTest, ARecordIsKeptWhenKilledAndArmedAgain)
{
    TimerTable table;
    auto* a = reinterpret_cast<Control*>(0x1000);
    auto* b = reinterpret_cast<Control*>(0x2000);
    std::uintptr_t first = 0;
    std::uintptr_t again = 0;
    EXPECT_EQ(table.Set(a, 5, first), TimerTable::Outcome::Started);
    EXPECT_EQ(table.Set(a, 5, again), TimerTable::Outcome::AlreadyRunning);
    EXPECT_EQ(table.Count(), 1u);
    std::uintptr_t killed = 0;
    EXPECT_TRUE(table.Kill(a, 5, killed));
    EXPECT_EQ(killed, first);
    EXPECT_EQ(table.FindLive(first), nullptr);
    EXPECT_FALSE(table.Kill(a, 5, killed));
    EXPECT_EQ(table.Set(a, 5, again), TimerTable::Outcome::Rearmed);
    EXPECT_EQ(again, first);
    std::uintptr_t other = 0;
    table.Set(b, 5, other);
    ASSERT_NE(table.FindLive(other), nullptr);
    EXPECT_EQ(table.FindLive(other)->control, b);
    EXPECT_EQ(table.RemoveAll(a), std::vector<std::uintptr_t>{first});
    EXPECT_EQ(table.Count(), 1u);
}

} // namespace
