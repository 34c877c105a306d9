/*
 * Tests the install records: saving and loading where the previous version lives, deciding from
 * set.ini whether an old install may be kept, writing installer facts to set.ini and a
 * usage-analytics ini, and sending failure reports through the task recorder. The fixture
 * redirects the registry and the data folder into a temporary folder and points the system bus at
 * a path that does not exist. It also installs a recorder that collects (name, reason) pairs and
 * requires elapsed time 0 and kInstallerTaskOptions for each. A second group checks
 * InstallSession::DefaultFolderFor.
 */
#include "job/InstallRecords.h"
#include "job/InstallSession.h"

#include "job/FailureReports.h"
#include "job/TaskTracking.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/ProfileIni.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace {

// Used to build expected paths with the platform's own separator.
const std::wstring kSeparator(1, platform::kPathSeparator);
#ifdef _WIN32
// On Windows the connection state comes from the system, so the expected code is any number;
// elsewhere it must be 0.
constexpr bool kNoNetworkManager = false;
#else
constexpr bool kNoNetworkManager = true; // the system bus is moved out of reach below
#endif

class InstallRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tracking must be on for failure reports to reach the recorder; TearDown leaves it on and
        // removes the recorder.
        EnableTaskTracking(true);
        SetTaskRecorder([this](const std::wstring& name, float elapsed, const std::wstring& reason,
                               const TaskOptions& options) {
            EXPECT_EQ(elapsed, 0.0f);
            EXPECT_EQ(options, kInstallerTaskOptions);
            m_Events.emplace_back(name, reason);
        });
    }
    void TearDown() override
    {
        SetTaskRecorder(nullptr);
        EnableTaskTracking(true);
    }

    test::TempDir m_Dir;
    test::ScopedUserRegistry m_Registry{m_Dir / L"config"};
    test::ScopedUserFolder m_Data{test::UserFolder::Data, m_Dir / L"data"};
    test::ScopedEnv m_NoBus{L"DBUS_SYSTEM_BUS_ADDRESS", L"unix:path=/nonexistent/bus"};
    std::vector<std::pair<std::wstring, std::wstring>> m_Events;
};

// With only InstallPath stored, the uninstaller is taken as "uninst.ep" inside it.
// SaveInstallRecord writes UnInstallEp only when that file exists; a missing entry leaves the old
// value while the folder is updated. RegReadString returns (false, empty) for a value that is
// absent.
TEST_F(InstallRecordsTest, RecordsRoundTripAndAFolderImpliesItsUninstaller)
{
    EXPECT_EQ(LoadInstallRecord().previousInstallFolder, L"");
    EXPECT_EQ(LoadInstallRecord().previousUninstaller, L"");

    ASSERT_TRUE(RegWriteString(L"InstallPath", L"/opt/Tovanel"));
    EXPECT_EQ(LoadInstallRecord().previousUninstaller, L"/opt/Tovanel" + kSeparator + L"uninst.ep");

    const std::wstring folder = m_Dir / L"Tovanel";
    test::MakeFolder(folder);
    SaveInstallRecord(folder, L"");
    EXPECT_EQ(RegReadString(L"UnInstallEp"), std::make_pair(false, std::wstring()))
        << "an entry that does not exist is not recorded";
    const std::wstring uninstaller = folder + kSeparator + L"uninst.ep";
    test::WriteFile(uninstaller, "x");
    SaveInstallRecord(folder, L"");
    EXPECT_EQ(LoadInstallRecord().previousUninstaller, uninstaller);
    SaveInstallRecord(m_Dir / L"Other", m_Dir / L"Other/missing.ep");
    EXPECT_EQ(LoadInstallRecord().previousInstallFolder, m_Dir / L"Other");
    EXPECT_EQ(LoadInstallRecord().previousUninstaller, uninstaller)
        << "UnInstallEp keeps its value when the new entry is missing";

    RegWriteString(L"InstallPath", std::wstring(L"/opt/x\0junk", 11));
    EXPECT_EQ(RegReadString(L"InstallPath").second, L"/opt/x")
        << "a stored terminator ends the value";
}

// A missing, empty or unreadable set.ini, or one with no IsOverride key, means keep. The value
// must be exactly true, although section and key names match in any case and blanks and quotes
// around the value are stripped. The previous folder must be the same folder after "/", "." and
// ".." are resolved, and an empty previous folder is never kept.
TEST_F(InstallRecordsTest, OnlyTheSameFolderMayBeInstalledOver)
{
    const std::wstring folder = m_Dir / L"Tovanel";
    test::MakeFolder(folder);
    struct Case {
        const char* setIni; // nullptr: no file
        std::wstring previous;
        bool keep;
    };
    const Case cases[] = {
        {nullptr, folder, true},
        {"", folder, true},
        {"[Uninstall]\n", folder, true},
        {"[Uninstall]\nIsOverride=true\n", folder + L"/", true},
        {"[Uninstall]\nIsOverride=false\n", folder, false},
        {"[Uninstall]\nIsOverride=True\n", folder, false},
        {"[uninstall]\nisoverride = \"true\"\n", folder + L"/./", true},
        {"\x01\x02\xFF garbage", folder, true},
        {"[Uninstall]\nIsOverride=truexxxxxxxxxxxxxxxxxxxxxxxxxx\n", folder, false},
        {"[Uninstall]\nIsOverride=true\n", m_Dir / L"Elsewhere", false},
        {nullptr, m_Dir / L"Tovanel/../Elsewhere", false},
        {nullptr, m_Dir / L"x/../Tovanel", true},
        {nullptr, L"", false},
    };
    for (const auto& c : cases) {
        if (c.setIni)
            test::WriteFile(folder + L"/set.ini", c.setIni);
        else
            platform::RemoveFile(folder + L"/set.ini");
        EXPECT_EQ(ShouldKeepPreviousVersion(folder, c.previous), c.keep)
            << (c.setIni ? c.setIni : "(no file)") << " previous " << test::Utf8(c.previous);
    }
}

// The DeviceID format is 12 upper-case hex digits, then 4 lower-case, then 16 upper-case, and it
// changes at every write. APPStore is the running program's file name, and the analytics ini gets
// an UpdateTime of the form "YYYY-MM-DD hh:mm:ss".
TEST_F(InstallRecordsTest, InstallerFactsGetAFreshDeviceIdAtEveryWrite)
{
    const std::wstring folder = m_Dir / L"Tovanel";
    test::MakeFolder(folder);
    WriteInstallerFacts(folder);
    const std::wstring setIni = folder + L"/set.ini";
    auto value = [&](const wchar_t* key) {
        return platform::GetProfileString(setIni, L"Install", key, L"(missing)", 260);
    };
    const std::wstring firstId = value(L"DeviceID");
    EXPECT_EQ(value(L"AppName"), L"Pelinora");
#ifdef _WIN32
    EXPECT_EQ(value(L"APPStore"), L"unit_tests.exe");
#else
    EXPECT_EQ(value(L"APPStore"), L"unit_tests");
#endif
    EXPECT_TRUE(
        std::regex_match(test::Utf8(firstId), std::regex("[0-9A-F]{12}[0-9a-f]{4}[0-9A-F]{16}")));
    const std::wstring analytics = m_Dir / L"data/ValkoData/QZPelinora/ZQUsageAnalytics.ini";
    EXPECT_EQ(value(L"ZQUsageAnalyticsIni"), analytics);
    EXPECT_TRUE(std::regex_match(
        test::Utf8(platform::GetProfileString(analytics, L"Init", L"UpdateTime", L"", 260)),
        std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    WriteInstallerFacts(folder);
    EXPECT_NE(value(L"DeviceID"), firstId);
}

TEST_F(InstallRecordsTest, AnUnwritableSetIniIsPassedOverQuietly)
{
    const std::wstring folder = m_Dir / L"Tovanel";
    // Placing a folder at set.ini's path makes both reading and writing it fail.
    test::MakeFolder(folder + L"/set.ini"); // a folder where the file should be
    WriteInstallerFacts(folder);
    // Even with set.ini unusable, the analytics ini is still written.
    EXPECT_TRUE(ShouldKeepPreviousVersion(folder, folder)) << "unreadable: the default applies";
    EXPECT_TRUE(test::Exists(m_Dir / L"data/ValkoData/QZPelinora/ZQUsageAnalytics.ini"));
}

TEST_F(InstallRecordsTest, WithoutADataFolderTheAnalyticsFactsAreLeftOut)
{
    test::WriteFile(m_Dir / L"blocker", "a file where the data folder would go");
    // The data folder points at a file, so the analytics ini cannot be created, but the other
    // facts are still written.
    test::ScopedUserFolder data(test::UserFolder::Data, m_Dir / L"blocker");
    const std::wstring folder = m_Dir / L"Tovanel";
    test::MakeFolder(folder);
    WriteInstallerFacts(folder);
    EXPECT_EQ(platform::GetProfileString(folder + L"/set.ini", L"Install", L"ZQUsageAnalyticsIni",
                                         L"(missing)", 260),
              L"(missing)");
    EXPECT_EQ(platform::GetProfileString(folder + L"/set.ini", L"Install", L"AppName", L"", 260),
              L"Pelinora");
}

// Five reports are made: two download failures, two install failures, then a download failure
// after blocker-file exists as a file. A download report lists code, message, cache disk size in
// GB with two decimals, read/write permission and connection code, and it deletes the package at
// the given path. An install report starts with ":" and has only code and message.
TEST_F(InstallRecordsTest, FailureReasonsFollowTheirFormats)
{
    const std::wstring folder = m_Dir / L"Tovanel";
    test::MakeFolder(folder);
    test::WriteFile(folder + L"/__Package_Pelinora.exe", "partial");
    ReportDownloadFailure(1004, 22.0, L"LibCurl", folder + L"/__Package_Pelinora.exe");
    ReportDownloadFailure(1004, 6.0, L"LibCurl", m_Dir / L"blocker-file/__Package_Pelinora.exe");
    ReportInstallFailure(2004, 1000.0, L"disk full");
    ReportInstallFailure(2004, 0.0, std::wstring(300, L'x'));
    test::WriteFile(m_Dir / L"blocker-file", "x");
    ReportDownloadFailure(1004, 6.0, L"LibCurl", m_Dir / L"blocker-file/__Package_Pelinora.exe");

    ASSERT_EQ(m_Events.size(), 5u);
    EXPECT_EQ(m_Events[0].first, L"下载失败原因");
    // The connection state is the system's answer: none on Linux, where the fixture moves the
    // system bus out of reach; whatever the system says on Windows.
    const std::wregex download(
        LR"(1\.code=22；2\.msg=LibCurl；3\.缓存磁盘容量=\d+\.\d\dG；4\.缓存读写权限=可读；5\.服务器连接状态code=)" +
        std::wstring(kNoNetworkManager ? L"0" : L"\\d+"));
    EXPECT_TRUE(std::regex_match(m_Events[0].second, download)) << test::Utf8(m_Events[0].second);
    EXPECT_FALSE(test::Exists(folder + L"/__Package_Pelinora.exe")) << "the old package went";
    EXPECT_EQ(m_Events[2], std::make_pair(std::wstring(L"安装失败原因"),
                                          std::wstring(L":1.code=1000；2.msg=disk full")));
    // The 300-character reason comes back as 199 characters, the 200-character buffer less its
    // terminator.
    EXPECT_EQ(m_Events[3].second.size(), 199u) << "cut to the 200-character buffer";
    // Once blocker-file is a file, its "folder" cannot be written, so the permission field takes
    // the no-permission value.
    EXPECT_NE(m_Events[4].second.find(L"4.缓存读写权限=无权限；"), std::wstring::npos)
        << test::Utf8(m_Events[4].second);
    if (!platform::IsProcessElevated()) {
        // Permissions bind only users other than root.
        test::MakeFolder(m_Dir / L"readonly");
        // Owner read and execute without write make the folder unwritable for a user who is not
        // elevated.
        std::filesystem::permissions(test::Utf8(m_Dir / L"readonly"),
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_exec);
        ReportDownloadFailure(1004, 6.0, L"LibCurl", m_Dir / L"readonly/__Package_Pelinora.exe");
        EXPECT_NE(m_Events.back().second.find(L"无权限"), std::wstring::npos);
    }
}

} // namespace

namespace {

// Only an elevated installer whose console user is not an administrator gets the folder for all
// users; every other case gets the user's own data folder. On Windows the folder for all users
// sits directly below the programs folder, while elsewhere it keeps the maker's folder level.
// TOVANEL_PROGRAMS_FOLDER overrides the programs folder.
TEST(DefaultFolderTest, OnlyAnInstallerElevatedForAConsoleUserWhoIsNoAdministratorInstallsForAll)
{
    const test::TempDir dir;
    test::ScopedEnv programs(L"TOVANEL_PROGRAMS_FOLDER", dir / L"programs");
#ifdef _WIN32
    // Below the maker's folder in the user's data; right below the programs' folder for all.
    test::ScopedEnv data(L"APPDATA", dir / L"data");
    const std::wstring own = (dir / L"data") + L"\\Valko\\QZPelinora";
    const std::wstring machine = (dir / L"programs") + L"\\QZPelinora";
#else
    test::ScopedEnv data(L"XDG_DATA_HOME", dir / L"data");
    const std::wstring own = (dir / L"data") + L"/Valko/QZPelinora";
    const std::wstring machine = (dir / L"programs") + L"/Valko/QZPelinora";
#endif
    const struct {
        bool consoleUserIsAdmin;
        bool elevated;
        std::wstring folder;
    } cases[] = {
        {false, false, own},
        {true, false, own},
        {true, true, own},
        {false, true, machine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.consoleUserIsAdmin << c.elevated);
        EXPECT_EQ(InstallSession::DefaultFolderFor(c.consoleUserIsAdmin, c.elevated), c.folder);
    }
    // std::nullopt unsets the variable, so the platform default is used: ProgramFiles(x86) on
    // Windows and /opt elsewhere.
    test::ScopedEnv noPrograms(L"TOVANEL_PROGRAMS_FOLDER", std::nullopt);
#ifdef _WIN32
    const std::wstring programFiles = *platform::GetEnvironmentValue(L"ProgramFiles(x86)");
    EXPECT_EQ(InstallSession::DefaultFolderFor(false, true), programFiles + L"\\QZPelinora");
#else
    EXPECT_EQ(InstallSession::DefaultFolderFor(false, true), L"/opt/Valko/QZPelinora");
#endif
}

} // namespace
