/*
 * Takes a local package in place of a download. Start lets a worker run ThreadProc, which copies
 * the source to the save path, checks the copy with PackageDistrust and reports with the codes a
 * download uses. Cancel only sets a flag that ThreadProc reads between steps, and the destructor
 * then joins the worker.
 */
#include "download/OfflinePackage.h"

#include "platform/FileSystem.h"
#include "util/Log.h"

OfflinePackage::OfflinePackage(StatusCallback report, std::wstring source, std::wstring savePath,
                               DownloadTrust trust)
    : m_Report(std::move(report))
    , m_Source(std::move(source))
    , m_SavePath(std::move(savePath))
    , m_Trust(std::move(trust))
    , m_Worker([](void* self) { static_cast<OfflinePackage*>(self)->ThreadProc(); }, this, L"ABDEF")
{
}

OfflinePackage::~OfflinePackage()
{
    Cancel();
    m_Worker.Join();
}

void OfflinePackage::Start()
{
    // A second Start does nothing, so the worker is resumed once.
    if (m_Started)
        return;
    m_Started = true;
    m_Worker.Resume();
}

void OfflinePackage::ThreadProc()
{
    m_Report(report::kDownloadStarted, 0.0, L"");
    LogLine(L"offline package %ls", m_Source.c_str());
    // The copy, not the file itself, is what runs: the user's file stays as it is.
    platform::RemoveFile(m_SavePath);
    const bool copied = !m_Source.empty() && platform::PathExists(m_Source) &&
                        !platform::IsDirectory(m_Source) &&
                        platform::CopyFileReplacing(m_Source, m_SavePath);
    // Once cancelled, nothing more is reported, not even a failure.
    if (m_Cancelled)
        return;
    if (!copied) {
        platform::RemoveFile(m_SavePath);
        m_Report(report::kDownloadFailed, 0.0, L"the offline package can't be read");
        return;
    }
    constexpr std::size_t kMaxSignatureBytes = 4096;
    // The signature file is read only when a key is configured, and only up to 4096 bytes of it.
    const auto signature = m_Trust.signatureKey.empty()
                               ? std::nullopt
                               : platform::ReadFileBytes(m_Source + L".sig", kMaxSignatureBytes);
    if (const int distrust = PackageDistrust(m_SavePath, m_Trust, signature); distrust != 0) {
        platform::RemoveFile(m_SavePath);
        if (!m_Cancelled)
            m_Report(report::kDownloadFailed, static_cast<double>(distrust),
                     DistrustText(distrust));
        return;
    }
    if (m_Cancelled)
        return;
    m_Report(report::kDownloadProgress, 1.0, L"");
    m_Report(report::kDownloaded, 1.0, L"");
}
