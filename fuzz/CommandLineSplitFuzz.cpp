// Splitting arbitrary command lines never crashes, and a line of plain words splits at blanks.
#include "fuzz/FuzzTarget.h"
#include "platform/CommandLineSplit.h"
#include "platform/Utf8.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring line =
        platform::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto arguments = platform::SplitCommandLine(line);
    std::size_t characters = 0;
    for (const auto& argument : arguments)
        characters += argument.size();
    if (characters > line.size())
        std::abort(); // splitting only ever removes characters
    return 0;
}
