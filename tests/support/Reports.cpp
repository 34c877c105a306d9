/*
 * Collects status reports from any thread under one mutex, with a condition variable so a test can
 * wait for a code, and sets up and reads back the fake package program: its copy and script, then
 * the arguments it recorded.
 */
#include "support/Reports.h"

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sstream>

namespace test {

std::ostream& operator<<(std::ostream& out, const Report& report)
{
    return out << "(" << report.code << ", " << report.value << ", \"" << Utf8(report.text)
               << "\")";
}

StatusCallback ReportLog::Callback()
{
    // Captures this, so the log must outlive the callback; notify_all wakes any WaitFor.
    return [this](int code, double value, const std::wstring& text) {
        std::lock_guard lock(m_Mutex);
        m_Reports.push_back({code, value, text});
        m_Changed.notify_all();
    };
}

std::vector<Report> ReportLog::Reports() const
{
    std::lock_guard lock(m_Mutex);
    return m_Reports;
}

std::vector<int> ReportLog::Codes() const
{
    std::vector<int> codes;
    for (const auto& report : Reports())
        codes.push_back(report.code);
    return codes;
}

bool ReportLog::WaitFor(std::initializer_list<int> codes, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_Mutex);
    // The predicate is checked before any wait, so a report that came earlier returns true at
    // once.
    return m_Changed.wait_for(lock, timeout, [&] {
        for (const auto& report : m_Reports)
            for (int code : codes)
                if (report.code == code)
                    return true;
        return false;
    });
}

void InstallFakeProgram(const std::wstring& path, const std::string& script)
{
    const std::string fake = TOVANEL_FAKE_PACKAGE;
    // A failed copy returns from this function, so no script is written.
    ASSERT_TRUE(platform::CopyFileReplacing(std::wstring(fake.begin(), fake.end()), path));
    WriteFile(path + L".script", script);
}

std::vector<std::string> RecordedArguments(const std::wstring& path)
{
    std::vector<std::string> arguments;
    std::istringstream lines(ReadFile(path + L".args"));
    for (std::string line; std::getline(lines, line);) {
        std::string argument;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Backslash-n becomes a newline and a backslash keeps the next character, so a\nb\\c
            // yields a, newline, b\c.
            if (line[i] == '\\' && i + 1 < line.size())
                argument.push_back(line[++i] == 'n' ? '\n' : line[i]);
            else
                argument.push_back(line[i]);
        }
        arguments.push_back(argument);
    }
    return arguments;
}

} // namespace test
