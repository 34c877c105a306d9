#include "platform/TlsTrust.h"

#include "platform/FileSystem.h"
#include "platform/Utf8.h"

#include <windows.h>

#include <curl/curl.h>
#include <mutex>
#include <optional>
#include <wincrypt.h>

// libcurl speaks TLS through Schannel here, which trusts the system's store. Given a bundle of
// its own, Schannel trusts that bundle alone: the system's authorities are then handed over
// with it, so that the extra bundle adds to them as it does on other systems.
namespace platform {

namespace {

constexpr std::uint64_t kMaxBundleBytes = 16u << 20;

std::mutex g_Mutex;
std::wstring g_ExtraCaFile;          // guarded by g_Mutex
std::optional<std::string> g_Bundle; // made on first use; guarded by g_Mutex
bool g_BundleMade = false;           // guarded by g_Mutex

// The certificates of the user's view of the system's root store, as PEM.
std::string SystemAuthorities()
{
    std::string pem;
    const HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr)
        return pem;
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        DWORD size = 0;
        if (!CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded,
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size))
            continue;
        std::string text(size, '\0');
        if (CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded,
                                 CRYPT_STRING_BASE64HEADER, text.data(), &size))
            pem.append(text.c_str());
    }
    CertCloseStore(store, 0);
    return pem;
}

// The system's authorities and the extra bundle; nothing when the bundle can't be read or
// holds no certificate.
std::optional<std::string> MakeBundle(const std::wstring& file)
{
    const auto extra = ReadFileBytes(file, kMaxBundleBytes);
    if (!extra || extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return std::nullopt;
    return SystemAuthorities() + "\n" + *extra;
}

} // namespace

void SetExtraCaFile(const std::wstring& path)
{
    std::lock_guard lock(g_Mutex);
    g_ExtraCaFile = path;
    g_Bundle.reset();
    g_BundleMade = false;
}

void ApplyTlsTrust(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // A certificate whose revocation can't be looked up (no list, a server out of reach, a
    // deployment's own authority) is taken; one known to be revoked is not.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    std::lock_guard lock(g_Mutex);
    if (g_ExtraCaFile.empty())
        return;
    if (!g_BundleMade) {
        g_Bundle = MakeBundle(g_ExtraCaFile);
        g_BundleMade = true;
    }
    if (!g_Bundle) {
        // libcurl fails the transfer on the unreadable bundle, as it is meant to.
        curl_easy_setopt(handle, CURLOPT_CAINFO, EncodeUtf8(g_ExtraCaFile).c_str());
        return;
    }
    curl_blob blob{g_Bundle->data(), g_Bundle->size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

} // namespace platform
