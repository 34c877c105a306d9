#include "util/CurlEasy.h"

#include "platform/CodePage.h"
#include "platform/TlsTrust.h"
#include "util/Log.h"
#include "util/TextConversion.h"

namespace curl_easy {

CURLcode Perform(CURL* handle)
{
    const CURLcode result = curl_easy_perform(handle);
    if (platform::IsTlsRefusal(result)) {
        char* url = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
        LogLine(L"TLS peer refused: %ls: %d %ls",
                ToWide(url ? url : "", platform::kCodePageUtf8).c_str(), static_cast<int>(result),
                ToWide(curl_easy_strerror(result), platform::kCodePageUtf8).c_str());
    }
    return result;
}

HeaderList MakeHeaders(std::initializer_list<std::string> lines)
{
    HeaderList list;
    for (const std::string& line : lines)
        AddHeader(list, line);
    return list;
}

void AddHeader(HeaderList& list, const std::string& line)
{
    list.reset(curl_slist_append(list.release(), line.c_str()));
}

std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* text)
{
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

} // namespace curl_easy
