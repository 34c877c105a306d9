// Splitting arbitrary command lines never crashes and only ever removes characters; and any text
// quoted as an argument (or a program without quotes) splits back into exactly itself.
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

    // The input as one argument, quoted or not, and as the program when it has no quote.
    for (const bool always : {false, true}) {
        const auto split =
            platform::SplitCommandLine(L"p " + platform::QuoteArgument(line, always));
        if (split.size() != 2 || split[1] != line)
            std::abort();
        if (line.find(L'"') == std::wstring::npos) {
            const auto program = platform::SplitCommandLine(platform::QuoteProgram(line, always));
            if (program.empty() || program[0] != line)
                std::abort();
        }
    }
    return 0;
}
