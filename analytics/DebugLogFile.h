#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace usage_analytics {

struct DebugLogRecord {
    std::string time;
    std::string level;
    std::string message;
};

// The tracker's debug log: one line per entry, "time<TAB>level<TAB>message". Every operation
// holds the log's mutex.
class DebugLogFile {
public:
    virtual ~DebugLogFile() = default;

    // Fills `records` with up to `count` entries from line `startLine` on.
    virtual void ReadLines(std::vector<DebugLogRecord>& records, unsigned startLine,
                           unsigned count);
    // Empties the file.
    virtual void Clear();

    void Open(const std::string& path);
    // Tabs and line breaks in the message become blanks, so one call writes one line.
    void Write(const std::string& time, const std::string& level, const std::string& message);

    static constexpr std::size_t kLineBytes = 1024;

private:
    std::mutex m_Mutex;
    std::string m_Path;
    std::fstream m_Stream;
    long m_LineCounter = -1;
    std::streamoff m_ReadOffset = 0; // where the line after m_LineCounter lines starts
};

} // namespace usage_analytics
