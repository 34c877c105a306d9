#include "platform/SingleInstanceLock.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr const wchar_t* kName = L"D1A547DB89C0BC61_Installer_Pelinora";

TEST(SingleInstanceLockTest, LivesInTheRuntimeFolderOrTmp)
{
    {
        test::ScopedEnv runtime(L"XDG_RUNTIME_DIR", L"/run/user/1000");
        EXPECT_EQ(platform::SingleInstanceLock::FileOf(kName),
                  std::wstring(L"/run/user/1000/") + kName);
    }
    test::ScopedEnv runtime(L"XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(platform::SingleInstanceLock::FileOf(kName), std::wstring(L"/tmp/") + kName);
}

TEST(SingleInstanceLockTest, OnlyOneHolderUntilReleased)
{
    test::TempDir dir;
    test::ScopedEnv runtime(L"XDG_RUNTIME_DIR", dir.Path());
    platform::SingleInstanceLock first;
    platform::SingleInstanceLock second;
    ASSERT_TRUE(first.TryAcquire(kName));
    EXPECT_TRUE(first.TryAcquire(kName)) << "acquiring again keeps the lock";
    EXPECT_FALSE(second.TryAcquire(kName));
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_TRUE(second.TryAcquire(kName));
    {
        platform::SingleInstanceLock scoped;
        second.Release();
        ASSERT_TRUE(scoped.TryAcquire(kName));
    }
    EXPECT_TRUE(first.TryAcquire(kName)) << "released when the holder is destroyed";
}

TEST(SingleInstanceLockTest, RefusesPlantedLinksAndNamesWithFolders)
{
    test::TempDir dir;
    test::ScopedEnv runtime(L"XDG_RUNTIME_DIR", dir.Path());
    test::WriteFile(dir / L"target", "keep");
    ASSERT_EQ(symlink(test::Utf8(dir / L"target").c_str(), test::Utf8(dir / kName).c_str()), 0);
    platform::SingleInstanceLock lock;
    EXPECT_FALSE(lock.TryAcquire(kName));
    EXPECT_FALSE(lock.TryAcquire(L"../escape"));
    EXPECT_EQ(test::ReadFile(dir / L"target"), "keep");
}

} // namespace
