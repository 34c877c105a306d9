#pragma once

#include "download/CDownloader.h"
#include "util/StatusCallback.h"
#include "util/Thread.h"

#include <atomic>
#include <string>

// A package the user already has (beside the installer, or named with -package=PATH), taken
// instead of a download: copied into place on a worker with the download's reports (1001 start,
// 1002 progress, 1003 in place, 1004 when the file can't be read or copied), so that everything
// after a download goes on the same. A configured digest and signature key apply as to a
// download; the signature lies beside the file as "<file>.sig".
class OfflinePackage : public CDownloader {
public:
    OfflinePackage(StatusCallback report, std::wstring source, std::wstring savePath,
                   DownloadTrust trust = {});
    ~OfflinePackage() override; // cancels and waits for the worker

    void Start() override;
    void Cancel() override { m_Cancelled = true; }

private:
    void ThreadProc();

    StatusCallback m_Report;
    std::wstring m_Source;
    std::wstring m_SavePath;
    DownloadTrust m_Trust;
    std::atomic<bool> m_Cancelled{false};
    Utils::Thread m_Worker;
    bool m_Started = false;
};
