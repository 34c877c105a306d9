#include "util/CurlEasy.h"

namespace curl_easy {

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
