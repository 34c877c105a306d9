/*
 * Tests CDownloadInstaller, a job that may first remove a previous version through a copy of its
 * uninstaller. It then fetches a package with one of two downloaders, or takes an offline file,
 * checks the package's digest, runs it and deletes it. The fixture serves the fake program over a
 * loopback server behind a redirect, points the runtime folder into a temporary folder and
 * collects reports, and PackageScript decides what the package prints when run. Tests wait for a
 * final code, then destroy the job, whose destructor ends its workers, before checking reports,
 * files and server requests. Stages reduces the report codes to the order of stages.
 */
#include "job/CDownloadInstaller.h"

#include "download/CCurlDownloader.h"
#include "download/CUrlFileDownloader.h"
#include "download/PackageDigest.h"
#include "platform/FileSystem.h"
#include "support/Reports.h"
#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A job over the loopback server whose package is the fake program.
class CDownloadInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The macro is a narrow string literal: sizeof minus one drops its terminator, and each
        // byte becomes one wide character, so the path must be plain ASCII.
        m_Package = test::ReadFile(std::wstring(
            TOVANEL_FAKE_PACKAGE, TOVANEL_FAKE_PACKAGE + sizeof(TOVANEL_FAKE_PACKAGE) - 1));
        m_Server.PutFile("/files/package.exe", m_Package);
        // Jobs are given the redirect address, so both downloaders must follow the redirect to
        // reach the file.
        m_Server.Redirect(kRedirect, "/files/package.exe");
    }

    // Only requests for the package's own path count, not those for the redirect address.
    bool HasRequest(const std::string& method) const
    {
        for (const auto& request : m_Server.Requests())
            if (request.method == method && request.path == "/files/package.exe")
                return true;
        return false;
    }

    // Only the download type is set; the offline package and trust settings keep their defaults.
    CDownloadInstaller::Options JobOptions() const
    {
        CDownloadInstaller::Options options;
        options.downloadType = m_DownloadType;
        return options;
    }

    std::wstring Folder() const { return m_Dir / L"Tovanel"; }
    // The package is saved inside the install folder under a fixed name, and tests check that it
    // is gone when the job ends.
    std::wstring PackagePath() const { return Folder() + L"/__Package_Pelinora.exe"; }

    // The package's script goes where the package will land.
    void PackageScript(const std::string& script)
    {
        test::MakeFolder(Folder());
        test::WriteFile(PackagePath() + L".script", script);
    }

    // Every job made here uses the flags true, true, false, and the report callback of the
    // fixture's log.
    std::unique_ptr<CDownloadInstaller> MakeJob(const std::wstring& previousUninstaller = L"",
                                                const std::string& path = kRedirect)
    {
        auto job =
            std::make_unique<CDownloadInstaller>(m_Log.Callback(), m_Server.WideUrl(path),
                                                 previousUninstaller, Folder(), true, true, false);
        job->SetOptions(JobOptions());
        return job;
    }

    static constexpr const char* kRedirect =
        "/redirect/ver1/Pelinora/download_silent/1.0/installer/123456";
    test::TestServer m_Server;
    test::TempDir m_Dir;
    // For the test's lifetime the runtime folder is m_Dir, which is where the removal test expects
    // the job to place its uninstaller copy.
    test::ScopedUserFolder m_Temp{test::UserFolder::Runtime, m_Dir.Path()};
    test::ReportLog m_Log;
    std::string m_Package;
    // Type 1 is the downloader that reports "LibCurl" on failure; type 2 reports
    // "URLDownloadToFile".
    int m_DownloadType = 1;
};

// Drops every 1002 and collapses runs of the same code. For example, {1001, 1002, 1003, 1003,
// 2001} becomes {1001, 1003, 2001}; a code that comes back after another code is kept again.
std::vector<int> Stages(const std::vector<int>& codes)
{
    std::vector<int> stages;
    for (int code : codes)
        if (code != 1002 && (stages.empty() || stages.back() != code))
            stages.push_back(code);
    return stages;
}

// Unlike the MakeJob flags, these flags (true, false, true) together with this script yield a 3000
// stage between 2002 and 2003.
TEST_F(CDownloadInstallerTest, DownloadsInstallsAndRemovesThePackageWithEitherDownloader)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        m_DownloadType = type;
        test::ReportLog log;
        PackageScript("out InstPath=/opt/t\\nState=Success\\n\n");
        {
            CDownloadInstaller job(log.Callback(), m_Server.WideUrl(kRedirect), L"", Folder(), true,
                                   false, true);
            job.SetOptions(JobOptions());
            job.Start();
            // The assertion sits inside the block, so the job is destroyed and its workers ended
            // before the reports are read.
            ASSERT_TRUE(log.WaitFor({2003, 2004, 1004}));
        }
        EXPECT_EQ(Stages(log.Codes()), (std::vector<int>{1001, 1003, 2001, 2002, 3000, 2003}));
        EXPECT_FALSE(test::Exists(PackagePath())) << "deleted after the installation";
        const auto arguments = test::RecordedArguments(PackagePath());
        // The package's arguments from index 4 to 6 carry the three flag settings.
        ASSERT_GE(arguments.size(), 8u);
        EXPECT_EQ(arguments[4], "-adminact=true");
        EXPECT_EQ(arguments[5], "-dsc=true");
        EXPECT_EQ(arguments[6], "-ssc=false");
    }
}

// Once an offline package is named, the job uses it without sending any GET or HEAD request, and
// it leaves the user's file byte for byte as it was.
TEST_F(CDownloadInstallerTest, AnOfflinePackageIsTakenInsteadOfADownloadAndLeftAsItWas)
{
    // The user's copy of the package, beside the installer: nothing is asked of the server.
    const std::wstring offline = m_Dir / L"PelinoraPackage.bin";
    test::WriteFile(offline, m_Package);
    PackageScript("out State=Success\\n\n");
    {
        CDownloadInstaller::Options options = JobOptions();
        options.offlinePackage = offline;
        auto job = MakeJob();
        job->SetOptions(options);
        job->Start();
        ASSERT_TRUE(m_Log.WaitFor({2003, 2004, 1004}));
    }
    EXPECT_EQ(Stages(m_Log.Codes()), (std::vector<int>{1001, 1003, 2001, 2002, 2003}));
    EXPECT_EQ(test::ReadFile(offline), m_Package);
    EXPECT_FALSE(HasRequest("GET"));
    EXPECT_FALSE(HasRequest("HEAD"));

    // A package named that is not there is a failed download.
    test::ReportLog missing;
    {
        CDownloadInstaller job(missing.Callback(), m_Server.WideUrl(kRedirect), L"", Folder(), true,
                               true, false);
        CDownloadInstaller::Options options = JobOptions();
        options.offlinePackage = m_Dir / L"gone.bin";
        job.SetOptions(options);
        job.Start();
        ASSERT_TRUE(missing.WaitFor({2003, 2004, 1004}));
    }
    // A named offline package that is missing gives 1001 then 1004, with no fallback to the
    // server.
    EXPECT_EQ(Stages(missing.Codes()), (std::vector<int>{1001, 1004}));
}

TEST_F(CDownloadInstallerTest, EveryRouteRunsOnlyAPackageOfTheConfiguredDigest)
{
    const std::wstring offline = m_Dir / L"PelinoraPackage.bin";
    test::WriteFile(offline, m_Package);
    // The offline file holds the same bytes the server sends, so its digest is the right one on
    // every route.
    const auto right = package_digest::DigestOfFile(offline);
    ASSERT_TRUE(right);
    const package_digest::Digest wrong{};
    struct Case {
        const char* name;
        int downloadType;
        bool offlinePackage;
        std::optional<package_digest::Digest> digest;
        bool malformed;
        std::vector<int> stages;
    };
    // Each mismatched or malformed digest stops the job at 1004, after 1001, whichever route
    // supplied the package.
    const Case cases[] = {
        {"transfer client, right", 1, false, right, false, {1001, 1003, 2001, 2002, 2003}},
        {"transfer client, wrong", 1, false, wrong, false, {1001, 1004}},
        {"URL download, right", 2, false, right, false, {1001, 1003, 2001, 2002, 2003}},
        {"URL download, wrong", 2, false, wrong, false, {1001, 1004}},
        {"offline, right", 1, true, right, false, {1001, 1003, 2001, 2002, 2003}},
        {"offline, wrong", 1, true, wrong, false, {1001, 1004}},
        {"malformed digest", 1, false, std::nullopt, true, {1001, 1004}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset clears the served files and the request log, so the file and the redirect are
        // registered again for each case.
        m_Server.Reset();
        m_Server.PutFile("/files/package.exe", m_Package);
        m_Server.Redirect(kRedirect, "/files/package.exe");
        PackageScript("out State=Success\\n\n");
        test::ReportLog log;
        {
            CDownloadInstaller job(log.Callback(), m_Server.WideUrl(kRedirect), L"", Folder(), true,
                                   true, false);
            CDownloadInstaller::Options options;
            options.downloadType = c.downloadType;
            options.offlinePackage = c.offlinePackage ? offline : L"";
            options.trust.digest = c.digest;
            options.trust.digestMalformed = c.malformed;
            job.SetOptions(options);
            job.Start();
            // The timeout is longer here than in the other cases because seven full jobs run in
            // turn.
            ASSERT_TRUE(log.WaitFor({2003, 2004, 1004}, std::chrono::seconds(60)));
        }
        EXPECT_EQ(Stages(log.Codes()), c.stages);
        // A failed verification must report the fixed text and leave no package file behind.
        if (c.stages.back() == 1004) {
            EXPECT_EQ(log.Reports().back().text, L"package verification failed");
            EXPECT_FALSE(test::Exists(PackagePath())) << "an untrusted package never stays";
        }
    }
}

// The primary answers 503 and the first mirror 404, while the second mirror redirects to the real
// file. Both downloaders must try each source in turn and end with a normal installation.
TEST_F(CDownloadInstallerTest, MirrorsAreTriedInTurnAfterThePrimaryFails)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        m_Server.Reset();
        m_Server.PutFile("/files/package.exe", m_Package);
        m_Server.Fault("/primary.exe", "status", "503");
        m_Server.Fault("/mirror1.exe", "status", "404");
        m_Server.Redirect("/mirror2.exe", "/files/package.exe");
        PackageScript("out State=Success\\n\n");
        test::ReportLog log;
        {
            CDownloadInstaller job(log.Callback(), m_Server.WideUrl("/primary.exe"), L"", Folder(),
                                   true, true, false);
            CDownloadInstaller::Options options;
            options.downloadType = type;
            options.trust.mirrors = {m_Server.WideUrl("/mirror1.exe"),
                                     m_Server.WideUrl("/mirror2.exe")};
            job.SetOptions(options);
            job.Start();
            ASSERT_TRUE(log.WaitFor({2003, 2004, 1004}, std::chrono::seconds(60)));
        }
        EXPECT_EQ(Stages(log.Codes()), (std::vector<int>{1001, 1003, 2001, 2002, 2003}));
        std::vector<std::string> asked;
        // Consecutive requests for the same path are collapsed, so retries on one source count
        // once and only the order of sources is compared.
        for (const auto& request : m_Server.Requests())
            if (asked.empty() || asked.back() != request.path)
                asked.push_back(request.path);
        EXPECT_EQ(asked, (std::vector<std::string>{"/primary.exe", "/mirror1.exe", "/mirror2.exe",
                                                   "/files/package.exe"}));
    }
}

TEST_F(CDownloadInstallerTest, FailedAttemptsAreRetriedWithinTheBudgetAndThePackageIsDeleted)
{
    // Only GET requests are faulted, with status 503.
    m_Server.Fault("/files/package.exe", "status", "503", 0, "GET");
    const auto started = std::chrono::steady_clock::now();
    auto job = MakeJob();
    job->Start();
    ASSERT_TRUE(m_Log.WaitFor({1004, 1003}));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    job.reset();
    // The report's value is the downloader's result code (22 here), and its text names the
    // downloader.
    EXPECT_EQ(m_Log.Reports().back(), (test::Report{1004, 22.0, L"LibCurl"}));
    int gets = 0;
    for (const auto& request : m_Server.Requests())
        gets += request.method == "GET";
    EXPECT_EQ(gets, 6) << "six attempts for a result other than 18";
    // Six attempts with five 500 ms pauses between them take at least 2500 ms.
    EXPECT_GE(elapsed, 2500ms) << "five pauses of 500 ms";
    EXPECT_FALSE(test::Exists(PackagePath()));
}

// A partial transfer counts half against a budget of six full attempts, which gives 6 / 0.5 = 12
// GETs. The final report carries result code 18.
TEST_F(CDownloadInstallerTest, PartialTransfersCostHalfAndGetTwelveAttempts)
{
    m_Server.Fault("/files/package.exe", "drop_after", "0", 0, "GET");
    auto job = MakeJob();
    job->Start();
    ASSERT_TRUE(m_Log.WaitFor({1004, 1003}, 30s));
    job.reset();
    EXPECT_EQ(m_Log.Reports().back(), (test::Report{1004, 18.0, L"LibCurl"}));
    int gets = 0;
    for (const auto& request : m_Server.Requests())
        gets += request.method == "GET";
    EXPECT_EQ(gets, 12);
}

// Builds a std::filesystem path: wide as it stands on Windows, and through UTF-8 elsewhere, so
// that names outside ASCII survive.
std::filesystem::path FsPath(const std::wstring& path)
{
#ifdef _WIN32
    return path;
#else
    return test::Utf8(path);
#endif
}

// A removal that succeeds leads on to the download; a failed removal ends at 5002, 5004. A success
// printed twice must start only one download. The copy's script is written beside it, and a link
// to a victim file waits at the copy's name. The checks require the job to replace that link with
// a fresh file (not a symlink, link count 1) and to leave the victim holding "keep".
TEST_F(CDownloadInstallerTest, ThePreviousVersionIsRemovedFirstAndAFailedRemovalStopsTheJob)
{
    struct Case {
        const char* script;
        std::vector<int> stages;
    };
    const Case cases[] = {
        {"out State=Success\\n\n", {5002, 5003, 1001, 1003, 2001, 2002, 2003}},
        {"out State=Fail\\n\n", {5002, 5004}},
        // One removal starts one download, however often it says so.
        {"out State=Success\\n\nsleep 100\nout State=Success\\n\n",
         {5002, 5003, 1001, 1003, 2001, 2002, 2003}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        test::ReportLog log;
        const std::wstring oldFolder = m_Dir / L"Old Tovanel";
        test::MakeFolder(oldFolder);
        // The old uninstaller's own script is empty; what the run prints comes from the script
        // written beside the copy.
        test::InstallFakeProgram(oldFolder + L"/uninst.exe", "");
        // The job runs a copy of the uninstaller; the fake program reads the script beside it.
        const std::wstring copy = m_Dir / L"~ValkoTemp.92482B06FB471E17/QZPelinora_un_asa.exe";
        test::MakeFolder(m_Dir / L"~ValkoTemp.92482B06FB471E17");
        test::WriteFile(copy + L".script", c.script);
        // Whatever waits at the copy's name is replaced, never written through: a symbolic link,
        // or on Windows (where links to files need a privilege) a hard link.
        test::WriteFile(m_Dir / L"victim", "keep");
        std::filesystem::remove(FsPath(copy));
#ifdef _WIN32
        std::filesystem::create_hard_link(FsPath(m_Dir / L"victim"), FsPath(copy));
#else
        std::filesystem::create_symlink(FsPath(m_Dir / L"victim"), FsPath(copy));
#endif
        PackageScript("out State=Success\\n\n");
        // Captures debug output so the test can see whether the "-> Downloading" step ever
        // started.
        test::DebugCapture capture;
        {
            CDownloadInstaller job(log.Callback(), m_Server.WideUrl(kRedirect),
                                   oldFolder + L"/uninst.exe", Folder(), true, true, false);
            job.SetOptions(JobOptions());
            job.Start();
            ASSERT_TRUE(log.WaitFor({2003, 5004}));
        } // every worker has ended here, and with it whatever a report could have started
        EXPECT_EQ(Stages(log.Codes()), c.stages);
        const bool downloaded = capture.Joined().find("-> Downloading") != std::string::npos;
        EXPECT_EQ(downloaded, c.stages.back() == 2003) << "a failed removal starts nothing";
        const auto codes = log.Codes();
        // 1001 and 2001 each appear at most once, even if the removal reports success twice.
        EXPECT_LE(std::count(codes.begin(), codes.end(), 1001), 1);
        EXPECT_LE(std::count(codes.begin(), codes.end(), 2001), 1);
        const auto arguments = test::RecordedArguments(copy);
        ASSERT_EQ(arguments.size(), 4u);
        EXPECT_EQ(arguments[0], test::Utf8(copy));
        EXPECT_EQ(arguments[3], "_?=" + test::Utf8(oldFolder));
        EXPECT_EQ(test::ReadFile(m_Dir / L"victim"), "keep");
        EXPECT_FALSE(std::filesystem::is_symlink(FsPath(copy)));
        EXPECT_EQ(std::filesystem::hard_link_count(FsPath(copy)), 1u);
    }
}

TEST_F(CDownloadInstallerTest, AStoppedJobStartsNoStageAndAStoppedPackageFails)
{
    // The package sleeps 30 s, so it is still running when the job is stopped.
    PackageScript("sleep 30000\nout State=Success\\n\n");
    auto job = MakeJob();
    job->Start();
    ASSERT_TRUE(m_Log.WaitFor({2001}));
    // StopAdvancing returns the stage under way, here Installing because 2001 has been seen.
    // StopChildren then ends the running package, which yields 2004 with kKilledWithoutOutcome and
    // the fixed failure text.
    EXPECT_EQ(job->StopAdvancing(), CDownloadInstaller::Stage::Installing);
    job->StopChildren(false);
    ASSERT_TRUE(m_Log.WaitFor({2003, 2004}));
    EXPECT_EQ(m_Log.Reports().back(),
              (test::Report{2004, PackageInstaller::kKilledWithoutOutcome, L"安装包安装失败"}));
}

TEST_F(CDownloadInstallerTest, AMissingPreviousUninstallerMeansDownloadingAtOnce)
{
    PackageScript("out State=Success\\n\n");
    auto job = MakeJob(m_Dir / L"gone/uninst.exe");
    job->Start();
    ASSERT_TRUE(m_Log.WaitFor({2003, 2004, 1004}));
    job.reset();
    // With no uninstaller at the given path, no 500x reports come first and the stages begin at
    // 1001.
    EXPECT_EQ(Stages(m_Log.Codes()).front(), 1001);
}

TEST_F(CDownloadInstallerTest, AFailedInstallationDeletesThePackage)
{
    PackageScript("out Error=no space\\n\n");
    auto job = MakeJob();
    job->Start();
    ASSERT_TRUE(m_Log.WaitFor({2003, 2004, 1004}));
    job.reset();
    // An Error line yields 2004 with value 1000.0 and the line's text, and the package is still
    // deleted.
    EXPECT_EQ(m_Log.Reports().back(), (test::Report{2004, 1000.0, L"no space"}));
    EXPECT_FALSE(test::Exists(PackagePath()));
}

TEST_F(CDownloadInstallerTest, ThePlatformDownloaderEncodesTheAddressAndReportsItsLastFailure)
{
    m_DownloadType = 2;
    // The file is served only under "+", so the download succeeds only if the space in the address
    // is sent as "+".
    m_Server.PutFile("/files/my+package.exe", m_Package);
    PackageScript("out State=Success\\n\n");
    auto job = MakeJob(L"", "/files/my package.exe");
    job->Start();
    ASSERT_TRUE(m_Log.WaitFor({2003, 2004, 1004}));
    job.reset();
    EXPECT_EQ(m_Log.Codes().back(), 2003);
    EXPECT_EQ(m_Server.Requests().back().path, "/files/my+package.exe") << "a space is sent as +";

    test::ReportLog failing;
    {
        CDownloadInstaller job2(failing.Callback(), m_Server.WideUrl("/files/missing.exe"), L"",
                                Folder(), true, true, false);
        job2.SetOptions(JobOptions());
        job2.Start();
        ASSERT_TRUE(failing.WaitFor({1004}, 30s));
    }
    // The code is compared as a signed 32-bit value widened to double, so a code with its top bit
    // set shows as negative.
    EXPECT_EQ(failing.Reports().back(),
              (test::Report{1004, static_cast<double>(static_cast<std::int32_t>(0x800C0006)),
                            L"URLDownloadToFile"}));
}

// With an empty save path, both downloaders report 1001 then 1004, each with value 1.0, and send
// no request.
TEST_F(CDownloadInstallerTest, WithoutASavePathEitherDownloaderFailsAndStops)
{
    m_Server.PutFile("/files/package.exe", m_Package);
    const std::wstring url = m_Server.WideUrl("/files/package.exe");
    for (const int type : {1, 2}) {
        test::ReportLog log;
        {
            std::unique_ptr<CDownloader> downloader;
            if (type == 1)
                downloader = std::make_unique<CCurlDownloader>(log.Callback(), url, L"");
            else
                downloader = std::make_unique<CUrlFileDownloader>(log.Callback(), url, L"");
            downloader->Start();
            ASSERT_TRUE(log.WaitFor({1004})) << type;
        } // the worker has ended: every report it made is in
        EXPECT_EQ(log.Reports(), (std::vector<test::Report>{{1001, 1.0, L""}, {1004, 1.0, L""}}))
            << type;
    }
    EXPECT_TRUE(m_Server.Requests().empty()) << "nothing was downloaded to nowhere";
}

TEST_F(CDownloadInstallerTest, DestroyingTheJobStopsADownloadInProgress)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        m_DownloadType = type;
        test::ReportLog log;
        // The server holds the GET for 30 s, far longer than the 10 s limit checked below.
        m_Server.Fault("/files/package.exe", "stall", "30", 1, "GET");
        const auto started = std::chrono::steady_clock::now();
        {
            CDownloadInstaller job(log.Callback(), m_Server.WideUrl(kRedirect), L"", Folder(), true,
                                   true, false);
            job.SetOptions(JobOptions());
            job.Start();
            ASSERT_TRUE(log.WaitFor({1001}));
            // The transfer is under way once the server holds the stalled request.
            for (int i = 0; i < 500 && !HasRequest("GET"); ++i)
                std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(HasRequest("GET"));
        } // joins every worker: no report can come after this
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s)
            << "the stall was not waited out";
        const std::vector<int> codes = log.Codes();
        // The download never completed, so no 2001 installation stage may appear.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 2001), 0);
    }
}

} // namespace
