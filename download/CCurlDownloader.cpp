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
    m_Report(report::kDownloadStarted, 1.0, L"");
    // Without a place for the package nothing can be downloaded: a failure that stands.
    if (m_SavePath.empty()) {
        m_Report(report::kDownloadFailed, 1.0, L"");
        return;
    }
    if (m_Trust.digestMalformed) {
        LogLine(L"the configured package digest is not a SHA-256 digest: nothing can be run");
        m_Report(report::kDownloadFailed, static_cast<double>(kVerificationFailed),
                 kVerificationFailedText);
        return;
    }
    int budget = kRetryBudget;
    int attempt = 0;
    m_Client.SetUrl(AttemptUrl(m_Url, m_Trust.mirrors, attempt));
    int result = m_Client.Start();
    while (result != CURLE_OK) {
        if (m_Pause.IsCancelled())
            return; // the job is going away and wants no more reports
        budget -= result == CURLE_PARTIAL_FILE ? 1 : 2;
        if (budget < 1) {
            const wchar_t* distrust = DistrustText(result);
            m_Report(report::kDownloadFailed, static_cast<double>(result),
                     distrust ? distrust : L"LibCurl");
            return;
        }
        LogLine(L"CurlDownLoader Code=%d", result);
        ++attempt;
        if (!m_Pause.Wait(
                RetryPause(attempt, !m_Trust.mirrors.empty(), std::chrono::milliseconds(500))))
            return; // cancelled: the job is going away and wants no more reports
        m_Client.SetUrl(AttemptUrl(m_Url, m_Trust.mirrors, attempt));
        result = m_Client.Start();
    }
    m_Report(report::kDownloaded, 0.0, L"LibCurl");
}

void CCurlDownloader::ProgressForwarder(void* owner, double speed, double, double percent)
{
    if (speed > 0)
        static_cast<CCurlDownloader*>(owner)->m_Report(report::kDownloadProgress, percent / 100.0,
                                                       L"");
}
