/*
 * Runs the old uninstaller on a worker thread and turns its line-based status output into progress
 * and outcome reports through the callback. Start builds the command line and resets the shared
 * child before the worker starts, so Run finds a ready line and no stop left from an earlier run.
 * ParseStatus is called on the worker for each chunk and records in m_Decided whether an outcome
 * was already reported, which Run checks once the child has ended.
 */
#include "install/UnInstaller.h"

#include "install/StatusOutput.h"
#include "platform/CodePage.h"
#include "platform/CommandLineSplit.h"
#include "platform/FileSystem.h"

UnInstaller::UnInstaller(StatusCallback report, std::wstring uninstallerPath,
                         std::wstring oldFolder)
    : m_Report(std::move(report))
    , m_UninstallerPath(std::move(uninstallerPath))
    , m_OldFolder(std::move(oldFolder))
{
}

UnInstaller::~UnInstaller()
{
    m_Worker.reset();
}

void UnInstaller::Start()
{
    m_CommandLine = BuildCommandLine();
    m_Child.Reset();
    m_Worker = std::make_unique<Utils::Thread>(
        [](void* self) { static_cast<UnInstaller*>(self)->Run(); }, this, L"UnInstaller");
    m_Worker->Resume();
}

std::wstring UnInstaller::BuildCommandLine() const
{
    // The limit counts characters without a terminator: a 511-character line passes, a
    // 512-character one is refused.
    constexpr std::size_t kBufferChars = 512;
    // Paths are quoted where they need it, so that the child reads back exactly these two.
    const std::wstring line = platform::QuoteProgram(m_UninstallerPath) + L" /S -console=show " +
                              platform::QuoteArgument(L"_?=" + m_OldFolder);
    // A line that does not fit is not cut into a different command: it is refused at launch.
    return line.size() < kBufferChars ? line : std::wstring();
}

void UnInstaller::Run()
{
    if (!platform::PathExists(m_UninstallerPath)) {
        m_Report(report::kRemoveFailed, 1.0, L"可执行卸载文件不存在");
        return;
    }
    m_Report(report::kRemoveProgress, 0.0, L"");

    // Cleared for each run, so a decisive line from an earlier run does not silence this run's
    // final report.
    m_Decided = false;
    const std::optional<int> endingSignal =
        m_CommandLine.empty() // too long for the command-line buffer
            ? std::nullopt
            : m_Child.Run(m_UninstallerPath, m_CommandLine, m_OutputCodePage,
                          [&](const std::wstring& chunk) { ParseStatus(chunk); });
    // nullopt covers both a refused command line and a failed launch; both are reported as failure
    // with value 2.0, apart from the 1.0 of a missing file.
    if (!endingSignal) {
        m_Report(report::kRemoveFailed, 2.0, L"");
        return;
    }
    if (!m_Decided)
        m_Report(report::kRemoved, 1.0, L""); // no word on the outcome: assumed removed
}

void UnInstaller::Stop(bool force)
{
    m_Child.Stop(force);
}

int UnInstaller::ParseStatus(const std::wstring& text)
{
    using namespace status_output;
    int result = 0;
    // A chunk may hold several lines; each line is tried against the keys in this order and taken
    // by the first one ValueOf finds.
    for (const std::wstring_view line : Lines(text)) {
        if (auto value = ValueOf(line, L"Progress=")) {
            m_Report(report::kRemoveProgress, Number(*value), L"");
        } else if (auto value = ValueOf(line, L"Error=")) {
            // The first decisive line decides; a later one is not another outcome.
            if (!m_Decided) {
                m_Report(report::kRemoveFailed, 0.0, Text(*value));
                result = 1000;
                m_Decided = true;
            }
        } else if (auto value = ValueOf(line, L"State=")) {
            const std::wstring state = Trimmed(Text(*value));
            if (!m_Decided && state == L"Success") {
                m_Report(report::kRemoved, 0.0, L"");
                result = 1;
                m_Decided = true;
            } else if (!m_Decided && state == L"Fail") {
                m_Report(report::kRemoveFailed, 0.0, L"安装包卸载失败");
                result = 1000;
                m_Decided = true;
            }
        } else if (auto value = ValueOf(line, L"Encode=")) {
            // m_OutputCodePage is the variable Run hands to the reader by reference, so the change
            // can reach the chunks read after this one; any value but UTF8 selects the system code
            // page.
            m_OutputCodePage = Trimmed(Text(*value)) == L"UTF8" ? platform::kCodePageUtf8
                                                                : platform::kCodePageSystem;
        }
    }
    // The result reflects only a decision made in this chunk; a chunk that comes after a decision
    // returns 0.
    return result;
}
