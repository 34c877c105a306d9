/*
 * Holds serialized messages in a capped deque, merges leftovers from a staging file once, and
 * uploads them in batches through CollectorSender. AddRecord stores one JSON line per message and
 * evicts the oldest when over capacity. Each flush first merges the staging file, then sends JSON
 * arrays of up to kBatchSize records and puts failed ones back. Close writes the remaining records
 * to the staging file, one per line, and drops the sender.
 */
#include "analytics/RecordQueue.h"

#include "analytics/PropertySet.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "util/TextConversion.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace usage_analytics {

namespace {

// Blank lines, or lines not both starting with '{' and ending with '}', are skipped as
// non-records.
bool IsRecordLine(const std::string& line)
{
    return !line.empty() && line.front() == '{' && line.back() == '}';
}

// Reads the file's lines, skipping any longer than the limit without holding them.
template <typename Take>
void ForEachStagingLine(const std::string& path, Take take)
{
    // A missing or unreadable file gives no lines, because the first read fails with gcount 0.
    std::ifstream file(PathFromUtf8(path), std::ios::binary);
    std::string line;
    bool tooLong = false;
    char chunk[65536];
    // An over-long line is still read through to its newline, but it is then dropped whole, so
    // memory per line stays bounded.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        const std::streamsize got = file.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            if (chunk[i] != '\n') {
                if (line.size() < RecordQueue::kMaxStagingLine)
                    line.push_back(chunk[i]);
                else
                    tooLong = true;
                continue;
            }
            // The trailing carriage return is removed so CRLF files still give lines that end in
            // '}'.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!tooLong)
                take(line);
            line.clear();
            tooLong = false;
        }
    }
    // A last line without a newline is still passed on.
    if (!tooLong && !line.empty()) {
        if (line.back() == '\r')
            line.pop_back();
        take(line);
    }
}

} // namespace

RecordQueue::RecordQueue(std::string serverUrl, std::string stagingFilePath)
    : m_StagingFilePath(std::move(stagingFilePath))
    , m_Sender(std::make_unique<CollectorSender>(std::move(serverUrl)))
{
}

RecordQueue::~RecordQueue()
{
    Close();
}

std::size_t RecordQueue::Size() const
{
    std::lock_guard lock(m_QueueLock);
    return m_Records.size();
}

void RecordQueue::AddRecord(const PropertySet& message)
{
    std::string text = message.ToJson();
    if (m_Verbose)
        std::cout << "add record:" << text << std::endl;
    std::lock_guard lock(m_QueueLock);
    m_Records.push_back(std::move(text));
    // Eviction takes from the front: with 1024 records queued, adding one more drops the oldest.
    if (m_Records.size() > kCapacity) {
        m_Records.pop_front();
        if (m_Verbose)
            std::cout << "record is full, delete record" << std::endl;
    }
}

void RecordQueue::ReadStagingFile()
{
    std::lock_guard lock(m_QueueLock);
    if (!m_StagingPending)
        return;
    // This is the room left; with 1000 queued it is 24. The min() stops the unsigned subtraction
    // from wrapping at or above capacity.
    const std::size_t free = kCapacity - std::min(kCapacity, m_Records.size());
    if (free > 0) {
        std::deque<std::string> restored;
        ForEachStagingLine(m_StagingFilePath, [&](const std::string& line) {
            if (!IsRecordLine(line))
                return;
            restored.push_back(line);
            if (restored.size() > free)
                restored.pop_front();
        });
        // Restored records go in front of those added since construction, as they are older.
        m_Records.insert(m_Records.begin(), restored.begin(), restored.end());
    }
    // The file is emptied even when free is 0, so any lines not taken are discarded.
    const std::ofstream emptied(PathFromUtf8(m_StagingFilePath),
                                std::ios::binary | std::ios::trunc);
    m_StagingPending = false;
}

bool RecordQueue::FlushBatch()
{
    ReadStagingFile();
    std::lock_guard flush(m_FlushLock);
    std::deque<std::string> batch;
    {
        std::lock_guard lock(m_QueueLock);
        if (!m_Sender)
            return false; // closed
        const std::size_t n = std::min(m_Records.size(), kBatchSize);
        if (n == 0)
            return true;
        batch.assign(m_Records.begin(), m_Records.begin() + static_cast<std::ptrdiff_t>(n));
        // The batch leaves the queue before the request and the queue lock is released, so
        // AddRecord can run during the upload.
        m_Records.erase(m_Records.begin(), m_Records.begin() + static_cast<std::ptrdiff_t>(n));
    }
    std::string text = "[";
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i > 0)
            text.push_back(',');
        text += batch[i];
    }
    text.push_back(']');
    if (m_Verbose)
        std::cout << "flush record : " << text << std::endl;
    std::map<std::string, std::string> headers;
    if (!m_Cookie.empty())
        headers["Cookie"] = m_Cookie;

    const bool ok = m_Sender->Send(text, headers);
    if (!ok) {
        std::lock_guard lock(m_QueueLock);
        // Only what fits under capacity goes back: with 1010 queued by now and a batch of 30, free
        // is 14, so the newest 14 return and the other 16 are lost.
        const std::size_t free = kCapacity - std::min(kCapacity, m_Records.size());
        const std::size_t keep = std::min(free, batch.size());
        // The newest of the batch go back in front, in their order.
        m_Records.insert(m_Records.begin(), batch.end() - static_cast<std::ptrdiff_t>(keep),
                         batch.end());
    }
    return ok;
}

bool RecordQueue::FlushAll()
{
    ReadStagingFile();
    // The lock is released around each batch. The first failed batch ends the loop and returns
    // false, with the later records still queued.
    std::unique_lock lock(m_QueueLock);
    while (!m_Records.empty()) {
        lock.unlock();
        if (!FlushBatch())
            return false;
        lock.lock();
    }
    return true;
}

void RecordQueue::Close()
{
    // Locks are taken in the same order as FlushBatch, so Close waits for an upload in progress to
    // put back its failures before saving.
    std::lock_guard flush(m_FlushLock);
    std::lock_guard lock(m_QueueLock);
    // Repeat calls, including the one from the destructor, do nothing.
    if (m_Closed)
        return;
    ReadStagingFile();
    // Written in one step, so an interruption leaves the old file or the whole new one.
    std::string content;
    for (const auto& record : m_Records)
        content += record + '\n';
    platform::WriteFileAtomically(ToWide(m_StagingFilePath, platform::kCodePageUtf8), content);
    // With no sender, every later FlushBatch returns false.
    m_Sender.reset();
    m_Closed = true;
}

} // namespace usage_analytics
