/*
 * Builds the silent-install command line from the constructor's options and the public fields,
 * then runs the package on a worker thread and hands each decoded chunk of its output to
 * ParseStatus. ParseStatus turns key=value lines into report calls and can change the code page
 * kept for decoding. m_Decided is cleared at the start of each run and set by the first State= or
 * Error= line that decides; from then on every later chunk is skipped. When no line decided, Run
 * reports an outcome from how the child ended.
 */
#include "install/PackageInstaller.h"

#include "install/StatusOutput.h"
#include "platform/CodePage.h"
#include "platform/CommandLineSplit.h"

#include <cstdint>

namespace {

const wchar_t* Flag(bool value)
{
    return value ? L"true" : L"false";
}

// "UTF8", "ACP" or a code page number; anything else is the system code page.
unsigned CodePageOf(const std::wstring& value)
{
    if (value == L"UTF8")
        return platform::kCodePageUtf8;
    // At most nine digits, so the largest accepted value, 999999999, fits in unsigned; an empty
    // value, "ACP", signs or blanks give the system code page.
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of(L"0123456789") != std::wstring::npos)
        return platform::kCodePageSystem;
    // For example "936" gives 936 and "65001" gives 65001.
    return static_cast<unsigned>(std::stoul(value));
}

} // namespace

PackageInstaller::PackageInstaller(StatusCallback report, std::wstring packageCommand,
                                   std::wstring installFolder, bool desktopShortcut,
                                   bool startMenuShortcut, bool adminAct)
    : m_InstallFolder(std::move(installFolder))
    , m_DesktopShortcut(desktopShortcut)
    , m_StartMenuShortcut(startMenuShortcut)
    , m_AdminAct(adminAct)
    , m_Report(std::move(report))
    , m_PackageCommand(std::move(packageCommand))
{
}

PackageInstaller::~PackageInstaller()
{
    // The worker is reset before the destructor's body ends, so the run finishes while every
    // member it uses still exists.
    m_Worker.reset();
}

void PackageInstaller::Start()
{
    // Built on the calling thread before the worker exists, so the public fields set for this
    // start are read once and the worker only reads m_CommandLine.
    m_CommandLine = BuildCommandLine();
    m_Worker.reset(); // waits for the previous run
    // The child is reset only after the previous worker has ended, so no running worker still uses
    // it.
    m_Child.Reset();
    // The worker gets `this`; the destructor's wait keeps the object alive for the whole run.
    m_Worker = std::make_unique<Utils::Thread>(
        [](void* self) { static_cast<PackageInstaller*>(self)->Run(); }, this, L"ABDEF");
    m_Worker->Resume();
}

std::wstring PackageInstaller::BuildCommandLine() const
{
    // The package command, written so that a quote inside the path can't spill into the
    // arguments (the same text for any other path).
    std::wstring line =
        platform::QuoteProgram(PackagePath(), true) + L" /S -console=show -version=1.0.0";
    // With adminAct true, desktopShortcut false and startMenuShortcut true this appends "
    // -adminact=true -dsc=false -ssc=true".
    line += std::wstring(L" -adminact=") + Flag(m_AdminAct);
    line += std::wstring(L" -dsc=") + Flag(m_DesktopShortcut);
    line += std::wstring(L" -ssc=") + Flag(m_StartMenuShortcut);
    // The extra arguments are appended unquoted, so any quoting they need must already be in
    // m_InstCmd.
    if (!m_InstCmd.empty())
        line += L" " + m_InstCmd;
    // The folder may hold any character: it is quoted so that the package reads it back whole.
    if (!m_InstallFolder.empty()) {
        // The folder goes to the package twice: quoted after -instdir=, and as one quoted "/D="
        // argument that holds the folder.
        line += L" -instdir=" + platform::QuoteArgument(m_InstallFolder, true);
        line += L" " + platform::QuoteArgument(L"/D=" + m_InstallFolder);
    }
    return line;
}

std::wstring PackageInstaller::PackagePath() const
{
    // The command is the path in quotes; the path itself may hold quotes too.
    if (m_PackageCommand.size() >= 2 && m_PackageCommand.front() == L'"' &&
        m_PackageCommand.back() == L'"')
        return m_PackageCommand.substr(1, m_PackageCommand.size() - 2);
    return m_PackageCommand;
}

void PackageInstaller::Stop(bool force)
{
    m_Child.Stop(force);
}

void PackageInstaller::Run()
{
    m_Report(report::kInstallStarted, 0.0, L"");
    if (m_PackageCommand.empty())
        m_Report(report::kInstallFailed, 1.0, L"");
    m_Report(report::kInstallProgress, 0.0, L"");

    // Cleared before the child starts, so one run's decision never hides the next run's lines.
    m_Decided = false;
    const std::optional<int> endingSignal =
        m_Child.Run(PackagePath(), m_CommandLine, m_OutputCodePage, [&](const std::wstring& chunk) {
            // Once a line has decided, whole chunks are skipped, including later Progress= and
            // Encode= lines.
            if (!m_Decided)
                ParseStatus(chunk);
        });
    if (m_Ended)
        m_Ended();
    // With no ending signal from the child's run the failure report carries 2.0, and nothing else
    // is reported for the run.
    if (!endingSignal) {
        m_Report(report::kInstallFailed, 2.0, L"");
        return;
    }
    if (!m_Decided) {
        // Without a word on the outcome a package that ended by itself counts as installed
        // (its exit code is not consulted); one that was killed or crashed did not install.
        if (*endingSignal != 0)
            m_Report(report::kInstallFailed, kKilledWithoutOutcome, L"安装包安装失败");
        else
            m_Report(report::kInstalled, 1.0, L"");
    }
}

int PackageInstaller::ParseStatus(const std::wstring& text)
{
    using namespace status_output;
    // Reflects only a decision made in this chunk; a chunk read after the decision returns 0.
    int result = 0;
    for (const std::wstring_view line : Lines(text)) {
        if (auto value = ValueOf(line, L"Progress=")) {
            // "Progress=42.5" reports 42.5; "Progress=abc" reports 0.0.
            m_Report(report::kInstallProgress, Number(*value), L"");
        } else if (auto value = ValueOf(line, L"InstPath=")) {
            m_Report(report::kInstallPath, 0.0, Text(*value));
        } else if (auto value = ValueOf(line, L"State=")) {
            // The first decisive line decides; a later one is not another outcome.
            const std::wstring state = Trimmed(Text(*value));
            // The value is trimmed, so "State=Success\r" from a CRLF line still matches; any other
            // state is ignored.
            if (!m_Decided && state == L"Success") {
                m_Report(report::kInstalled, 0.0, L"");
                result = kInstalled;
                m_Decided = true;
            } else if (!m_Decided && state == L"Fail") {
                m_Report(report::kInstallFailed, 0.0, L"安装包安装失败");
                result = kFailed;
                m_Decided = true;
            }
        } else if (ValueOf(line, L"InstallVersion=")) {
            // recognised and consumed
        } else if (auto value = ValueOf(line, L"ExePath=")) {
            m_Report(report::kExecutablePath, 0.0, Text(*value));
        } else if (auto value = ValueOf(line, L"StartExe=")) {
            m_Report(report::kExecutablePath, 0.0, Text(*value));
        } else if (auto value = ValueOf(line, L"UninstExePath=")) {
            m_Report(report::kUninstallerPath, 0.0, Text(*value));
        } else if (auto value = ValueOf(line, L"UninstExe=")) {
            m_Report(report::kUninstallerPath, 0.0, Text(*value));
        } else if (auto value = ValueOf(line, L"UninstEp=")) {
            m_Report(report::kUninstallEntry, 0.0, Text(*value));
        } else if (auto value = ValueOf(line, L"Error=")) {
            if (!m_Decided) {
                // The failure report carries 1000.0 and the error text, cut like any text value.
                m_Report(report::kInstallFailed, 1000.0, Text(*value));
                result = kFailed;
                m_Decided = true;
            }
        } else if (auto value = ValueOf(line, L"TopShowDetention=")) {
            // The integer passes through uint32_t, so "-1" reports 4294967295 and a value with no
            // number reports 0.
            m_Report(report::kTopShowDetention,
                     static_cast<double>(static_cast<std::uint32_t>(Integer(*value))), L"");
        } else if (auto value = ValueOf(line, L"FinsihCloseDetention=")) {
            m_Report(report::kFinishCloseDetention,
                     static_cast<double>(static_cast<std::uint32_t>(Integer(*value))), L"");
        } else if (auto value = ValueOf(line, L"StartUrl=")) {
            m_Report(report::kStartUrl, 0.0, Text(*value));
        } else if (auto value = ValueOf(line, L"StartupStyle=")) {
            const std::wstring style = Trimmed(Text(*value));
            // "AutoStartup" reports 1.0, "UserStartup" 2.0, anything else 0.0.
            const double code = style == L"AutoStartup" ? 1.0 : style == L"UserStartup" ? 2.0 : 0.0;
            m_Report(report::kStartupStyle, code, L"");
        } else if (auto value = ValueOf(line, L"Encode=")) {
            // Only the stored code page changes; the chunk being parsed was already decoded with
            // the previous one.
            m_OutputCodePage = CodePageOf(Trimmed(Text(*value)));
        } else if (auto value = ValueOf(line, L"Message=")) {
            m_Report(report::kMessage, 0.0, Text(*value));
        }
    }
    return result;
}
