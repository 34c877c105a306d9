/*
 * Runs the process-wide location-and-time service. Start creates the single instance under
 * g_InstanceMutex and launches a worker, and Run loops in one-second passes, asking the service
 * over HTTP when needed. Parse stores the reply's texts and the clock offset under m_ValuesMutex,
 * and readers copy them under the same mutex. Now adds the offset to the local clock. Stop removes
 * the instance and destroys it, which cancels the pause and joins the worker.
 */
#include "analytics/ZqLocationTime.h"

#include "analytics/TrackerError.h"
#include "platform/Clock.h"
#include "platform/CrashHandler.h"
#include "util/CurlEasy.h"
#include "util/TextConversion.h"

#include <curl/curl.h>
#include <json/json.h>
#include <memory>
#include <utility>

namespace usage_analytics {

namespace {

std::mutex g_InstanceMutex;
std::unique_ptr<ZqLocationTime> g_Instance;

std::int64_t LocalNow()
{
    return platform::UnixTimeMilliseconds();
}

} // namespace

void SplitMilliseconds(std::int64_t time, std::int64_t& seconds, std::int64_t& milliseconds)
{
    // Division truncates toward zero: 1,234,567 gives (1234, 567), while -1500 gives seconds -1
    // and a remainder of -500, which is clamped to 0.
    seconds = time / 1000;
    milliseconds = time - seconds * 1000;
    if (milliseconds < 0)
        milliseconds = 0;
}

// m_RefreshedAt copies m_ServerTime, which works because m_ServerTime is declared first and so is
// initialised first.
ZqLocationTime::ZqLocationTime()
    : m_ServerTime(LocalNow())
    , m_RefreshedAt(m_ServerTime)
{
}

ZqLocationTime::~ZqLocationTime()
{
    // The worker is joined before any member it reads through this is destroyed.
    StopWorker();
}

ZqLocationTime& ZqLocationTime::Start(const std::string& serviceBase)
{
    std::lock_guard lock(g_InstanceMutex);
    if (!g_Instance)
        g_Instance = std::make_unique<ZqLocationTime>();
    if (!g_Instance->m_Worker.joinable()) {
        g_Instance->m_ServiceBase = serviceBase;
        std::lock_guard values(g_Instance->m_ValuesMutex);
        g_Instance->m_Ip.clear(); // forces a request in the first pass
    }
    g_Instance->StartWorker();
    return *g_Instance;
}

ZqLocationTime& ZqLocationTime::GetInstance()
{
    std::lock_guard lock(g_InstanceMutex);
    if (!g_Instance)
        throw TrackerError("ZqLocationTime", "GetInstance", 166,
                           "locationTimeInfo is not initialized.");
    return *g_Instance;
}

void ZqLocationTime::Stop()
{
    std::unique_ptr<ZqLocationTime> instance;
    {
        std::lock_guard lock(g_InstanceMutex);
        // The instance is released outside g_InstanceMutex, so Start and GetInstance on other
        // threads are not held up by the join, which can last until a request's 20-second timeouts
        // expire.
        instance = std::move(g_Instance);
    }
    // The worker is joined before the service goes, however soon after Start this comes.
    instance.reset();
}

void ZqLocationTime::StartWorker()
{
    if (m_Worker.joinable())
        return;
    m_Pause.Reset();
    m_Running = true;
    m_Worker = std::thread([this] {
        const platform::AlternateSignalStack crashStack;
        Run();
    });
}

void ZqLocationTime::StopWorker()
{
    m_Pause.Cancel();
    if (m_Worker.joinable())
        m_Worker.join();
    m_Running = false;
}

void ZqLocationTime::Run()
{
    const curl_easy::Handle handle = curl_easy::MakeHandle();
    m_RequestOk = false;
    // Without a curl handle the thread ends at once, and Now serves the local clock with an offset
    // of 0.
    if (!handle) {
        m_Running = false;
        return;
    }
    while (!m_Pause.IsCancelled()) {
        // This lock is held across the request and the one-second wait, so the pass mutex is free
        // only between passes.
        std::lock_guard pass(m_PassMutex);
        const std::int64_t now = LocalNow();
        std::string keptIp;
        bool ask = true;
        {
            std::lock_guard values(m_ValuesMutex);
            // A request is made when there is no address yet, when the local clock went back, or
            // after kRefreshMs. Refreshed at 1,000,000 with now at 2,800,001 is 1,800,001 ms
            // later, one past the limit.
            ask = m_Ip.empty() || now < m_RefreshedAt || now - m_RefreshedAt > kRefreshMs;
            // The address is emptied while asking. A reply that parses but has no string "ip"
            // leaves it empty, so the next pass, a second later, asks again.
            if (ask)
                keptIp = std::exchange(m_Ip, std::string());
        }
        if (ask) {
            std::string reply;
            const bool parsed = Request(handle.get(), reply) && Parse(reply);
            if (m_RequestOk)
                m_GotResult = true;
            if (!parsed) {
                std::lock_guard values(m_ValuesMutex);
                // Only a failed request or parse restores the kept address, and only if nothing
                // has filled m_Ip in the meantime.
                if (m_Ip.empty())
                    m_Ip = keptIp;
            }
        }
        m_Pause.Wait(std::chrono::milliseconds(kPassPauseMs));
    }
    m_RequestOk = false;
    m_Running = false;
}

bool ZqLocationTime::Request(void* handle, std::string& reply)
{
    CURL* h = static_cast<CURL*>(handle);
    const curl_easy::HeaderList headers = curl_easy::MakeHeaders({"Content-Type:application/json"});
    const std::string url = m_ServiceBase + "/api/location_and_time";
    curl_easy::ApplyNetworkSettings(h, url);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &curl_easy::AppendToString);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
    const bool completed = curl_easy::Perform(h) == CURLE_OK;
    m_RequestOk = completed;
    // The reset clears this pass's options, including the header list and reply pointer that die
    // when the function returns, before the handle is reused.
    curl_easy_reset(h);
    return completed;
}

bool ZqLocationTime::Parse(const std::string& reply)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors))
            return false;
    } catch (const Json::Exception&) {
        return false;
    }
    if (!root.isObject())
        return false; // members can only be read from an object
    const std::int64_t now = LocalNow();
    std::lock_guard values(m_ValuesMutex);
    const std::pair<const char*, std::string*> texts[] = {{"ip", &m_Ip},
                                                          {"country", &m_Country},
                                                          {"country_code", &m_CountryCode},
                                                          {"province", &m_Province},
                                                          {"city", &m_City}};
    for (const auto& [name, field] : texts)
        if (root[name].isString())
            *field = root[name].asString();
    const Json::Value& time = root["current_time"];
    // Without an integer server time the previous offset stays: recomputing it from the old
    // server time would make "now" drift by the time since the last good answer.
    if (time.isInt64()) {
        // current_time is read as seconds. A value of 100 at local time 98,500 ms gives
        // m_ServerTime 100,000 and an offset of +1,500.
        m_ServerTime = time.asInt64() * 1000;
        m_RefreshedAt = now;
        m_Offset = m_ServerTime - m_RefreshedAt;
    } else {
        m_RefreshedAt = now;
    }
    return true;
}

std::int64_t ZqLocationTime::Now()
{
    // Waits about 50 ms at most, and only while a completed transfer has not yet been recorded by
    // Run, so the first reading can include the new offset.
    if (m_RequestOk)
        for (int poll = 0; poll < 50 && !m_GotResult; ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return LocalNow() + Offset();
}

bool ZqLocationTime::NowParts(std::int64_t& seconds, std::int64_t& milliseconds)
{
    SplitMilliseconds(Now(), seconds, milliseconds);
    return true;
}

#define TOVANEL_VALUE_READER(name, field)                                                          \
    std::string ZqLocationTime::name() const                                                       \
    {                                                                                              \
        std::lock_guard values(m_ValuesMutex);                                                     \
        return field;                                                                              \
    }
TOVANEL_VALUE_READER(Ip, m_Ip)
TOVANEL_VALUE_READER(Country, m_Country)
TOVANEL_VALUE_READER(CountryCode, m_CountryCode)
TOVANEL_VALUE_READER(Province, m_Province)
TOVANEL_VALUE_READER(City, m_City)
#undef TOVANEL_VALUE_READER

std::int64_t ZqLocationTime::Offset() const
{
    std::lock_guard values(m_ValuesMutex);
    return m_Offset;
}

} // namespace usage_analytics
