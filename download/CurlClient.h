#pragma once

#include "download/PackageDigest.h"
#include "util/CurlEasy.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

typedef void CURL;

// Downloads one URL to one file with libcurl, one attempt per Start(): a HEAD request learns the
// size and the final URL after redirects, then a GET appends to the part file (by default
// "<destination>.part") from its current size, and a complete part file replaces the
// destination. The retry policy belongs to the caller, which calls Start() again on the same
// object to resume. Everything runs on the caller's thread.
//
// When a digest is known (given, or announced by the probe's Repr-Digest or Digest header) the
// bytes are hashed as they arrive, and a complete file of another digest is a failed attempt;
// with a signature key, "<url>.sig" must hold the key's Ed25519 signature of that digest.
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

    // The package's SHA-256 as the publisher gave it; it wins over one the server announces.
    void SetExpectedDigest(std::optional<package_digest::Digest> digest)
    {
        m_ExpectedDigest = digest;
    }
    // An Ed25519 public key (64 hexadecimal digits): the file is refused without a valid
    // signature. Empty: no signature is asked for.
    void SetSignatureKey(std::string publicKeyHex) { m_SignatureKey = std::move(publicKeyHex); }
    // Keeps the part file at `path` across runs (it is not deleted with the client), with a
    // record beside it of the address, length and validator its bytes belong to; a part file
    // whose record does not match the probe is not continued. Set before Start.
    void KeepPartFile(std::wstring path);
    // Another address of the same file for the next attempts (a mirror); the next attempt probes
    // it afresh.
    void SetUrl(std::wstring url);
    const std::wstring& Url() const { return m_Url; }

    // The probe of `url` (a HEAD request); null when no handle could be made.
    curl_easy::Handle Head(const std::string& url);
    static std::string GetEffectiveUrl(CURL* handle);
    double GetDownloadFileLength(CURL* handle);
    static int ProgressCallback(void* owner, std::int64_t downloadTotal, std::int64_t downloadedNow,
                                std::int64_t uploadTotal, std::int64_t uploadedNow);

    std::wstring PartFilePath() const { return m_PartPath; }

private:
    // What the bytes of the part file belong to. The address is kept for the log's reader: a
    // mirror serves the same file under another address, and length and validator tell whether
    // it is the same version.
    struct PartRecord {
        std::string url;
        std::int64_t length = -1;
        std::string validator;
        bool SameFile(const PartRecord& other) const
        {
            return length == other.length && validator == other.validator;
        }
    };

    int Transfer(const std::wstring& partPath);
    void ForgetProbe();
    // The address given names a local file ("file:///...").
    bool IsLocalFile() const;
    void SetSharedOptions(CURL* handle, const std::string& url) const;
    // Drops a part file that belongs to another address, length or version than the probe's,
    // then records the probe's for the bytes to come.
    void MatchPartToProbe();
    void DiscardPart();
    void WriteRecord() const;
    std::optional<PartRecord> ReadRecord() const;
    // The digest the file must have, if any is known.
    std::optional<package_digest::Digest> WantedDigest() const;
    bool HashNeeded() const { return WantedDigest() || !m_SignatureKey.empty(); }
    // After a complete transfer: 0, one of the downloader's distrust codes, or a read error.
    int Verify(const std::wstring& partPath);
    std::optional<std::string> FetchSignature() const;
    static std::size_t WriteAndHash(char* data, std::size_t size, std::size_t count, void* self);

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
    std::wstring m_PartPath;
    bool m_KeepPart = false;
    std::optional<PartRecord> m_PartRecord; // of the part file's bytes, once known
    bool m_RecordRead = false;
    std::optional<package_digest::Digest> m_ExpectedDigest;
    std::optional<package_digest::Digest> m_AnnouncedDigest; // by the last probe
    std::string m_SignatureKey;
    package_digest::Sha256 m_Hash;   // of the part file's first BytesHashed() bytes
    std::FILE* m_PartFile = nullptr; // during a transfer
    bool m_Hashing = false;          // during a transfer
    package_digest::HashingWorker* m_Hasher = nullptr; // during a transfer that hashes
};
