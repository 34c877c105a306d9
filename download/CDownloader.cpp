#include "download/CDownloader.h"

#include "util/Log.h"

#include <algorithm>
#include <random>

std::chrono::milliseconds CDownloader::RetryPause(int failures, bool mirrors,
                                                  std::chrono::milliseconds base)
{
    if (!mirrors)
        return base;
    constexpr long long kFirstMs = 500;
    constexpr long long kLongestMs = 8000;
    const int doublings = std::clamp(failures - 1, 0, 4);
    const long long longest = std::min(kLongestMs, kFirstMs << doublings);
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<long long> draw(longest / 2, longest);
    return std::chrono::milliseconds(draw(random));
}

const std::wstring& CDownloader::AttemptUrl(const std::wstring& primary,
                                            const std::vector<std::wstring>& mirrors, int attempt)
{
    const auto turn = static_cast<std::size_t>(attempt) % (mirrors.size() + 1);
    return turn == 0 ? primary : mirrors[turn - 1];
}

int CDownloader::DistrustCode(const wchar_t* text)
{
    return text == kSignatureMissingText   ? kSignatureMissing
           : text == kSignatureInvalidText ? kSignatureInvalid
                                           : kVerificationFailed;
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

const wchar_t* DigestDistrust(const package_digest::Digest& digest,
                              const std::optional<package_digest::Digest>& wanted,
                              const std::string& signatureKey,
                              const std::optional<std::string>& signature)
{
    if (wanted && digest != *wanted) {
        LogLine(L"package verification failed: its SHA-256 is %ls, not %ls",
                package_digest::WideHex(digest).c_str(), package_digest::WideHex(*wanted).c_str());
        return CDownloader::kVerificationFailedText;
    }
    if (!signatureKey.empty()) {
        const wchar_t* distrust =
            !signature ? CDownloader::kSignatureMissingText
            : package_digest::SignatureIsValid(signatureKey, digest, *signature)
                ? nullptr
                : CDownloader::kSignatureInvalidText;
        if (distrust) {
            LogLine(L"%ls", distrust);
            return distrust;
        }
    }
    LogLine(L"package verified: SHA-256 %ls", package_digest::WideHex(digest).c_str());
    return nullptr;
}

const wchar_t* PackageDistrust(const std::wstring& path, const DownloadTrust& trust,
                               const std::optional<std::string>& signature)
{
    if (trust.digestMalformed)
        return CDownloader::kVerificationFailedText;
    if (!trust.digest && trust.signatureKey.empty())
        return nullptr;
    const auto digest = package_digest::DigestOfFile(path);
    if (!digest)
        return CDownloader::kVerificationFailedText;
    return DigestDistrust(*digest, trust.digest, trust.signatureKey, signature);
}
