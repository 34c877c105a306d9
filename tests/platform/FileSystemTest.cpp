/*
 * Tests the platform file layer on real files in temporary folders. It covers path splitting,
 * whole-file reads bounded by a size limit that refuse pipes and devices, and streams opened by
 * any name. It also covers atomic replacement that keeps the old file's mode or access list, and
 * special folders taken from the environment. On Windows, helpers turn SDDL text into security
 * descriptors and back, with "$USER" for the current account. The private-folder, safe-parent,
 * writable and exclusive-copy rules are checked case by case and then on real folders, along with
 * long paths and text-only path resolution.
 */
#include "platform/FileSystem.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <set>

#ifdef _WIN32
#include "platform/Environment.h"
#include "platform/windows/Backend.h"
#include "platform/WindowsFiles.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>
// windows.h names CopyFileW's A/W switch CopyFile; platform::CopyFile is tested here.
#undef CopyFile
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using test::TempDir;

TEST(FileSystemTest, PathPartsFollowThePathFunctions)
{
    struct Case {
        std::wstring path, name, folder;
    };
    // A trailing separator gives an empty name and a folder without the separator. A root such as
    // "/", "C:\" or a share keeps its separator, and a bare name has an empty folder.
    const Case cases[] = {
        {L"/opt/Tovanel/TovanelSetup", L"TovanelSetup", L"/opt/Tovanel"},
        {L"/TovanelSetup", L"TovanelSetup", L"/"},
        {L"TovanelSetup", L"TovanelSetup", L""},
        {L"/opt/Tovanel/", L"", L"/opt/Tovanel"},
#ifdef _WIN32
        {L"C:\\Program Files\\Tovanel\\TovanelSetup.exe", L"TovanelSetup.exe",
         L"C:\\Program Files\\Tovanel"},
        {L"C:\\TovanelSetup.exe", L"TovanelSetup.exe", L"C:\\"},
        {L"C:\\", L"", L"C:\\"},
        {L"C:/Users/u\\AppData", L"AppData", L"C:/Users/u"},
        {L"\\\\server\\share\\setup.exe", L"setup.exe", L"\\\\server\\share\\"},
        {L"\\\\?\\C:\\Tovanel\\set.ini", L"set.ini", L"\\\\?\\C:\\Tovanel"},
        {L"\\\\?\\C:\\set.ini", L"set.ini", L"\\\\?\\C:\\"},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FileNameOf(c.path), c.name) << test::Utf8(c.path);
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << test::Utf8(c.path);
    }
}

TEST(FileSystemTest, ReadsWholeFilesWithinALimitOnly)
{
    TempDir dir;
    test::WriteFile(dir / L"\u5B89\u88C5.ini", "0123456789");
    // The limit includes its bound: ten bytes read under a limit of 10 and are refused under 9.
    EXPECT_EQ(platform::ReadFileBytes(dir / L"\u5B89\u88C5.ini", 10), "0123456789");
    EXPECT_FALSE(platform::ReadFileBytes(dir / L"\u5B89\u88C5.ini", 9)) << "over the limit";
    EXPECT_FALSE(platform::ReadFileBytes(dir / L"missing", 10));
    EXPECT_FALSE(platform::ReadFileBytes(dir.Path(), 10)) << "a folder";
#ifndef _WIN32
    // The files of /proc are regular, of size 0, and read whole.
    const auto status = platform::ReadFileBytes(L"/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rfind("Name:", 0), 0u);
#endif
}

TEST(FileSystemTest, FilesOfAnyNameOpenAsStreams)
{
    // Characters that no single ANSI code page holds together.
    TempDir dir;
    const std::wstring path = dir / L"\u5B89\u88C5 \u00E9\u0416 \U0001F600.part";
    // "ab+" creates the missing file, so the wide name must reach the system intact for the later
    // read to find it.
    std::FILE* file = platform::OpenFile(path, "ab+");
    ASSERT_NE(file, nullptr);
    EXPECT_GE(std::fputs("written", file), 0);
    std::fclose(file);
    EXPECT_EQ(test::ReadFile(path), "written");
    file = platform::OpenFile(path, "rb");
    ASSERT_NE(file, nullptr);
    char read[8] = {};
    // Asked for 8 bytes, the read gets the 7 that were written.
    EXPECT_EQ(std::fread(read, 1, sizeof read, file), 7u);
    std::fclose(file);
    EXPECT_EQ(platform::OpenFile(dir / L"missing", "rb"), nullptr);
}

#ifndef _WIN32
// A pipe or a device might never end (or never start): it is refused at once, not read.
TEST(FileSystemTest, ReadsNoPipeOrDevice)
{
    TempDir dir;
    const std::wstring pipe = dir / L"pipe";
    ASSERT_EQ(mkfifo(test::Utf8(pipe).c_str(), 0600), 0);
    for (const std::wstring& path :
         {pipe, std::wstring(L"/dev/zero"), std::wstring(L"/dev/null")}) {
        // Each read runs on its own thread with a 30-second limit, so a blocking read fails the
        // test instead of hanging it.
        auto read =
            std::async(std::launch::async, [&] { return platform::ReadFileBytes(path, 1 << 20); });
        if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // A reader waiting for the pipe's writer is let go by one that comes and goes.
            const int writer = open(test::Utf8(pipe).c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
            ADD_FAILURE() << test::Utf8(path) << " was waited on";
        }
        EXPECT_FALSE(read.get()) << test::Utf8(path);
    }
}

TEST(FileSystemTest, AtomicWriteReplacesContentKeepsModeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::wstring file = dir / L"set.ini";
    test::WriteFile(file, "old content that is longer");
    // The mode is set before the replacement, so the check below shows the new file took the old
    // one's mode rather than a default.
    chmod(test::Utf8(file).c_str(), 0640);

    ASSERT_TRUE(platform::WriteFileAtomically(file, "new"));
    EXPECT_EQ(test::ReadFile(file), "new");
    struct stat info {};
    ASSERT_EQ(stat(test::Utf8(file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // A single entry means the temporary file used for the replacement did not remain beside the
    // target.
    EXPECT_EQ(platform::ListFolder(dir.Path()).size(), 1u);
}
#endif

TEST(FileSystemTest, AtomicWriteFailsWithoutTouchingAnythingWhenTheFolderIsUnusable)
{
    TempDir dir;
    test::WriteFile(dir / L"plain-file", "x");
    // The parent is a plain file, so no temporary file can be made beside the target, and the
    // existing file must keep its byte.
    EXPECT_FALSE(platform::WriteFileAtomically(dir / L"plain-file/set.ini", "data"));
    EXPECT_EQ(test::ReadFile(dir / L"plain-file"), "x");
    test::MakeFolder(dir / L"folder");
    EXPECT_FALSE(platform::WriteFileAtomically(dir / L"folder", "data")) << "not a regular file";
    // The two entries are "plain-file" and "folder"; neither failed write left anything behind.
    EXPECT_EQ(platform::ListFolder(dir.Path()).size(), 2u) << "no temporary file left";
}

TEST(FileSystemTest, NearestExistingAncestorFindsTheVolumeOfAPathNotYetMade)
{
    TempDir dir;
    // Three missing levels and a trailing separator are walked up to the temporary folder itself.
    EXPECT_EQ(platform::NearestExistingAncestor(dir / L"a/b/c/"), dir.Path());
    EXPECT_EQ(platform::NearestExistingAncestor(dir.Path()), dir.Path());
#ifdef _WIN32
    // The first three characters of a drive path give its root, for example "C:\".
    const std::wstring root = dir.Path().substr(0, 3); // "C:\"
    EXPECT_EQ(platform::NearestExistingAncestor(root + L"no-such-root\\x"), root);
#else
    EXPECT_EQ(platform::NearestExistingAncestor(L"/no-such-root/x"), L"/");
#endif
}

#ifndef _WIN32
TEST(FileSystemTest, SpecialFoldersFollowTheEnvironment)
{
    // Absolute XDG values are taken. The relative state value and the unset config value fall back
    // to folders under HOME, and TMPDIR's doubled separator collapses to one.
    test::ScopedEnv data(L"XDG_DATA_HOME", L"/data/home");
    test::ScopedEnv state(L"XDG_STATE_HOME", L"relative/ignored");
    test::ScopedEnv config(L"XDG_CONFIG_HOME", std::nullopt);
    test::ScopedEnv home(L"HOME", L"/home/u");
    test::ScopedEnv temp(L"TMPDIR", L"/var/tmp//");
    EXPECT_EQ(platform::UserDataFolder(), L"/data/home");
    EXPECT_EQ(platform::CommonDocumentsFolder(), L"/data/home");
    EXPECT_EQ(platform::LocalAppDataFolder(), L"/home/u/.local/state");
    EXPECT_EQ(platform::UserConfigFolder(), L"/home/u/.config");
    EXPECT_EQ(platform::TempFolder(), L"/var/tmp/");
    test::ScopedEnv programs(L"TOVANEL_PROGRAMS_FOLDER", std::nullopt);
    // With the override unset, programs go under /opt.
    EXPECT_EQ(platform::ProgramFilesFolder(), L"/opt");
    test::ScopedEnv noTemp(L"TMPDIR", std::nullopt);
    EXPECT_EQ(platform::TempFolder(), L"/tmp/");
}
#endif

TEST(FileSystemTest, ExecutablePathIsThisProgram)
{
#ifdef _WIN32
    // The test executable has a different name on each platform, so only the prefix is checked.
    const std::wstring program = L"platform_tests";
#else
    const std::wstring program = L"unit_tests";
#endif
    const std::wstring path = platform::ExecutablePath();
    EXPECT_EQ(platform::FileNameOf(path).rfind(program, 0), 0u) << test::Utf8(path);
    EXPECT_TRUE(platform::IsRegularFile(path));
}

#ifdef _WIN32

using test::AccessOf;
using test::AllowedAccounts;
using test::SetAccess;
using test::UserSidText;

// A security descriptor of an SDDL text, "$USER" standing for the current user, and
// "D:NO_ACCESS_CONTROL" for a missing list (which Wine's reader of the text doesn't make).
std::vector<std::uint8_t> Descriptor(std::wstring sddl)
{
    // Replaces each "$USER", the marker's 5 characters, until none is left.
    for (std::size_t at; (at = sddl.find(L"$USER")) != std::wstring::npos;)
        sddl.replace(at, 5, UserSidText());
    const std::size_t noList = sddl.find(L"D:NO_ACCESS_CONTROL");
    if (noList != std::wstring::npos)
        sddl.erase(noList);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, &size))
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(descriptor);
    std::vector<std::uint8_t> result(bytes, bytes + size);
    if (noList != std::wstring::npos) {
        SECURITY_DESCRIPTOR absolute{};
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        DWORD length = 0;
        InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
        GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
        SetSecurityDescriptorOwner(&absolute, owner, FALSE);
        SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE);
        // The first call, with no buffer, only reports the length the second call needs.
        MakeSelfRelativeSD(&absolute, nullptr, &length);
        result.assign(length, 0);
        if (!MakeSelfRelativeSD(&absolute, result.data(), &length))
            result.clear();
    }
    // `owner` points into `descriptor`, so the buffer is freed only after MakeSelfRelativeSD has
    // copied the owner out.
    LocalFree(descriptor);
    return result;
}

// An SDDL text of a descriptor's owner and list, the current user written "$USER".
std::wstring TextOf(std::vector<std::uint8_t>& descriptor)
{
    // Only the owner and the access list are written out, so the expected texts leave out group
    // and audit parts.
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor.data(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &text, nullptr);
    std::wstring sddl = text ? text : L"";
    LocalFree(text);
    const std::wstring user = UserSidText();
    // The emptiness check matters: an empty string would be found at every position, and the loop
    // would never end.
    for (std::size_t at; !user.empty() && (at = sddl.find(user)) != std::wstring::npos;)
        sddl.replace(at, user.size(), L"$USER");
    return sddl;
}

// What private folders and files are made with: owned by the user, protected from what the
// parent passes on, one entry each for the user and the system (passed on inside a folder).
TEST(FileSystemTest, PrivateEntriesAreMadeForTheUserAndTheSystemAlone)
{
    // `true` asks for a folder's descriptor, whose entries carry the OICI inheritance flags; a
    // file's entries have none.
    auto folder = platform::windows_backend::PrivateSecurityDescriptor(true);
    EXPECT_EQ(TextOf(folder), L"O:$USERD:P(A;OICI;FA;;;$USER)(A;OICI;FA;;;SY)");
    auto file = platform::windows_backend::PrivateSecurityDescriptor(false);
    EXPECT_EQ(TextOf(file), L"O:$USERD:P(A;;FA;;;$USER)(A;;FA;;;SY)");
}

TEST(FileSystemTest, AnExistingFolderIsKeptNarrowedOrRefusedByItsOwnerAndList)
{
    using Verdict = platform::windows_backend::PrivateFolderVerdict;
    struct Case {
        const wchar_t* sddl;
        Verdict verdict;
    };
    const Case cases[] = {
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;OICI;FA;;;SY)", Verdict::Private},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)", Verdict::Private},
        // What the parent passes on may grow: the list is made the folder's own.
        {L"O:$USERD:(A;OICI;FA;;;$USER)(A;OICI;FA;;;SY)", Verdict::Narrow},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)", Verdict::Narrow},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;OICIIO;GA;;;CO)(A;;FRFX;;;WD)", Verdict::Narrow},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(D;;FA;;;WD)", Verdict::Narrow},
        // Others may put entries in, remove them, or change the folder.
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;;0x6;;;BU)", Verdict::Refused},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;;0x40;;;AU)", Verdict::Refused},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;;WD;;;WD)", Verdict::Refused},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;;GW;;;BG)", Verdict::Refused},
        {L"O:$USERD:NO_ACCESS_CONTROL", Verdict::Refused},
        // Not the user's.
        {L"O:BAD:P(A;OICI;FA;;;$USER)", Verdict::Refused},
        {L"O:SYD:P(A;OICI;FA;;;$USER)", Verdict::Refused},
        {L"O:WDD:P(A;OICI;FA;;;$USER)", Verdict::Refused},
    };
    // The SID each descriptor's owner and entries are judged against.
    const std::vector<std::uint8_t> user = platform::windows_backend::CurrentUserSid();
    for (const auto& c : cases) {
        const auto descriptor = Descriptor(c.sddl);
        ASSERT_FALSE(descriptor.empty()) << test::Utf8(c.sddl);
        EXPECT_EQ(platform::windows_backend::JudgePrivateFolder(descriptor.data(), user), c.verdict)
            << test::Utf8(c.sddl);
    }
}

TEST(FileSystemTest, AParentIsSafeWhenNobodyElseMayRemoveOrRenameItsEntries)
{
    struct Case {
        const wchar_t* sddl;
        bool safe;
    };
    const Case cases[] = {
        {L"O:$USERD:P(A;OICI;FA;;;$USER)", true},
        // A profile's folders, and the system's temporary folder.
        {L"O:$USERD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;$USER)", true},
        {L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x100026;;;BU)(A;OICIIO;GA;;;CO)", true},
        // As ProgramData: users may add entries, and own what they add.
        {L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
         L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1201bf;;;BU)(A;OICIIO;GA;;;CO)",
         true},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;;0x40;;;BU)", false},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;OICI;FA;;;WD)", false},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;;WD;;;WD)", false},
        {L"O:$USERD:P(A;OICI;FA;;;$USER)(A;;SD;;;AU)", false},
        {L"O:$USERD:NO_ACCESS_CONTROL", false},
        {L"O:BUD:P(A;OICI;FA;;;$USER)", false},
    };
    const std::vector<std::uint8_t> user = platform::windows_backend::CurrentUserSid();
    for (const auto& c : cases) {
        const auto descriptor = Descriptor(c.sddl);
        ASSERT_FALSE(descriptor.empty()) << test::Utf8(c.sddl);
        EXPECT_EQ(platform::windows_backend::IsSafeParentDescriptor(descriptor.data(), user),
                  c.safe)
            << test::Utf8(c.sddl);
    }

    TempDir dir;
    // Real folders are checked after the descriptors: the test folder and the system's temporary
    // folder pass. A folder everyone may change, a file and a missing path do not.
    EXPECT_TRUE(platform::IsSafeParentFolder(dir.Path()));
    EXPECT_TRUE(platform::IsSafeParentFolder(platform::TempFolder()));
    ASSERT_TRUE(platform::MakeDirectory(dir / L"open"));
    ASSERT_TRUE(SetAccess(dir / L"open", L"D:P(A;OICI;FA;;;$USER)(A;OICI;FA;;;WD)"));
    EXPECT_FALSE(platform::IsSafeParentFolder(dir / L"open"));
    test::WriteFile(dir / L"file", "x");
    EXPECT_FALSE(platform::IsSafeParentFolder(dir / L"file"));
    EXPECT_FALSE(platform::IsSafeParentFolder(dir / L"missing"));
}

TEST(FileSystemTest, PrivateFoldersAreMadeOrKeptOnlyWhereNobodyElseCanReachThem)
{
    TempDir dir;
    const std::wstring fresh = dir / L"private";
    ASSERT_TRUE(platform::EnsurePrivateFolder(fresh));
    ASSERT_TRUE(platform::EnsurePrivateFolder(fresh)) << "an existing one of the user's";
    // The name is the prefix plus 6 generated characters, 9 + 6 = 15 in all. A second call must
    // pick another name, and a missing parent gives an empty path.
    const std::wstring made = platform::MakeFreshPrivateFolder(dir.Path(), L"~Tovanel-");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(platform::FileNameOf(made).rfind(L"~Tovanel-", 0), 0u);
    EXPECT_EQ(platform::FileNameOf(made).size(), 9u + 6u);
    EXPECT_NE(platform::MakeFreshPrivateFolder(dir.Path(), L"~Tovanel-"), made);
    EXPECT_EQ(platform::MakeFreshPrivateFolder(dir / L"missing", L"x"), L"");
    // Both the folder made at a given path and the one made under a fresh name are owned by the
    // user, with only the user and the system allowed.
    for (const std::wstring& folder : {fresh, made}) {
        const std::wstring access =
            AccessOf(folder, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
        EXPECT_EQ(access.substr(0, 7), L"O:$USER") << test::Utf8(folder);
        EXPECT_EQ(AllowedAccounts(access), (std::set<std::wstring>{L"$USER", L"SY"}))
            << test::Utf8(access);
    }

    struct Case {
        const wchar_t* name;
        std::function<bool(const std::wstring&)> make;
        bool accepted;
    };
    // Each case first makes something at the path, then asks EnsurePrivateFolder to accept or
    // refuse it.
    const Case cases[] = {
        {L"a folder of the user's",
         [](const std::wstring& path) { return platform::MakeDirectory(path); }, true},
        {L"a folder everybody may change",
         [](const std::wstring& path) {
             return platform::MakeDirectory(path) &&
                    SetAccess(path, L"D:P(A;OICI;FA;;;$USER)(A;OICI;FA;;;WD)");
         },
         false},
        {L"a file",
         [](const std::wstring& path) {
             test::WriteFile(path, "x");
             return true;
         },
         false},
    };
    for (const auto& c : cases) {
        const std::wstring path = dir / c.name;
        ASSERT_TRUE(c.make(path)) << test::Utf8(c.name);
        EXPECT_EQ(platform::EnsurePrivateFolder(path), c.accepted) << test::Utf8(c.name);
    }
    // Another user's junction where the folder should be, leading to a folder of the user's.
    const test::Link junction(dir / L"junction", fresh);
    ASSERT_TRUE(junction.IsMade());
    // Refused although the target is the user's own private folder.
    EXPECT_FALSE(platform::EnsurePrivateFolder(dir / L"junction"));
}

TEST(FileSystemTest, AFolderIsWritableWhenItsListLetsTheUserAddEntries)
{
    TempDir dir;
    EXPECT_TRUE(platform::IsWritableFolder(dir.Path()));
    const std::wstring readOnly = dir / L"read-only";
    ASSERT_TRUE(platform::MakeDirectory(readOnly));
    // With read access alone the user cannot add entries, so the folder is not writable.
    ASSERT_TRUE(SetAccess(readOnly, L"D:P(A;;FR;;;$USER)"));
    EXPECT_FALSE(platform::IsWritableFolder(readOnly));
    ASSERT_TRUE(SetAccess(readOnly, L"D:P(A;;FA;;;$USER)")); // removable again
    EXPECT_TRUE(platform::IsWritableFolder(readOnly));
    test::WriteFile(dir / L"file", "x");
    EXPECT_FALSE(platform::IsWritableFolder(dir / L"file"));
}

TEST(FileSystemTest, AnExclusiveCopyReplacesWhatWasThereWithAFileOfTheUsersAlone)
{
    TempDir dir;
    test::WriteFile(dir / L"uninst.exe", "program bytes");
    test::WriteFile(dir / L"copy.exe", "somebody else's, read-only");
    ASSERT_TRUE(SetFileAttributesW((dir / L"copy.exe").c_str(), FILE_ATTRIBUTE_READONLY));
    // The existing read-only file is replaced, and the copy gets an owner and list of the user's
    // alone rather than keeping the old file's.
    ASSERT_TRUE(platform::CopyFileExclusively(dir / L"uninst.exe", dir / L"copy.exe"));
    EXPECT_EQ(test::ReadFile(dir / L"copy.exe"), "program bytes");
    const std::wstring access =
        AccessOf(dir / L"copy.exe", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    EXPECT_EQ(access.substr(0, 7), L"O:$USER");
    EXPECT_EQ(AllowedAccounts(access), (std::set<std::wstring>{L"$USER", L"SY"}))
        << test::Utf8(access);
    // A failed copy must not leave a partial destination.
    EXPECT_FALSE(platform::CopyFileExclusively(dir / L"missing.exe", dir / L"copy2.exe"));
    EXPECT_FALSE(platform::PathExists(dir / L"copy2.exe"));
    EXPECT_FALSE(platform::CopyFileExclusively(dir.Path(), dir / L"copy3.exe")) << "a folder";
}

TEST(FileSystemTest, AtomicWriteReplacesContentKeepsTheAccessListAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::wstring file = dir / L"set.ini";
    test::WriteFile(file, "old content that is longer");
    // Everyone's read entry and the read-only attribute are both expected to survive the
    // replacement.
    ASSERT_TRUE(SetAccess(file, L"D:P(A;;FA;;;$USER)(A;;FR;;;WD)"));
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring access = AccessOf(file, DACL_SECURITY_INFORMATION);

    ASSERT_TRUE(platform::WriteFileAtomically(file, "new"));
    EXPECT_EQ(test::ReadFile(file), "new");
    EXPECT_EQ(AccessOf(file, DACL_SECURITY_INFORMATION), access);
    EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // Only the target remains: no temporary file is left in the folder.
    EXPECT_EQ(platform::ListFolder(dir.Path()), std::vector<std::wstring>{L"set.ini"});
}

// Removes a tree whose paths may be longer than the test folder's own removal reaches.
void RemoveTree(const std::wstring& path)
{
    // Entries are removed before their folder, since a folder must be empty to be removed.
    for (const std::wstring& name : platform::ListFolder(path)) {
        const std::wstring entry = path + L"\\" + name;
        if (platform::IsDirectory(entry))
            RemoveTree(entry);
        else
            platform::RemoveFile(entry);
    }
    // The folder itself is removed through the backend's SystemPath form of the path.
    RemoveDirectoryW(platform::windows_backend::SystemPath(path).c_str());
}

// Paths longer than the old 260-character limit work throughout.
TEST(FileSystemTest, LongPathsWorkThroughout)
{
    TempDir dir;
    // `cleanup` is declared after `dir`, so it is destroyed first and the long tree is gone before
    // the test folder's own removal runs.
    struct Cleanup {
        std::wstring top;
        ~Cleanup() { RemoveTree(top); }
    } cleanup{dir / L"long"};
    std::wstring folder = cleanup.top;
    ASSERT_TRUE(platform::MakeDirectory(folder));
    // Each level adds 42 characters: a separator, 40 letters and one CJK character. Levels are
    // added until the path is at least 300 characters long.
    while (folder.size() < 300) {
        folder += L"\\" + std::wstring(40, L'd') + L"\u5B89";
        ASSERT_TRUE(platform::MakeDirectory(folder)) << folder.size();
    }
    ASSERT_TRUE(platform::IsDirectory(folder));
    const std::wstring file = folder + L"\\set.ini";
    ASSERT_GT(file.size(), 300u);
    ASSERT_TRUE(platform::WriteFileAtomically(file, "content"));
    EXPECT_TRUE(platform::IsRegularFile(file));
    EXPECT_EQ(platform::FileSize(file), 7u);
    EXPECT_EQ(platform::ReadFileBytes(file, 100), "content");
    EXPECT_TRUE(platform::CopyFileReplacing(file, file + L".copy"));
    EXPECT_TRUE(platform::RenameFile(file + L".copy", file + L".moved"));
    EXPECT_TRUE(platform::CopyFileExclusively(file, file + L".private"));
    EXPECT_TRUE(platform::EnsurePrivateFolder(folder + L"\\private"));
    EXPECT_TRUE(platform::CreateEmptyFile(folder + L"\\empty"));
    auto names = platform::ListFolder(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"empty", L"private", L"set.ini", L"set.ini.moved",
                                                L"set.ini.private"}));
    EXPECT_EQ(platform::NearestExistingAncestor(folder + L"\\a\\b"), folder);
    EXPECT_TRUE(platform::RemoveFile(file + L".moved"));
    EXPECT_FALSE(platform::PathExists(file + L".moved"));
    // Relative levels are resolved before the long form is taken, which knows none.
    EXPECT_EQ(platform::ReadFileBytes(folder + L"\\private\\..\\.\\set.ini", 100), "content");
}

// A pipe or a device might never end (or never start): it is refused at once, not opened.
TEST(FileSystemTest, ReadsNoPipeOrDevice)
{
    TempDir dir;
    // The process id in the name keeps parallel test runs from sharing a pipe.
    const std::wstring pipeName =
        L"\\\\.\\pipe\\tovanel-test-" + std::to_wstring(GetCurrentProcessId());
    // Not waiting: asked for a client, the server end tells at once whether one came.
    const platform::windows_backend::ScopedHandle pipe(
        CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1,
                         4096, 4096, 0, nullptr));
    ASSERT_TRUE(pipe.IsValid());
    // The server end of a pipe, the NUL and CON devices in two spellings, and the reserved name
    // NUL placed under an ordinary folder.
    for (const std::wstring& path : {pipeName, std::wstring(L"NUL"), std::wstring(L"CON"),
                                     std::wstring(L"\\\\.\\NUL"), dir / L"NUL"}) {
        auto read =
            std::async(std::launch::async, [&] { return platform::ReadFileBytes(path, 1 << 20); });
        ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << test::Utf8(path) << " was waited on";
        EXPECT_FALSE(read.get()) << test::Utf8(path);
        EXPECT_FALSE(platform::IsRegularFile(path)) << test::Utf8(path);
    }
    // Nobody took the pipe's one instance.
    EXPECT_FALSE(ConnectNamedPipe(pipe.Get(), nullptr));
    // ERROR_PIPE_LISTENING means no client ever connected, so none of the reads opened the pipe.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
}

TEST(FileSystemTest, SpecialFoldersAreTheSystemsKnownFolders)
{
    // The system gives the same folders to every program through the environment too.
    struct Case {
        std::wstring (*folder)();
        const wchar_t* variable;
        const wchar_t* below;
    };
    const Case cases[] = {
        {&platform::UserDataFolder, L"APPDATA", L""},
        {&platform::UserConfigFolder, L"APPDATA", L""},
        {&platform::LocalAppDataFolder, L"LOCALAPPDATA", L""},
        {&platform::UserCacheFolder, L"LOCALAPPDATA", L""},
        {&platform::CommonDocumentsFolder, L"PUBLIC", L"\\Documents"},
        {&platform::AccountHomeFolder, L"USERPROFILE", L""},
        {&platform::HomeFolder, L"USERPROFILE", L""},
    };
    for (const auto& c : cases) {
        const auto value = platform::GetEnvironmentValue(c.variable);
        ASSERT_TRUE(value) << test::Utf8(c.variable);
        // Compared without case, since the same folder may come back with a different case.
        EXPECT_EQ(_wcsicmp(c.folder().c_str(), (*value + c.below).c_str()), 0)
            << test::Utf8(c.folder()) << " " << test::Utf8(*value + c.below);
    }
    // The 32-bit programs' folder for every user.
    test::ScopedEnv programs(L"TOVANEL_PROGRAMS_FOLDER", std::nullopt);
    // `value_or` gives "?", so a missing variable fails the comparison.
    EXPECT_EQ(_wcsicmp(platform::ProgramFilesFolder().c_str(),
                       platform::GetEnvironmentValue(L"ProgramFiles(x86)").value_or(L"?").c_str()),
              0);
    // A data folder moved by APPDATA (or LOCALAPPDATA) is where the records (or the log) go; a
    // relative one is not taken.
    const struct {
        std::wstring (*folder)();
        const wchar_t* variable;
    } moves[] = {
        {&platform::UserDataFolder, L"APPDATA"},
        {&platform::UserConfigFolder, L"APPDATA"},
        {&platform::LocalAppDataFolder, L"LOCALAPPDATA"},
        {&platform::UserCacheFolder, L"LOCALAPPDATA"},
    };
    TempDir moved;
    for (const auto& move : moves) {
        SCOPED_TRACE(test::Utf8(move.variable));
        {
            test::ScopedEnv variable(move.variable, moved.Path());
            EXPECT_EQ(move.folder(), moved.Path());
        }
        const std::wstring known = move.folder();
        test::ScopedEnv variable(move.variable, L"relative\\AppData");
        // A relative value is ignored, so the folder stays the system's.
        EXPECT_EQ(move.folder(), known);
    }
    test::ScopedEnv testPrograms(L"TOVANEL_PROGRAMS_FOLDER", L"C:\\test-programs");
    EXPECT_EQ(platform::ProgramFilesFolder(), L"C:\\test-programs");

    // The temporary folder ends with its separator, whatever the variable holds.
    TempDir dir;
    test::ScopedEnv temp(L"TMP", dir.Path());
    // The separator is added even though the variable holds none.
    EXPECT_EQ(platform::TempFolder(), dir.Path() + L"\\");
}

TEST(FileSystemTest, AbsolutePathsResolveLevelsByText)
{
    const std::wstring current = platform::CurrentFolder();
    ASSERT_TRUE(platform::IsAbsolutePath(current));
    // The drive letter and colon, which a root-relative path such as "\top\x" takes from the
    // current folder.
    const std::wstring drive = current.substr(0, 2);
    struct Case {
        std::wstring path, absolute;
    };
    // Forward and doubled separators become single backslashes, ".." above the root stays at the
    // root, and a trailing separator is dropped except on a root.
    const Case cases[] = {
        {L"C:\\a\\.\\b\\..\\c\\", L"C:\\a\\c"},
        {L"C:/a//b", L"C:\\a\\b"},
        {L"C:\\..\\a", L"C:\\a"},
        {L"C:\\", L"C:\\"},
        {L"\\top\\x", drive + L"\\top\\x"},
        {L"x\\y", current + (current.back() == L'\\' ? L"" : L"\\") + L"x\\y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::AbsolutePath(c.path), c.absolute) << test::Utf8(c.path);
}

#endif

} // namespace
