/*
 * Downloads the package with the platform's URL download, on a worker built with the object and
 * run by Start. Each try fetches from the primary or a mirror, reporting progress as a fraction,
 * then checks the file against the trust settings. When a key is set, the signature file is
 * fetched first. An untrusted file is deleted and counts as a failed try. Cancel sets the pause,
 * which stops progress, the transfer and the waits between tries.
 */
#include "download/CUrlFileDownloader.h"

#include "platform/FileSystem.h"
#include "platform/UrlDownload.h"
#include "util/UrlEncode.h"

CUrlFileDownloader::CUrlFileDownloader(StatusCallback report, std::wstring url,
                                       std::wstring savePath, int stallSeconds, DownloadTrust trust)
    : m_Report(std::move(report))
    , m_Url(std::move(url))
    , m_SavePath(std::move(savePath))
    , m_StallSeconds(stallSeconds)
    , m_Trust(std::move(trust))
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
    // The value is a fraction: for example, 250 of 1000 bytes reports 0.25.
    m_Report(report::kDownloadProgress,
             static_cast<double>(progress) / static_cast<double>(maximum), L"");
    return true;
}

std::int32_t CUrlFileDownloader::Download(const std::wstring& url, const std::wstring& path)
{
    const std::wstring encoded = url.rfind(L"file:///", 0) == 0 ? url : UrlEncodeWide(url);
    return platform::DownloadUrlToFile(
        encoded, path,
        [this, &path](std::uint64_t progress, std::uint64_t maximum) {
            // Only the package download reports progress; the signature download just checks for a
            // cancel.
            return path != m_SavePath ? !m_Pause.IsCancelled() : OnProgress(progress, maximum);
        },
        [this] { return m_Pause.IsCancelled(); }, m_StallSeconds);
}

std::optional<std::string> CUrlFileDownloader::FetchSignature(const std::wstring& url)
{
    if (m_Trust.signatureKey.empty())
        return std::nullopt;
    constexpr std::size_t kMaxSignatureBytes = 4096;
    const std::wstring path = m_SavePath + L".sig";
    std::optional<std::string> signature;
    // The signature is saved beside the package and read up to 4096 bytes. Its file is removed
    // whether or not the download worked. A missing signature then counts as kSignatureMissing,
    // unless the digest has already failed.
    if (Download(url + L".sig", path) == platform::kDownloadOk)
        signature = platform::ReadFileBytes(path, kMaxSignatureBytes);
    platform::RemoveFile(path);
    return signature;
}

void CUrlFileDownloader::ThreadProc()
{
    if (!Begin(m_Report, m_SavePath, m_Trust))
        return;
    // Each try is followed by its pause, the last one too.
    static constexpr RetryRule kRule{kTries, std::chrono::milliseconds(1000), true};
    const std::optional<int> result =
        Attempts(kRule, !m_Trust.mirrors.empty(), m_Pause, [this](int attempt) {
            const std::wstring& url = AttemptUrl(m_Url, m_Trust.mirrors, attempt);
            std::int32_t outcome = Download(url, m_SavePath);
            if (outcome == platform::kDownloadOk) {
                outcome = PackageDistrust(m_SavePath, m_Trust, FetchSignature(url));
                // An untrusted package is deleted so that nothing unverified remains at the save
                // path.
                if (outcome != 0)
                    platform::RemoveFile(m_SavePath);
            }
            return outcome;
        });
    if (!result)
        return; // cancelled: no more reports
    if (*result == 0) {
        m_Report(report::kDownloaded, 0.0, L"URLDownloadToFile");
        return;
    }
    const wchar_t* distrust = DistrustText(*result);
    m_Report(report::kDownloadFailed, static_cast<double>(*result),
             distrust ? distrust : L"URLDownloadToFile");
}
