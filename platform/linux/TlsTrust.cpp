#include "platform/TlsTrust.h"

#include "platform/linux/NativeText.h"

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
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &AddExtraAuthorities);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, nullptr);
}

} // namespace platform
