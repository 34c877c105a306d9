#pragma once

#include "analytics/CollectorSender.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace usage_analytics {

class PropertySet;

// The messages waiting for upload, oldest first: at most 1024 in memory, restored from the
// staging file once and saved to it on Close. Uploads take at most 30 at a time and put them
// back in front when they fail. Locks: the flush lock before the queue lock; the queue lock is
// never held during compression or the request, so adding a record never waits for the
// network.
class RecordQueue {
public:
    RecordQueue(std::string serverUrl, std::string stagingFilePath);
    ~RecordQueue(); // closes

    void AddRecord(const PropertySet& message);
    bool FlushBatch();
    bool FlushAll();
    void Close();

    std::size_t Size() const;

    static constexpr std::size_t kCapacity = 1024;
    static constexpr std::size_t kBatchSize = 30;
    // Staging lines longer than this are not records and are skipped.
    static constexpr std::size_t kMaxStagingLine = 1 << 20;

    std::string m_Cookie; // sent as "Cookie" with every upload when not empty
    bool m_Verbose = false;

private:
    void ReadStagingFile();

    mutable std::recursive_mutex m_QueueLock;
    std::recursive_mutex m_FlushLock;
    std::deque<std::string> m_Records;
    std::string m_StagingFilePath;
    bool m_StagingPending = true;
    bool m_Closed = false;
    std::unique_ptr<CollectorSender> m_Sender;
};

} // namespace usage_analytics
