/*
 * Logs one line holding the URL, the curl code and curl's own text for that code, all converted
 * from UTF-8. Codes the platform does not count as a TLS refusal log nothing.
 */
#include "util/TransferLog.h"

#include "platform/CodePage.h"
#include "platform/TlsTrust.h"
#include "util/Log.h"
#include "util/TextConversion.h"

#include <curl/curl.h>
#include <string>

void LogIfTlsRefused(int curlCode, std::string_view url)
{
    if (!platform::IsTlsRefusal(curlCode))
        return;
    LogLine(L"TLS peer refused: %ls: %d %ls", ToWide(url, platform::kCodePageUtf8).c_str(),
            curlCode,
            ToWide(curl_easy_strerror(static_cast<CURLcode>(curlCode)), platform::kCodePageUtf8)
                .c_str());
}
