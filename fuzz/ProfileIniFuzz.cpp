// INI reading and writing on arbitrary file content: never crashes, and a value written is the
// value read back.
#include "fuzz/FuzzTarget.h"
#include "platform/ProfileIni.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    platform::LookupProfileValue(file, L"Install", L"DownloadUrl");

    // The last bytes choose a plain value to write, so the read-back is exact.
    std::wstring value;
    for (std::size_t i = size > 8 ? size - 8 : 0; i < size; ++i)
        value.push_back(static_cast<wchar_t>(L'a' + data[i] % 26));
    const auto written = platform::SetProfileValue(file, L"Install", L"Fuzz", value);
    if (!written)
        return 0; // an unreadable layout is refused, never rewritten
    const auto readBack = platform::LookupProfileValue(*written, L"Install", L"Fuzz");
    if (!readBack || *readBack != value)
        std::abort();
    return 0;
}
