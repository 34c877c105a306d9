#include "download/CCurlDownloader.h"

#include "download/KeptDownloads.h"
#include "platform/FileSystem.h"
#include "util/Log.h"

#include <curl/curl.h>

CCurlDownloader::CCurlDownloader(StatusCallback report, std::wstring url, std::wstring savePath,
                                 int stallSeconds, DownloadTrust trust)
    : m_Report(std::move(report))
    , m_SavePath(std::move(savePath))
    , m_Url(std::move(url))
    , m_Trust(std::move(trust))
    , m_Client(m_Url, m_SavePath, &CCurlDownloader::ProgressForwarder, this)
{
    m_Client.SetStallTimeout(stallSeconds);
    m_Client.SetExpectedDigest(m_Trust.digest);
    m_Client.SetSignatureKey(m_Trust.signatureKey);
    if (!m_Trust.keptFolder.empty()) {
        // An unfinished download of an earlier run is continued where it stopped.
        kept_downloads::RemoveStale(m_Trust.keptFolder);
        m_Client.KeepPartFile(kept_downloads::PartPathFor(m_Trust.keptFolder, m_Url));
    } else {
        // Without a place to keep it, a new job never resumes an old part file.
        platform::RemoveFile(m_Client.PartFilePath());
    }
}

CCurlDownloader::~CCurlDownloader()
{
    Cancel();
    m_Worker.reset();
}

void CCurlDownloader::Start()
{
    m_Worker.reset(); // waits for an earlier start
    m_Worker = std::make_unique<Utils::Thread>(
        [](void* self) { static_cast<CCurlDownloader*>(self)->dlThreadFun(); }, this, L"ABDEF");
    m_Worker->Resume();
}

void CCurlDownloader::Cancel()
{
    m_Pause.Cancel();
    m_Client.Cancel();
}

void CCurlDownloader::dlThreadFun()
{
    if (m_Pause.IsCancelled())
        return; // started while the job was going away
    if (!Begin(m_Report, m_SavePath, m_Trust))
        return;
    // A transfer cut short resumes where it stopped and costs half a failure.
    static constexpr RetryRule kRule{kRetryBudget, std::chrono::milliseconds(500), false,
                                     [](int result) {
                                         return result == CURLE_PARTIAL_FILE ? 1 : 2;
                                     }};
    const std::optional<int> result = Attempts(
        kRule, !m_Trust.mirrors.empty(), m_Pause,
        [this](int attempt) {
            m_Client.SetUrl(AttemptUrl(m_Url, m_Trust.mirrors, attempt));
            return m_Client.Start();
        },
        [](int failure) { LogLine(L"CurlDownLoader Code=%d", failure); });
    if (!result)
        return; // cancelled: the job is going away and wants no more reports
    if (*result != CURLE_OK) {
        const wchar_t* distrust = DistrustText(*result);
        m_Report(report::kDownloadFailed, static_cast<double>(*result),
                 distrust ? distrust : L"LibCurl");
        return;
    }
    m_Report(report::kDownloaded, 0.0, L"LibCurl");
}

void CCurlDownloader::ProgressForwarder(void* owner, double speed, double, double percent)
{
    if (speed > 0)
        static_cast<CCurlDownloader*>(owner)->m_Report(report::kDownloadProgress, percent / 100.0,
                                                       L"");
}
