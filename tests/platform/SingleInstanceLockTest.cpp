#include "platform/SingleInstanceLock.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Result = platform::SingleInstanceLock::Result;

constexpr const wchar_t* kName = L"D1A547DB89C0BC61_Installer_Pelinora";

TEST(SingleInstanceLockTest, ThePlaceIsTheUsersAndDoesNotFollowTheRuntimeVariable)
{
    test::ScopedEnv noOverride(platform::SingleInstanceLock::kFolderOverride, std::nullopt);
    std::vector<std::wstring> seen[2];
    {
        test::ScopedEnv runtime(L"XDG_RUNTIME_DIR", L"/run/user/1000");
        seen[0] = platform::SingleInstanceLock::CandidateFiles(kName);
    }
    {
        test::ScopedEnv runtime(L"XDG_RUNTIME_DIR", std::nullopt);
        test::ScopedEnv home(L"HOME", L"/nonexistent");
        seen[1] = platform::SingleInstanceLock::CandidateFiles(kName);
    }
    EXPECT_EQ(seen[0], seen[1]);
    const std::wstring user = std::to_wstring(getuid());
    const std::wstring shared = std::wstring(L"/tmp/") + kName + L"-" + user;
    EXPECT_NE(std::find(seen[0].begin(), seen[0].end(), shared), seen[0].end())
        << "the shared place carries the user's number";
    for (const auto& file : seen[0])
        EXPECT_NE(file.find(user), std::wstring::npos) << test::Utf8(file);

    test::ScopedEnv folder(platform::SingleInstanceLock::kFolderOverride, L"/somewhere");
    EXPECT_EQ(platform::SingleInstanceLock::CandidateFiles(kName),
              std::vector<std::wstring>{std::wstring(L"/somewhere/") + kName});
}

TEST(SingleInstanceLockTest, OnlyOneHolderUntilReleased)
{
    test::TempDir dir;
    test::ScopedEnv folder(platform::SingleInstanceLock::kFolderOverride, dir.Path());
    platform::SingleInstanceLock first;
    platform::SingleInstanceLock second;
    ASSERT_EQ(first.TryAcquire(kName), Result::Acquired);
    EXPECT_EQ(first.TryAcquire(kName), Result::Acquired) << "acquiring again keeps the lock";
    EXPECT_EQ(second.TryAcquire(kName), Result::HeldByAnother);
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_EQ(second.TryAcquire(kName), Result::Acquired);
    {
        platform::SingleInstanceLock scoped;
        second.Release();
        ASSERT_EQ(scoped.TryAcquire(kName), Result::Acquired);
    }
    EXPECT_EQ(first.TryAcquire(kName), Result::Acquired) << "released when the holder is destroyed";
}

TEST(SingleInstanceLockTest, PlantedFilesAndBadNamesAreNoPlaceAndAreLeftAlone)
{
    test::TempDir dir;
    test::ScopedEnv folder(platform::SingleInstanceLock::kFolderOverride, dir.Path());
    test::WriteFile(dir / L"target", "keep");
    ASSERT_EQ(symlink(test::Utf8(dir / L"target").c_str(), test::Utf8(dir / kName).c_str()), 0);
    platform::SingleInstanceLock lock;
    EXPECT_EQ(lock.TryAcquire(kName), Result::Unavailable);
    EXPECT_EQ(lock.TryAcquire(L"../escape"), Result::Unavailable);
    EXPECT_EQ(test::ReadFile(dir / L"target"), "keep");

    if (geteuid() != 0) {
        std::puts("skipped (needs root to plant another user's lock file)");
        return;
    }
    unlink(test::Utf8(dir / kName).c_str());
    test::WriteFile(dir / kName, "");
    ASSERT_EQ(chmod(test::Utf8(dir / kName).c_str(), 0666), 0);
    ASSERT_EQ(chown(test::Utf8(dir / kName).c_str(), 65534, 65534), 0);
    EXPECT_EQ(lock.TryAcquire(kName), Result::Unavailable)
        << "a lock file of another user's is not ours to take or be blocked by";
}

TEST(SingleInstanceLockTest, AnotherUsersFileInTheSharedPlaceIsPassedOver)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's lock file";
    test::ScopedEnv noOverride(platform::SingleInstanceLock::kFolderOverride, std::nullopt);
    // A name of this test's own, so that no installer on this machine is disturbed.
    const std::wstring name = L"TovanelLockTest-" + std::to_wstring(getpid());
    const auto candidates = platform::SingleInstanceLock::CandidateFiles(name);
    const std::wstring planted = candidates.front();
    test::WriteFile(planted, "");
    ASSERT_EQ(chown(test::Utf8(planted).c_str(), 65534, 65534), 0);

    platform::SingleInstanceLock first;
    platform::SingleInstanceLock second;
    const Result result = first.TryAcquire(name);
    EXPECT_NE(result, Result::HeldByAnother) << "a planted file blocks nobody";
    if (result == Result::Acquired) {
        EXPECT_EQ(second.TryAcquire(name), Result::HeldByAnother) << "the fallback excludes too";
    }
    first.Release();
    for (const auto& file : candidates)
        unlink(test::Utf8(file).c_str());
}

} // namespace
