#pragma once

#include "download/PackageDigest.h"
#include "util/StatusCallback.h"
#include "util/WorkerPause.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the publisher may add to the one download address; everything is optional, and without
// any of it a download behaves as it always did.
struct DownloadTrust {
    // Further addresses of the same package, tried in turn after the primary one fails an
    // attempt.
    std::vector<std::wstring> mirrors;
    // The package's SHA-256 as configured; wins over one the server announces.
    std::optional<package_digest::Digest> digest;
    // A digest was configured but is not one: nothing can be verified, so nothing is run.
    bool digestMalformed = false;
    // An Ed25519 public key (hex): a package needs a valid signature "<url>.sig" to run.
    std::string signatureKey;
    // Where an unfinished download is kept for the next run; empty: not kept.
    std::wstring keptFolder;
};

// A downloader of the job: downloads the package on its own worker and reports 1001 to 1004.
class CDownloader {
public:
    // A transfer that makes no progress for this long is a failed attempt.
    static constexpr int kDefaultStallSeconds = 60;

    // A package that arrived but can't be trusted: the code of a failed attempt, and the text
    // of the failure report (1004) when no attempt is left.
    static constexpr int kSignatureMissing = -993;
    static constexpr int kSignatureInvalid = -994;
    static constexpr int kVerificationFailed = -995;
    static constexpr const wchar_t* kVerificationFailedText = L"package verification failed";
    static constexpr const wchar_t* kSignatureMissingText = L"package signature missing";
    static constexpr const wchar_t* kSignatureInvalidText = L"package signature invalid";
    // The text of one of those codes, else null.
    static const wchar_t* DistrustText(int code);

    virtual ~CDownloader() = default;

    // Starts the download on the downloader's worker and returns at once.
    virtual void Start() = 0;

    // Makes a download in progress stop soon, without further reports.
    virtual void Cancel() = 0;

    // The pause before attempt `failures` + 1. Without mirrors it is `base` always; with them it
    // doubles from 500 ms up to 8 s, each pause drawn between its half and its whole so that
    // many installers that failed together do not come back together.
    static std::chrono::milliseconds RetryPause(int failures, bool mirrors,
                                                std::chrono::milliseconds base);
    // A download's first steps, on its worker: reports its start (1001), then true when it can
    // go on, else reports the failure that stands whatever is tried (1004): no place for the
    // package, or a configured digest that is not one.
    static bool Begin(const StatusCallback& post, const std::wstring& savePath,
                      const DownloadTrust& trust);

    // How a downloader tries again: each failed attempt costs part of a budget, and attempts go
    // on while some of it is left, each after a pause (RetryPause from `pause`); the last
    // failure is followed by one more pause where `pauseAfterLast`.
    struct RetryRule {
        int budget;
        std::chrono::milliseconds pause;
        bool pauseAfterLast = false;
        int (*cost)(int result) = nullptr; // null: one per failed attempt
    };
    // Runs `attempt` (given its number, 0 first) until it returns 0 or the budget is spent, and
    // gives the last result; `onRetry` hears each failure that is tried again. Nothing when
    // `pause` was cancelled: the job is going away and wants no more reports.
    static std::optional<int> Attempts(const RetryRule& rule, bool mirrors, WorkerPause& pause,
                                       const std::function<int(int attempt)>& attempt,
                                       const std::function<void(int result)>& onRetry = {});

    // The address of attempt `attempt` (0 first): the primary, then each mirror in turn.
    static const std::wstring& AttemptUrl(const std::wstring& primary,
                                          const std::vector<std::wstring>& mirrors, int attempt);
};

// Checks the digest of a package that arrived whole against the wanted one and the signature
// (null when none could be had; only asked for with a key): 0 when the package can be trusted,
// else kVerificationFailed, kSignatureMissing or kSignatureInvalid.
int DigestDistrust(const package_digest::Digest& digest,
                   const std::optional<package_digest::Digest>& wanted,
                   const std::string& signatureKey, const std::optional<std::string>& signature);

// The same for a file, against the configured digest (a malformed one trusts nothing).
int PackageDistrust(const std::wstring& path, const DownloadTrust& trust,
                    const std::optional<std::string>& signature);
