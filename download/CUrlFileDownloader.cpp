#include "download/CUrlFileDownloader.h"

#include "platform/UrlDownload.h"
#include "util/UrlEncode.h"

CUrlFileDownloader::CUrlFileDownloader(StatusCallback report, std::wstring url,
                                       std::wstring savePath, int stallSeconds)
    : m_Report(std::move(report))
    , m_Url(std::move(url))
    , m_SavePath(std::move(savePath))
    , m_StallSeconds(stallSeconds)
    , m_Worker([](void* self) { static_cast<CUrlFileDownloader*>(self)->ThreadProc(); }, this,
               L"ABDEF")
{
}

CUrlFileDownloader::~CUrlFileDownloader()
{
    Cancel();
    m_Worker.Join();
}

void CUrlFileDownloader::Start()
{
    if (m_Started)
        return;
    m_Started = true;
    m_Worker.Resume();
}

bool CUrlFileDownloader::OnProgress(std::uint64_t progress, std::uint64_t maximum)
{
    if (m_Pause.IsCancelled())
        return false;
    if (maximum == 0)
        return true;
    m_Report(report::kDownloadProgress,
             static_cast<double>(progress) / static_cast<double>(maximum), L"");
    return true;
}

void CUrlFileDownloader::ThreadProc()
{
    m_Report(report::kDownloadStarted, 1.0, L"");
    if (m_SavePath.empty())
        m_Report(report::kDownloadFailed, 1.0, L"");
    const std::wstring url = m_Url.rfind(L"file:///", 0) == 0 ? m_Url : UrlEncodeWide(m_Url);
    std::int32_t result = platform::kDownloadFailure;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        result = platform::DownloadUrlToFile(
            url, m_SavePath,
            [this](std::uint64_t progress, std::uint64_t maximum) {
                return OnProgress(progress, maximum);
            },
            [this] { return m_Pause.IsCancelled(); }, m_StallSeconds);
        if (result == platform::kDownloadOk) {
            m_Report(report::kDownloaded, 0.0, L"URLDownloadToFile");
            return;
        }
        if (!m_Pause.Wait(std::chrono::milliseconds(1000)))
            return; // cancelled: no more reports
    }
    m_Report(report::kDownloadFailed, static_cast<double>(result), L"URLDownloadToFile");
}
