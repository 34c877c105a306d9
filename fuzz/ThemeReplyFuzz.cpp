// Theme service replies of any shape: never crash, and a reply that passes gives URLs only
// from a "media" array.
#include "download/InstallerTheme.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InstallerThemeInfo theme;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto urls = ApplyThemeReply(body, theme);
    if (!urls && (theme.mediaCount != 0 || !theme.mediaType.empty()))
        std::abort(); // a rejected reply changes nothing
    for (const auto& url : urls.value_or(std::vector<std::string>())) {
        const std::string extension = MediaExtension(url);
        if (extension.find('/') != std::string::npos)
            std::abort();
    }
    return 0;
}
