/*
 * Tests UnInstaller, which is given a report callback, the path of an uninstaller copy and the old
 * install folder, then builds a command line, runs the copy and turns the lines it prints into
 * reports. The cases check how the command line is quoted, which reports each kind of output
 * produces, that unusual paths still reach the right program with exact arguments, and that a
 * missing copy fails at once. Each run installs a fake program driven by a small script and later
 * reads back the arguments it recorded. Each uninstaller is destroyed at the end of an inner
 * block, so its reports are complete before they are compared.
 */
#include "install/UnInstaller.h"

#include "support/Reports.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using test::Report;

TEST(UnInstallerTest, PathsAreQuotedOnlyWhereTheyNeedIt)
{
    struct Case {
        std::wstring copy, folder, line;
    };
    const Case cases[] = {
        {L"/run/user/1000/~ValkoTemp/QZPelinora_un_asa.exe", L"/opt/Tovanel",
         L"/run/user/1000/~ValkoTemp/QZPelinora_un_asa.exe /S -console=show _?=/opt/Tovanel"},
        {L"/tmp dir/~ValkoTemp/QZPelinora_un_asa.exe", L"/opt/Old Tovanel",
         L"\"/tmp dir/~ValkoTemp/QZPelinora_un_asa.exe\" /S -console=show \"_?=/opt/Old Tovanel\""},
        {L"/t/un.exe", LR"(/opt/x"y\)", LR"(/t/un.exe /S -console=show "_?=/opt/x\"y\\")"},
    };
    for (const auto& c : cases) {
        // No callback is given because BuildCommandLine only builds the string and nothing is run.
        UnInstaller uninstaller(nullptr, c.copy, c.folder);
        EXPECT_EQ(uninstaller.BuildCommandLine(), c.line);
    }
}

// In these scripts, "out" prints its text, with a literal backslash-n between output lines. A real
// line feed ends a script command, and "sleep 100" pauses between commands. The cases show the
// first State or Error line deciding the outcome and later decisive lines being ignored, while
// Progress lines are still reported. A run that prints nothing ends in 5003 with value 1.0 even
// when it exits with 1.
TEST(UnInstallerTest, OutcomesOfARun)
{
    struct Case {
        const char* name;
        std::string script;
        std::vector<Report> reports;
    };
    const Case cases[] = {
        {"silence is success", "exit 1\n", {{5002, 0.0, L""}, {5003, 1.0, L""}}},
        {"success line",
         "out Progress=0.5\\nState=Success\\n\n",
         {{5002, 0.0, L""}, {5002, 0.5, L""}, {5003, 0.0, L""}}},
        {"output after the decision is still reported",
         "out State=Success\\n\nsleep 100\nout Progress=0.9\\n\n",
         {{5002, 0.0, L""}, {5003, 0.0, L""}, {5002, 0.9, L""}}},
        {"the first decisive line decides",
         "out State=Fail\\n\nsleep 100\nout State=Success\\n\n",
         {{5002, 0.0, L""}, {5004, 0.0, L"安装包卸载失败"}}},
        {"success told twice is one success",
         "out State=Success\\nState=Success\\n\nsleep 100\nout State=Success\\nError=x\\n\n",
         {{5002, 0.0, L""}, {5003, 0.0, L""}}},
        {"error line", "out Error=in use\\n\n", {{5002, 0.0, L""}, {5004, 0.0, L"in use"}}},
        {"a failure just before exit",
         "out State=Fail\\n\n",
         {{5002, 0.0, L""}, {5004, 0.0, L"安装包卸载失败"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::ReportLog log;
        const std::wstring copy = dir / L"QZPelinora_un_asa.exe";
        test::InstallFakeProgram(copy, c.script);
        {
            // The destructor at the closing brace ends the run, so every report is in the log
            // before the check below.
            UnInstaller uninstaller(log.Callback(), copy, L"/opt/Old Tovanel");
            uninstaller.Start();
        }
        EXPECT_EQ(log.Reports(), c.reports);
        // The expected list has four separate arguments, so the quoted folder with its blank
        // arrives as one argument without its quotes.
        const std::vector<std::string> arguments = {test::Utf8(copy), "/S", "-console=show",
                                                    "_?=/opt/Old Tovanel"};
        EXPECT_EQ(test::RecordedArguments(copy), arguments);
    }
}

// The planted program sits where a path cut short at the quote or blank would point. If it ran, it
// would report its Error line and leave an ".args" file.
TEST(UnInstallerTest, AnyPathRunsThatProgramWithThoseArguments)
{
    // A quote in the folder once ended the program path early: "<dir>/tool" ran instead.
    test::TempDir dir;
#ifdef _WIN32
    // No quotes or line feeds in Windows names; blanks and a trailing backslash are the risk.
    const std::wstring planted = dir / L"tool.exe";
    // The expected arguments below require %PATH% and ^& to reach the program literally, not
    // expanded or interpreted.
    const std::wstring folder = dir / L"tool x %PATH% ^& \u5B89\\";
#else
    const std::wstring planted = dir / L"tool";
    const std::wstring folder = dir / L"tool\"x \\ \u5B89\ny\\";
#endif
    test::InstallFakeProgram(planted, "out Error=the wrong program ran\\n\n");
    test::MakeFolder(folder);
    const std::wstring copy = folder + L"/QZPelinora_un_asa.exe";
    test::InstallFakeProgram(copy, "out State=Success\\n\n");
    test::ReportLog log;
    {
        UnInstaller uninstaller(log.Callback(), copy, folder);
        uninstaller.Start();
    }
    EXPECT_EQ(log.Reports(), (std::vector<Report>{{5002, 0.0, L""}, {5003, 0.0, L""}}));
    const std::vector<std::string> arguments = {test::Utf8(copy), "/S", "-console=show",
                                                "_?=" + test::Utf8(folder)};
    EXPECT_EQ(test::RecordedArguments(copy), arguments);
    // The fake program records its arguments in a file named after itself plus ".args", so no such
    // file means it never ran.
    EXPECT_FALSE(test::Exists(planted + L".args")) << "the planted program did not run";
}

TEST(UnInstallerTest, OnlyUtf8IsAKnownEncoding)
{
    test::TempDir dir;
    test::ReportLog log;
    const std::wstring copy = dir / L"un.exe";
    // After Encode=936 the uninstaller still decodes with the system code page, so GBK bytes
    // are not read as GBK.
    test::InstallFakeProgram(copy, "out Encode=936\\n\nsleep 100\nout Error=\\xB0\\xB2\\n\n");
    {
        UnInstaller uninstaller(log.Callback(), copy, L"/opt/old");
        uninstaller.Start();
    }
    // There are two reports: the start, then the Error line's failure. Only the second one's text
    // is checked.
    ASSERT_EQ(log.Reports().size(), 2u);
    EXPECT_NE(log.Reports()[1].text, L"\u5B89");
}

TEST(UnInstallerTest, AMissingCopyFailsAtOnce)
{
    test::ReportLog log;
    {
        UnInstaller uninstaller(log.Callback(), L"/nonexistent/QZPelinora_un_asa.exe", L"/opt/old");
        uninstaller.Start();
    }
    // Only one report is expected, a 5004 with value 1.0 and no 5002 before it, so nothing is
    // launched when the copy is missing.
    EXPECT_EQ(log.Reports(), (std::vector<Report>{{5004, 1.0, L"可执行卸载文件不存在"}}));
}

} // namespace
