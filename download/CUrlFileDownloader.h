#pragma once

#include "download/CDownloader.h"
#include "util/StatusCallback.h"
#include "util/Thread.h"
#include "util/WorkerPause.h"

#include <cstdint>
#include <string>

// Downloads with the platform's URL download, up to three tries 1000 ms apart.
class CUrlFileDownloader : public CDownloader {
public:
    CUrlFileDownloader(StatusCallback report, std::wstring url, std::wstring savePath,
                       int stallSeconds = kDefaultStallSeconds);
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

    StatusCallback m_Report;
    std::wstring m_Url;
    std::wstring m_SavePath;
    int m_StallSeconds;
    WorkerPause m_Pause; // its cancellation is the cancel flag
    Utils::Thread m_Worker;
    bool m_Started = false;
};
