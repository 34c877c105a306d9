#include "install/PackageInstaller.h"

#include "platform/CodePage.h"
#include "support/Reports.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using test::Report;

TEST(PackageInstallerTest, CommandLineCarriesTheFlagsExtraArgumentsAndFolderLast)
{
    struct Case {
        std::wstring folder;
        bool desktop, startMenu, admin;
        std::wstring instCmd;
        std::wstring line;
    };
    const Case cases[] = {
        {L"", true, false, false, L"",
         L"\"/p/__Package_Pelinora.exe\" /S -console=show -version=1.0.0 -adminact=false -dsc=true "
         L"-ssc=false"},
        {L"/opt/My Tovanel", false, true, true, L"/quiet -x=1",
         L"\"/p/__Package_Pelinora.exe\" /S -console=show -version=1.0.0 -adminact=true -dsc=false "
         L"-ssc=true /quiet -x=1 -instdir=\"/opt/My Tovanel\" \"/D=/opt/My Tovanel\""},
        {L"/opt/Tovanel", false, false, false, L"",
         L"\"/p/__Package_Pelinora.exe\" /S -console=show -version=1.0.0 -adminact=false "
         L"-dsc=false "
         L"-ssc=false -instdir=\"/opt/Tovanel\" /D=/opt/Tovanel"},
    };
    for (const auto& c : cases) {
        PackageInstaller installer(nullptr, L"\"/p/__Package_Pelinora.exe\"", c.folder, c.desktop,
                                   c.startMenu, c.admin);
        installer.m_InstCmd = c.instCmd;
        EXPECT_EQ(installer.BuildCommandLine(), c.line);
    }
}

TEST(PackageInstallerTest, StatusLinesBecomeReports)
{
    struct Case {
        std::wstring chunk;
        std::vector<Report> reports;
        int result;
    };
    const std::wstring longText(800, L'x');
    const Case cases[] = {
        {L"Progress=0.25\n", {{2002, 0.25, L""}}, 0},
        {L"Progress=abc", {{2002, 0.0, L""}}, 0},
        {L"InstPath=/opt/\u5B89\u88C5\r\n", {{3000, 0.0, L"/opt/\u5B89\u88C5\r"}}, 0},
        {L"State=Success\nMessage=done\n", {{2003, 0.0, L""}, {3009, 0.0, L"done"}}, 1},
        {L"State= Fail \r\n", {{2004, 0.0, L"安装包安装失败"}}, 1000},
        {L"State=Maybe\n State=Fail\nstate=Fail\n", {}, 0},
        {L"State=Success\nState=Fail\nError=late\n", {{2003, 0.0, L""}}, 1},
        {L"Error=first\nState=Success\n", {{2004, 1000.0, L"first"}}, 1000},
        {L"InstallVersion=1.2.3\n", {}, 0},
        {L"ExePath=/a\nStartExe=/b\n", {{3001, 0.0, L"/a"}, {3001, 0.0, L"/b"}}, 0},
        {L"UninstExePath=/u\nUninstExe=/v\nUninstEp=/w\n",
         {{3002, 0.0, L"/u"}, {3002, 0.0, L"/v"}, {3003, 0.0, L"/w"}},
         0},
        {L"Error=disk full\n", {{2004, 1000.0, L"disk full"}}, 1000},
        {L"TopShowDetention=-1\nFinsihCloseDetention=x\n",
         {{3007, 4294967295.0, L""}, {3008, 0.0, L""}},
         0},
        {L"StartUrl=http://h/start\n", {{3004, 0.0, L"http://h/start"}}, 0},
        {L"StartupStyle=AutoStartup\nStartupStyle= UserStartup\nStartupStyle=NonStartup\n"
         L"StartupStyle=Sometimes\n",
         {{3005, 1.0, L""}, {3005, 2.0, L""}, {3005, 0.0, L""}, {3005, 0.0, L""}},
         0},
        {L"Message=" + longText, {{3009, 0.0, std::wstring(771, L'x')}}, 0},
        {L"Encode=UTF8\nunknown=1\n", {}, 0},
    };
    for (const auto& c : cases) {
        test::ReportLog log;
        PackageInstaller installer(log.Callback(), L"\"p\"", L"", true, true, false);
        EXPECT_EQ(installer.ParseStatus(c.chunk), c.result) << test::Utf8(c.chunk);
        EXPECT_EQ(log.Reports(), c.reports) << test::Utf8(c.chunk);
    }
}

class PackageRunTest : public ::testing::Test {
protected:
    test::TempDir m_Dir;
    test::ReportLog m_Log;
    std::wstring Package() const { return m_Dir / L"__Package_Pelinora.exe"; }

    // Runs the fake package with `script` to the end and returns its reports.
    std::vector<Report> Run(const std::string& script, const std::wstring& folder = L"")
    {
        test::InstallFakeProgram(Package(), script);
        {
            PackageInstaller installer(m_Log.Callback(), L"\"" + Package() + L"\"", folder, true,
                                       true, false);
            installer.Start();
        } // waits for the run
        return m_Log.Reports();
    }
};

TEST_F(PackageRunTest, AnInstallationReportsItsStagesAndFactsInOrder)
{
    const auto reports = Run("out Encode=UTF8\\n\n"
                             "sleep 50\n"
                             "out Progress=0.5\\nInstPath=/opt/\xE5\xAE\x89\xE8\xA3\x85\\n\n"
                             "out StartupStyle=AutoStartup\\r\\nState=Success\\r\\n\n",
                             m_Dir / L"Tovanel Folder");
    const std::vector<Report> expected = {{2001, 0.0, L""}, {2002, 0.0, L""},
                                          {2002, 0.5, L""}, {3000, 0.0, L"/opt/\u5B89\u88C5"},
                                          {3005, 1.0, L""}, {2003, 0.0, L""}};
    EXPECT_EQ(reports, expected);
    const auto arguments = test::RecordedArguments(Package());
    const std::vector<std::string> expectedArguments = {
        test::Utf8(Package()),
        "/S",
        "-console=show",
        "-version=1.0.0",
        "-adminact=false",
        "-dsc=true",
        "-ssc=true",
        "-instdir=" + test::Utf8(m_Dir / L"Tovanel Folder"),
        "/D=" + test::Utf8(m_Dir / L"Tovanel Folder")};
    EXPECT_EQ(arguments, expectedArguments);
}

TEST_F(PackageRunTest, OutcomesAtTheEdgesOfTheOutput)
{
    struct Case {
        const char* name;
        std::string script;
        std::vector<int> codes;
        Report last;
    };
    const Case cases[] = {
        {"a failure written just before exit is never missed",
         "out State=Fail\\n\nexit 0\n",
         {2001, 2002, 2004},
         {2004, 0.0, L"安装包安装失败"}},
        {"no output and a failing exit code still count as installed",
         "exit 3\n",
         {2001, 2002, 2003},
         {2003, 1.0, L""}},
        {"a crash without a word is a failed installation",
         "crash\n",
         {2001, 2002, 2004},
         {2004, PackageInstaller::kKilledWithoutOutcome, L"安装包安装失败"}},
        {"a crash after the word of success still installed",
         "out State=Success\n\nsleep 50\ncrash\n",
         {2001, 2002, 2003},
         {2003, 0.0, L""}},
        {"a second decisive line is no second outcome",
         "out State=Success\n\nsleep 50\nout State=Success\n\nsleep 50\nout State=Fail\n\n",
         {2001, 2002, 2003},
         {2003, 0.0, L""}},
        {"a package that reads its input gets an empty one",
         "readin\nout State=Success\n\n",
         {2001, 2002, 2003},
         {2003, 0.0, L""}},
        {"a descendant that keeps the output open does not hold the installer",
         "out Progress=0.5\n\nspawn 15000\nexit 0\n",
         {2001, 2002, 2002, 2003},
         {2003, 1.0, L""}},
        {"a line split across chunks is two partial lines",
         "out State=Fa\nsleep 200\nout il\\n\n",
         {2001, 2002, 2003},
         {2003, 1.0, L""}},
        {"after a decisive line the rest is drained, not parsed",
         "out State=Success\\n\nsleep 100\nout Message=late\\n\nflood 2000000\n",
         {2001, 2002, 2003},
         {2003, 0.0, L""}},
        {"a chatty standard error never blocks the package",
         "flooderr 2000000\nout State=Success\\n\n",
         {2001, 2002, 2003},
         {2003, 0.0, L""}},
        {"huge output is read to its end",
         "flood 5000000\nout State=Fail\\n\n",
         {2001, 2002, 2004},
         {2004, 0.0, L"安装包安装失败"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::ReportLog log;
        test::InstallFakeProgram(dir / L"pkg.exe", c.script);
        {
            PackageInstaller installer(log.Callback(), L"\"" + (dir / L"pkg.exe") + L"\"", L"",
                                       true, true, false);
            installer.Start();
        }
        EXPECT_EQ(log.Codes(), c.codes);
        ASSERT_FALSE(log.Reports().empty());
        EXPECT_EQ(log.Reports().back(), c.last);
    }
}

TEST_F(PackageRunTest, ADescendantThatKeepsWritingDoesNotHoldTheInstaller)
{
    // The writer goes on for 30 s; the run ends long before, with what was said before the exit.
    const auto reports = Run("out State=Success\\n\nspawnwriter 150\nexit 0\n");
    EXPECT_EQ(reports.back(), (Report{2003, 0.0, L""}));
    EXPECT_FALSE(test::Exists(Package() + L".writer-done"))
        << "the installer waited for the descendant to stop writing";
}

TEST_F(PackageRunTest, AFolderOfAnyNameRunsThePackageWithThatFolder)
{
    // A quote in the folder once ran "<dir>/tool" in place of the package, and a trailing
    // backslash turned into a quote. Windows names hold no quote or line feed, but a blank
    // there runs "<dir>\tool.exe" the same way when the path is not quoted.
#ifdef _WIN32
    const std::wstring planted = m_Dir / L"tool.exe";
    const std::wstring names[] = {L"tool x/Tovanel", L"end\\", L"a %PATH% ^& b \u5B89 \U0001F600"};
#else
    const std::wstring planted = m_Dir / L"tool";
    const std::wstring names[] = {L"tool\"x/Tovanel", L"end\\", L"a \"b\" \\\"c\t\u5B89\nd"};
#endif
    test::InstallFakeProgram(planted, "out Error=the wrong program ran\\n\n");
    for (const std::wstring& name : names) {
        SCOPED_TRACE(test::Utf8(name));
        const std::wstring folder = m_Dir / name;
        test::MakeFolder(folder);
        const std::wstring package = folder + L"/__Package_Pelinora.exe";
        test::InstallFakeProgram(package, "out State=Success\\n\n");
        test::ReportLog log;
        {
            PackageInstaller installer(log.Callback(), L"\"" + package + L"\"", folder, true, true,
                                       false);
            installer.Start();
        }
        EXPECT_EQ(log.Codes(), (std::vector<int>{2001, 2002, 2003}));
        const auto arguments = test::RecordedArguments(package);
        ASSERT_EQ(arguments.size(), 9u);
        EXPECT_EQ(arguments[0], test::Utf8(package));
        EXPECT_EQ(arguments[1], "/S");
        EXPECT_EQ(arguments[7], "-instdir=" + test::Utf8(folder));
        EXPECT_EQ(arguments[8], "/D=" + test::Utf8(folder));
    }
    EXPECT_FALSE(test::Exists(planted + L".args")) << "the planted program did not run";
}

TEST_F(PackageRunTest, TheDeclaredCodePageDecodesTheFollowingChunks)
{
    // "安装" in GBK is B0 B2 D7 B0.
    const auto reports = Run("out Encode=936\\n\nsleep 100\nout Message=\\xB0\\xB2\\xD7\\xB0\\n\n"
                             "sleep 100\nout Encode=abc\\n\nsleep 100\n"
                             "out Message=\xE4\xB8\x8B\\n\n");
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[2], (Report{3009, 0.0, L"\u5B89\u88C5"}));
    // The system code page is UTF-8 on Linux; on Windows it is the ANSI one.
    EXPECT_EQ(
        reports[3],
        (Report{
            3009, 0.0,
            platform::MultiByteToWide("\xE4\xB8\x8B", platform::kCodePageSystem).value_or(L"?")}))
        << "abc falls back to the system code page";
#ifndef _WIN32
    EXPECT_EQ(reports[3].text, L"\u4E0B");
#endif
}

TEST_F(PackageRunTest, APackageThatCannotStartFailsTheInstallation)
{
    {
        PackageInstaller installer(m_Log.Callback(), L"\"" + (m_Dir / L"missing.exe") + L"\"", L"",
                                   true, true, false);
        installer.Start();
    }
    EXPECT_EQ(m_Log.Reports(),
              (std::vector<Report>{{2001, 0.0, L""}, {2002, 0.0, L""}, {2004, 2.0, L""}}));

    test::ReportLog empty;
    {
        PackageInstaller installer(empty.Callback(), L"", L"", true, true, false);
        installer.Start();
    }
    EXPECT_EQ(empty.Reports(),
              (std::vector<Report>{
                  {2001, 0.0, L""}, {2004, 1.0, L""}, {2002, 0.0, L""}, {2004, 2.0, L""}}));
}

} // namespace
