/*
 * Tests SingleInstanceLock: one holder per name until Release or destruction, re-acquiring by the
 * holder succeeds, and names or places that cannot be the lock report Unavailable without blocking
 * anyone. Most POSIX tests point kFolderOverride at a temporary folder. The exceptions are the
 * test that checks which candidate files are computed and the test of another user's file in the
 * shared place. The Windows tests use a name that carries the process number.
 */
#include "platform/SingleInstanceLock.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Result = platform::SingleInstanceLock::Result;

#ifdef _WIN32
// The session's namespace is shared by every process of the session: a name of this run's own,
// so that no installer is disturbed.
const std::wstring kName =
    L"D1A547DB89C0BC61_TovanelLockTest-" + std::to_wstring(GetCurrentProcessId());
#else
constexpr const wchar_t* kName = L"D1A547DB89C0BC61_Installer_Pelinora";
#endif

#ifndef _WIN32

TEST(SingleInstanceLockTest, ThePlaceIsTheUsersAndDoesNotFollowTheRuntimeVariable)
{
    // With no override, the candidate list must not depend on XDG_RUNTIME_DIR or HOME, so the same
    // list comes back after both change.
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
    // For user 1000 this is /tmp/ followed by the name and -1000. Every candidate also has to
    // carry the user's number.
    const std::wstring shared = std::wstring(L"/tmp/") + kName + L"-" + user;
    EXPECT_NE(std::find(seen[0].begin(), seen[0].end(), shared), seen[0].end())
        << "the shared place carries the user's number";
    for (const auto& file : seen[0])
        EXPECT_NE(file.find(user), std::wstring::npos) << test::Utf8(file);

    // With the override set, the list is just the name inside that folder.
    test::ScopedEnv folder(platform::SingleInstanceLock::kFolderOverride, L"/somewhere");
    EXPECT_EQ(platform::SingleInstanceLock::CandidateFiles(kName),
              std::vector<std::wstring>{std::wstring(L"/somewhere/") + kName});
}

#endif

TEST(SingleInstanceLockTest, OnlyOneHolderUntilReleased)
{
#ifndef _WIN32
    test::TempDir dir;
    test::ScopedEnv folder(platform::SingleInstanceLock::kFolderOverride, dir.Path());
#endif
    platform::SingleInstanceLock first;
    platform::SingleInstanceLock second;
    ASSERT_EQ(first.TryAcquire(kName), Result::Acquired);
    // A second TryAcquire by the holder returns Acquired and keeps the lock.
    EXPECT_EQ(first.TryAcquire(kName), Result::Acquired) << "acquiring again keeps the lock";
    EXPECT_EQ(second.TryAcquire(kName), Result::HeldByAnother);
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_EQ(second.TryAcquire(kName), Result::Acquired);
    {
        platform::SingleInstanceLock scoped;
        // Second is released before scoped acquires. First can only acquire after scoped's block
        // ends, which shows that destruction alone frees the lock.
        second.Release();
        ASSERT_EQ(scoped.TryAcquire(kName), Result::Acquired);
    }
    EXPECT_EQ(first.TryAcquire(kName), Result::Acquired) << "released when the holder is destroyed";
}

#ifdef _WIN32

TEST(SingleInstanceLockTest, ALockTakenOnOneThreadIsReleasedOnAnother)
{
    platform::SingleInstanceLock lock;
    // The acquiring thread ends before the check, yet the lock stays held until Release is called
    // on the main thread.
    std::thread([&] { ASSERT_EQ(lock.TryAcquire(kName), Result::Acquired); }).join();
    platform::SingleInstanceLock other;
    EXPECT_EQ(other.TryAcquire(kName), Result::HeldByAnother) << "the thread's end keeps it";
    lock.Release();
    EXPECT_EQ(other.TryAcquire(kName), Result::Acquired);
}

TEST(SingleInstanceLockTest, NamesThatNameNoMutexOfOursAreUnavailable)
{
    // Another kind of object under the name: it can't be our lock, and it blocks nobody else's.
    const std::wstring taken = kName + L"-event";
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, taken.c_str());
    ASSERT_NE(event, nullptr);
    platform::SingleInstanceLock lock;
    for (const std::wstring& name : {taken, std::wstring(), L"Global\\" + kName, kName + L"\\x",
                                     std::wstring(300, L'n'), std::wstring(L"a\0b", 3)}) {
        EXPECT_EQ(lock.TryAcquire(name), Result::Unavailable) << test::Utf8(name.substr(0, 40));
        EXPECT_FALSE(lock.IsHeld());
    }
    CloseHandle(event);
    // Once the event is closed, the same name is free and can be acquired.
    EXPECT_EQ(lock.TryAcquire(taken), Result::Acquired) << "the name is free again";
}

#else

TEST(SingleInstanceLockTest, PlantedFilesAndBadNamesAreNoPlaceAndAreLeftAlone)
{
    test::TempDir dir;
    test::ScopedEnv folder(platform::SingleInstanceLock::kFolderOverride, dir.Path());
    test::WriteFile(dir / L"target", "keep");
    // A symlink at the lock path must not be followed: the lock reports Unavailable and the target
    // keeps its content.
    ASSERT_EQ(symlink(test::Utf8(dir / L"target").c_str(), test::Utf8(dir / kName).c_str()), 0);
    platform::SingleInstanceLock lock;
    EXPECT_EQ(lock.TryAcquire(kName), Result::Unavailable);
    EXPECT_EQ(lock.TryAcquire(L"../escape"), Result::Unavailable);
    EXPECT_EQ(test::ReadFile(dir / L"target"), "keep");

    // The rest needs root for chown, so an unprivileged run stops here.
    if (geteuid() != 0) {
        std::puts("skipped (needs root to plant another user's lock file)");
        return;
    }
    unlink(test::Utf8(dir / kName).c_str());
    test::WriteFile(dir / kName, "");
    ASSERT_EQ(chmod(test::Utf8(dir / kName).c_str(), 0666), 0);
    // Even though the file is world-writable, it belongs to another user, so it reads as
    // Unavailable rather than held.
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
    // The planted file, owned by another user, takes the first candidate. Acquiring must not
    // report HeldByAnother; it may only acquire through a fallback or report Unavailable.
    const std::wstring& planted = candidates.front();
    test::WriteFile(planted, "");
    ASSERT_EQ(chown(test::Utf8(planted).c_str(), 65534, 65534), 0);

    platform::SingleInstanceLock first;
    platform::SingleInstanceLock second;
    const Result result = first.TryAcquire(name);
    EXPECT_NE(result, Result::HeldByAnother) << "a planted file blocks nobody";
    if (result == Result::Acquired) {
        // If a fallback was taken, it must exclude a second holder just as the first place would.
        EXPECT_EQ(second.TryAcquire(name), Result::HeldByAnother) << "the fallback excludes too";
    }
    first.Release();
    // Every candidate is unlinked by hand, because none of them sits inside a temporary folder.
    for (const auto& file : candidates)
        unlink(test::Utf8(file).c_str());
}

#endif

} // namespace
