#include "platform/TlsTrust.h"

#include "platform/FileSystem.h"
#include "platform/linux/NativeText.h"

#include <cstdlib>
#include <curl/curl.h>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace platform {

namespace {

std::mutex g_Mutex;
std::string g_ExtraCaFile; // guarded by g_Mutex

// libcurl has loaded the system's authorities into the context by now; the extra bundle is
// added to them rather than put in their place.
CURLcode AddExtraAuthorities(CURL*, void* context, void*)
{
    std::string file;
    {
        std::lock_guard lock(g_Mutex);
        file = g_ExtraCaFile;
    }
    if (file.empty())
        return CURLE_OK;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    return store && X509_STORE_load_file(store, file.c_str()) == 1 ? CURLE_OK
                                                                   : CURLE_SSL_CACERT_BADFILE;
}

// Where distributions keep the system's trusted authorities, most common first. The release
// executable carries a TLS library of its own that knows none of these places, so they are
// looked up here, at run time, as OpenSSL's own variables name them or else by these names.
constexpr const char* kBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                // Debian, Ubuntu, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                  // Fedora, RHEL
    "/etc/ssl/ca-bundle.pem",                            // openSUSE
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", // RHEL 7
    "/etc/ssl/cert.pem",                                 // Alpine, Void
};
// A folder of certificates under their hashed names.
constexpr const char* kHashedFolder = "/etc/ssl/certs";

void ApplySystemAuthorities(CURL* handle)
{
    const char* bundle = std::getenv("SSL_CERT_FILE");
    const char* folder = std::getenv("SSL_CERT_DIR");
    if (bundle == nullptr && folder == nullptr) {
        for (const char* candidate : kBundles) {
            if (IsRegularFile(linux_backend::FromNative(candidate))) {
                bundle = candidate;
                break;
            }
        }
        folder = IsDirectory(linux_backend::FromNative(kHashedFolder)) ? kHashedFolder : nullptr;
    }
    // Without either, no authority is trusted but the extra bundle's.
    curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
    curl_easy_setopt(handle, CURLOPT_CAPATH, folder);
}

} // namespace

void SetExtraCaFile(const std::wstring& path)
{
    std::lock_guard lock(g_Mutex);
    g_ExtraCaFile = linux_backend::ToNative(path);
}

void ApplyTlsTrust(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    ApplySystemAuthorities(handle);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &AddExtraAuthorities);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, nullptr);
}

} // namespace platform
