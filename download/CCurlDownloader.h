#pragma once

#include "download/CDownloader.h"
#include "download/CurlClient.h"
#include "util/StatusCallback.h"
#include "util/Thread.h"
#include "util/WorkerPause.h"

#include <memory>
#include <string>

// Downloads with the transfer client and retries within a budget of 12: a partial file (18)
// costs 1, any other failure 2, with 500 ms between attempts (growing when there are mirrors to
// turn to). A package that arrives but can't be trusted is a failed attempt too.
class CCurlDownloader : public CDownloader {
public:
    CCurlDownloader(StatusCallback report, std::wstring url, std::wstring savePath,
                    int stallSeconds = kDefaultStallSeconds, DownloadTrust trust = {});
    ~CCurlDownloader() override; // cancels and waits for the worker

    void Start() override;
    void Cancel() override;

    static constexpr int kRetryBudget = 12;

private:
    void dlThreadFun();
    static void ProgressForwarder(void* owner, double speed, double reserved, double percent);

    StatusCallback m_Report;
    std::wstring m_SavePath;
    std::wstring m_Url;
    DownloadTrust m_Trust;
    CurlClient m_Client;
    WorkerPause m_Pause;
    std::unique_ptr<Utils::Thread> m_Worker;
};
