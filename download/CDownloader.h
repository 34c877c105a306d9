#pragma once

// A downloader of the job: downloads the package on its own worker and reports 1001 to 1004.
class CDownloader {
public:
    // A transfer that makes no progress for this long is a failed attempt.
    static constexpr int kDefaultStallSeconds = 60;

    virtual ~CDownloader() = default;

    // Starts the download on the downloader's worker and returns at once.
    virtual void Start() = 0;

    // Makes a download in progress stop soon, without further reports.
    virtual void Cancel() = 0;
};
