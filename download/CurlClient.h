#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

typedef void CURL;

// Downloads one URL to one file with libcurl, one attempt per Start(): a HEAD request learns the
// size and the final URL after redirects, then a GET appends to "<destination>.part" from its
// current size, and a complete part file replaces the destination. The retry policy belongs to
// the caller, which calls Start() again on the same object to resume. Everything runs on the
// caller's thread.
class CurlClient {
public:
    // Called on the downloading thread, at most once per calendar second:
    // (owner, bytes per second, always 0.0, per cent done).
    using ProgressFunction =
        std::function<void(void* owner, double speed, double reserved, double percent)>;

    static constexpr int kPartFileUnavailable = -996;
    static constexpr int kNoTransferHandle = -997;
    static constexpr int kSizeUnknown = -998;

    CurlClient(std::wstring url, std::wstring destination, ProgressFunction progress, void* owner);
    // Deletes the part file and cancels a transfer in progress.
    ~CurlClient();
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    // One attempt: 0 when the file is in place, else a libcurl result or one of the codes above.
    int Start();

    // Makes the transfer in progress stop at its next progress report.
    void Cancel() { m_Cancelled = true; }

    // A request (probe or transfer) that stays below platform::kStallBytesPerSecond for this
    // many seconds fails the attempt with CURLE_OPERATION_TIMEDOUT. Set before Start.
    void SetStallTimeout(int seconds) { m_StallSeconds = seconds; }

    CURL* Head(const std::string& url);
    static std::string GetEffectiveUrl(CURL* handle);
    double GetDownloadFileLength(CURL* handle);
    static int ProgressCallback(void* owner, std::int64_t downloadTotal, std::int64_t downloadedNow,
                                std::int64_t uploadTotal, std::int64_t uploadedNow);

    std::wstring PartFilePath() const { return m_Destination + L".part"; }

private:
    int Transfer(const std::string& partPath);
    void ForgetProbe();
    void SetSharedOptions(CURL* handle) const;

    std::wstring m_Url;
    std::wstring m_Destination;
    void* m_Owner;
    CURL* m_Transfer = nullptr;
    ProgressFunction m_Progress;
    double m_TotalLength = -1.0;
    std::int64_t m_BytesPresent = 0;
    std::int64_t m_LastReportTime = 0;
    int m_StallSeconds = 60;
    int m_ProbeResult = 0; // of the last Head
    std::atomic<bool> m_Cancelled{false};
    std::string m_EffectiveUrl;
    std::string m_Validator; // ETag, else Last-Modified, of the HEAD reply: guards resumption
};
