#pragma once

#include "download/CDownloader.h"
#include "util/StatusCallback.h"
#include "util/Thread.h"
#include "util/WorkerPause.h"

#include <cstdint>
#include <optional>
#include <string>

// Downloads with the platform's URL download, up to three tries 1000 ms apart (growing when there
// are mirrors to turn to). A package that arrives but can't be trusted is a failed try too.
class CUrlFileDownloader : public CDownloader {
public:
    CUrlFileDownloader(StatusCallback report, std::wstring url, std::wstring savePath,
                       int stallSeconds = kDefaultStallSeconds, DownloadTrust trust = {});
    ~CUrlFileDownloader() override; // cancels and waits for the worker

    // Runs the worker once; a second start does nothing.
    void Start() override;
    void Cancel() override { m_Pause.Cancel(); }

    // The platform's progress notification: false (abort) once cancelled; no report while the
    // total is unknown.
    bool OnProgress(std::uint64_t progress, std::uint64_t maximum);

    static constexpr int kTries = 3;

private:
    void ThreadProc();
    std::int32_t Download(const std::wstring& url, const std::wstring& path);
    // The signature "<url>.sig", when a key asks for one and it can be had.
    std::optional<std::string> FetchSignature(const std::wstring& url);

    StatusCallback m_Report;
    std::wstring m_Url;
    std::wstring m_SavePath;
    int m_StallSeconds;
    DownloadTrust m_Trust;
    WorkerPause m_Pause; // its cancellation is the cancel flag
    Utils::Thread m_Worker;
    bool m_Started = false;
};
