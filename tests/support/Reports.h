#pragma once

#include "util/StatusCallback.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace test {

struct Report {
    int code;
    double value;
    std::wstring text;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& report);

// Collects status reports from any thread.
class ReportLog {
public:
    StatusCallback Callback();
    std::vector<Report> Reports() const;
    std::vector<int> Codes() const;

    // Waits until a report with one of `codes` has arrived; false after the timeout.
    bool WaitFor(std::initializer_list<int> codes,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<Report> m_Reports;
};

// Puts the fake package program at `path` with its script beside it.
void InstallFakeProgram(const std::wstring& path, const std::string& script);

// The arguments the fake program at `path` was started with, the program first.
std::vector<std::string> RecordedArguments(const std::wstring& path);

} // namespace test
