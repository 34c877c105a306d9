/*
 * Sorts libcurl result codes into those that mean the TLS handshake or the certificate check
 * failed, returning true for them, and all other codes, including success, which return false.
 */
#include "platform/TlsTrust.h"

#include <curl/curl.h>

namespace platform {

bool IsTlsRefusal(int curlCode)
{
    switch (curlCode) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return true;
    default:
        return false;
    }
}

} // namespace platform
