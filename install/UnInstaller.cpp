#include "install/UnInstaller.h"

#include "install/ChildProcess.h"
#include "install/StatusOutput.h"
#include "platform/FileSystem.h"
#include "util/WideFormat.h"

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
    m_Worker = std::make_unique<Utils::Thread>(
        [](void* self) { static_cast<UnInstaller*>(self)->Run(); }, this, L"UnInstaller");
    m_Worker->Resume();
}

std::wstring UnInstaller::BuildCommandLine() const
{
    constexpr std::size_t kBufferChars = 512;
    wchar_t buffer[kBufferChars];
    const std::size_t length =
        util::FormatWide(buffer, kBufferChars, L"%ls /S -console=show _?=%ls",
                         m_UninstallerPath.c_str(), m_OldFolder.c_str());
    // A line that does not fit is not cut into a different command: it is refused at launch.
    return length < kBufferChars ? std::wstring(buffer, length) : std::wstring();
}

void UnInstaller::Run()
{
    if (!platform::PathExists(m_UninstallerPath)) {
        m_Report(5004, 1.0, L"可执行卸载文件不存在");
        return;
    }
    m_Report(5002, 0.0, L"");

    ChildProcess child;
    try {
        if (m_CommandLine.empty())
            throw std::runtime_error("command line too long");
        child.Launch(m_CommandLine);
    } catch (const std::runtime_error&) {
        m_Report(5004, 2.0, L"");
        return;
    }
    bool assumeSuccess = true;
    status_output::ReadToEnd(child, m_OutputCodePage, [&](const std::wstring& chunk) {
        if (ParseStatus(chunk) != 0)
            assumeSuccess = false;
    });
    child.WaitForEnd();
    if (assumeSuccess)
        m_Report(5003, 1.0, L"");
}

int UnInstaller::ParseStatus(const std::wstring& text)
{
    using namespace status_output;
    int result = 0;
    for (const std::wstring_view line : Lines(text)) {
        if (auto value = ValueOf(line, L"Progress=")) {
            m_Report(5002, Number(*value), L"");
        } else if (auto value = ValueOf(line, L"Error=")) {
            m_Report(5004, 0.0, Text(*value));
            result = 1000;
        } else if (auto value = ValueOf(line, L"State=")) {
            const std::wstring state = Trimmed(Text(*value));
            if (state == L"Success") {
                m_Report(5003, 0.0, L"");
                result = 1;
            } else if (state == L"Fail") {
                m_Report(5004, 0.0, L"安装包卸载失败");
                result = 1000;
            }
        } else if (auto value = ValueOf(line, L"Encode=")) {
            m_OutputCodePage = Trimmed(Text(*value)) == L"UTF8" ? 65001 : 0;
        }
    }
    return result;
}
