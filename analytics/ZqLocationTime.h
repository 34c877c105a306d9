#pragma once

#include "util/WorkerPause.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace usage_analytics {

// The process-wide location-and-time service: a worker asks the service for the machine's
// public address and location and the server's clock (every 30 minutes once it has an answer,
// every second until then), and Now() serves the local clock corrected by the server's.
class ZqLocationTime {
public:
    // Starts the service (once per process; again after Stop) and returns it. `serviceBase` is
    // the service's scheme, host and port ("https://time.example"); a running service keeps the
    // one it started with.
    static ZqLocationTime& Start(const std::string& serviceBase);
    // Raises TrackerError when the service was not started.
    static ZqLocationTime& GetInstance();
    // Stops the worker, waiting for it, and ends the service.
    static void Stop();

    // Milliseconds since 1970-01-01 UTC, corrected by the server's clock once it answered.
    std::int64_t Now();
    bool NowParts(std::int64_t& seconds, std::int64_t& milliseconds);

    // Consistent snapshots of what the last answer said.
    std::string Ip() const;
    std::string Country() const;
    std::string CountryCode() const;
    std::string Province() const;
    std::string City() const;
    std::int64_t Offset() const;

    // Applies one reply: false when it is not JSON (nothing changes then).
    bool Parse(const std::string& reply);

    static constexpr std::int64_t kRefreshMs = std::int64_t{30} * 60 * 1000;
    static constexpr int kPassPauseMs = 1000;

    ZqLocationTime();
    ~ZqLocationTime();
    ZqLocationTime(const ZqLocationTime&) = delete;
    ZqLocationTime& operator=(const ZqLocationTime&) = delete;

private:
    void Run();
    bool Request(void* handle, std::string& reply);
    void StartWorker();
    void StopWorker();

    // The five texts and the clock, replaced by the worker under m_ValuesMutex only.
    mutable std::mutex m_ValuesMutex;
    std::string m_Ip;
    std::string m_Country;
    std::string m_CountryCode;
    std::string m_Province;
    std::string m_City;
    std::int64_t m_ServerTime;
    std::int64_t m_RefreshedAt;
    std::int64_t m_Offset = 0;

    std::string m_ServiceBase; // written only while the worker is not running

    std::mutex m_PassMutex; // held by the worker for a whole pass
    WorkerPause m_Pause;    // cancelled: stop
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_GotResult{false};
    std::atomic<bool> m_RequestOk{false};
    std::thread m_Worker;
};

// (seconds, milliseconds) of a time in milliseconds; negative milliseconds become 0.
void SplitMilliseconds(std::int64_t time, std::int64_t& seconds, std::int64_t& milliseconds);

} // namespace usage_analytics
