/*
 * Keeps a tab-separated debug log behind one mutex: Open picks the file, Write appends one
 * flattened line, ReadLines pages through it and Clear empties it. ReadLines remembers how many
 * lines it has passed and the byte offset after them, so reading forward continues from there.
 * Asking for an earlier line, or calling Clear, makes it restart from the top.
 */
#include "analytics/DebugLogFile.h"

#include "util/TextConversion.h"

namespace usage_analytics {

namespace {

// The search resumes after the inserted text, so a replacement that itself contains the searched
// text is not replaced again.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

void DebugLogFile::Open(const std::string& path)
{
    // Reopening the path already open keeps the stream and the remembered read position.
    if (!path.empty() && path == m_Path)
        return;
    std::lock_guard lock(m_Mutex);
    if (m_Stream.is_open())
        m_Stream.close();
    m_LineCounter = 0;
    m_ReadOffset = 0;
    // When the file can't be read, an empty one is created before the read-write open.
    if (!std::ifstream(PathFromUtf8(path)).good())
        std::ofstream(PathFromUtf8(path)).close();
    m_Stream.open(PathFromUtf8(path), std::ios::in | std::ios::out | std::ios::app);
    m_Path = path;
}

void DebugLogFile::Write(const std::string& time, const std::string& level,
                         const std::string& message)
{
    std::lock_guard lock(m_Mutex);
    if (!m_Stream.is_open())
        return;
    std::string line = message;
    // "\r\n" is handled first, so a Windows line break becomes one blank instead of two.
    ReplaceAll(line, "\r\n", " ");
    ReplaceAll(line, "\n", " ");
    ReplaceAll(line, "\t", " ");
    // Clears the stream's error bits, so a failed earlier operation doesn't block this write.
    m_Stream.clear();
    m_Stream.seekp(0, std::ios::end);
    m_Stream << time << '\t' << level << '\t' << line << '\n';
    m_Stream.flush();
}

void DebugLogFile::ReadLines(std::vector<DebugLogRecord>& records, unsigned startLine,
                             unsigned count)
{
    records.clear();
    std::lock_guard lock(m_Mutex);
    if (!m_Stream.is_open())
        return;
    // Reading keeps a position of its own: the appending stream's position is at the end.
    std::ifstream file(PathFromUtf8(m_Path), std::ios::binary);
    // A request for a line before the remembered one, or the -1 left by Clear, starts over at byte
    // 0.
    if (static_cast<long>(startLine) < m_LineCounter || m_LineCounter < 0) {
        m_ReadOffset = 0;
        m_LineCounter = 0;
    }
    file.seekg(m_ReadOffset);
    std::string line;
    // Skips forward from the remembered position: with a counter of 3 and a startLine of 5, two
    // lines are skipped.
    while (m_LineCounter < static_cast<long>(startLine) && std::getline(file, line))
        ++m_LineCounter;
    unsigned read = 0;
    // As a do-while, the loop reads one line even when count is 0.
    do {
        if (!std::getline(file, line))
            break;
        ++m_LineCounter;
        ++read;
        if (line.size() > kLineBytes - 1)
            line.resize(kLineBytes - 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        // Empty lines and lines with fewer than two tabs are counted but give no record; fields
        // after the third are dropped.
        if (!line.empty() && fields.size() > 2)
            records.push_back({fields[0], fields[1], fields[2]});
    } while (read < count);
    // Reading to the end sets eof, which makes tellg fail, so the flags are cleared first; a tellg
    // that still fails saves offset 0.
    file.clear();
    const std::streamoff at = file.tellg();
    m_ReadOffset = at < 0 ? 0 : at;
}

void DebugLogFile::Clear()
{
    std::lock_guard lock(m_Mutex);
    if (m_Stream.is_open()) {
        m_Stream.clear();
        m_Stream.seekg(0);
        m_Stream.seekp(0);
    }
    // -1 makes the next ReadLines restart from the top.
    m_LineCounter = -1;
    m_ReadOffset = 0;
    if (!m_Path.empty()) {
        // The file is rewritten as one empty line, which ReadLines counts but turns into no
        // record.
        std::ofstream truncated(PathFromUtf8(m_Path), std::ios::trunc);
        truncated << '\n';
    }
}

} // namespace usage_analytics
