#include "util/TransferLog.h"

#include "platform/TlsTrust.h"
#include "util/Log.h"
#include "util/TextConversion.h"

#include <curl/curl.h>
#include <string>

void LogIfTlsRefused(int curlCode, std::string_view url)
{
    if (!platform::IsTlsRefusal(curlCode))
        return;
    LogLine(L"TLS peer refused: %ls: %d %ls", ToWide(url, 65001).c_str(), curlCode,
            ToWide(curl_easy_strerror(static_cast<CURLcode>(curlCode)), 65001).c_str());
}
