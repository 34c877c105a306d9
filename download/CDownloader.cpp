/*
 * Holds the steps the downloaders share. A downloader's worker calls Begin, then Attempts with an
 * attempt that picks its address through AttemptUrl, then maps a failing result to report text
 * with DistrustText. The trust checks decide whether a package that arrived whole may be run.
 */
#include "download/CDownloader.h"

#include "platform/Random.h"
#include "util/Log.h"

#include <algorithm>
#include <random>

std::chrono::milliseconds CDownloader::RetryPause(int failures, bool mirrors,
                                                  std::chrono::milliseconds base)
{
    if (!mirrors)
        return base;
    // Worked example: failures 1 gives 250 to 500 ms and failures 3 gives 1000 to 2000 ms. From 5
    // on, the clamp holds the longest at 8000, giving 4000 to 8000 ms.
    constexpr long long kFirstMs = 500;
    constexpr long long kLongestMs = 8000;
    const int doublings = std::clamp(failures - 1, 0, 4);
    const long long longest = std::min(kLongestMs, kFirstMs << doublings);
    // Each thread has its own generator, seeded once, so concurrent workers share no state when
    // drawing.
    thread_local std::mt19937 random{static_cast<std::uint32_t>(platform::RandomNumber())};
    std::uniform_int_distribution<long long> draw(longest / 2, longest);
    return std::chrono::milliseconds(draw(random));
}

bool CDownloader::Begin(const StatusCallback& post, const std::wstring& savePath,
                        const DownloadTrust& trust)
{
    post(report::kDownloadStarted, 1.0, L"");
    if (savePath.empty()) {
        post(report::kDownloadFailed, 1.0, L"");
        return false;
    }
    if (trust.digestMalformed) {
        LogLine(L"the configured package digest is not a SHA-256 digest: nothing can be run");
        post(report::kDownloadFailed, static_cast<double>(kVerificationFailed),
             kVerificationFailedText);
        return false;
    }
    return true;
}

std::optional<int> CDownloader::Attempts(const RetryRule& rule, bool mirrors, WorkerPause& pause,
                                         const std::function<int(int attempt)>& attempt,
                                         const std::function<void(int result)>& onRetry)
{
    int budget = rule.budget;
    for (int index = 0;; ++index) {
        const int result = attempt(index);
        // Success ends the loop even when a cancel arrived during that attempt.
        if (result == 0)
            return 0;
        // This is checked before the budget, so a failure seen after cancelling is neither counted
        // nor reported.
        if (pause.IsCancelled())
            return std::nullopt;
        // Example with no cost function and a budget of 3: three failures leave 2, 1 and 0, and
        // the third failure is the last.
        budget -= rule.cost != nullptr ? rule.cost(result) : 1;
        const bool last = budget < 1;
        if (!last && onRetry)
            onRetry(result);
        // A cancel during any pause, including the optional one after the last failure, gives
        // nothing instead of the result.
        if ((!last || rule.pauseAfterLast) &&
            !pause.Wait(RetryPause(index + 1, mirrors, rule.pause)))
            return std::nullopt;
        if (last)
            return result;
    }
}

const std::wstring& CDownloader::AttemptUrl(const std::wstring& primary,
                                            const std::vector<std::wstring>& mirrors, int attempt)
{
    // With two mirrors, attempts 0 to 3 use the primary, the first mirror, the second mirror, then
    // the primary again. The returned reference points into the arguments, so they must outlive
    // its use.
    const auto turn = static_cast<std::size_t>(attempt) % (mirrors.size() + 1);
    return turn == 0 ? primary : mirrors[turn - 1];
}

const wchar_t* CDownloader::DistrustText(int code)
{
    switch (code) {
    case kSignatureMissing:
        return kSignatureMissingText;
    case kSignatureInvalid:
        return kSignatureInvalidText;
    case kVerificationFailed:
        return kVerificationFailedText;
    default:
        return nullptr;
    }
}

int DigestDistrust(const package_digest::Digest& digest,
                   const std::optional<package_digest::Digest>& wanted,
                   const std::string& signatureKey, const std::optional<std::string>& signature)
{
    // The digest is checked first. A signature is looked at only when a key is set, and an absent
    // wanted digest skips the digest check.
    if (wanted && digest != *wanted) {
        LogLine(L"package verification failed: its SHA-256 is %ls, not %ls",
                package_digest::WideHex(digest).c_str(), package_digest::WideHex(*wanted).c_str());
        return CDownloader::kVerificationFailed;
    }
    if (!signatureKey.empty()) {
        const int distrust = !signature ? CDownloader::kSignatureMissing
                             : package_digest::SignatureIsValid(signatureKey, digest, *signature)
                                 ? 0
                                 : CDownloader::kSignatureInvalid;
        if (distrust != 0) {
            LogLine(L"%ls", CDownloader::DistrustText(distrust));
            return distrust;
        }
    }
    LogLine(L"package verified: SHA-256 %ls", package_digest::WideHex(digest).c_str());
    return 0;
}

int PackageDistrust(const std::wstring& path, const DownloadTrust& trust,
                    const std::optional<std::string>& signature)
{
    if (trust.digestMalformed)
        return CDownloader::kVerificationFailed;
    // With neither a digest nor a key, the file is not read at all.
    if (!trust.digest && trust.signatureKey.empty())
        return 0;
    const auto digest = package_digest::DigestOfFile(path);
    if (!digest)
        return CDownloader::kVerificationFailed;
    return DigestDistrust(*digest, trust.digest, trust.signatureKey, signature);
}
