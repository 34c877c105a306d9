/*
 * Filters a colon-separated library search path down to its absolute entries, keeping their order.
 */
#include "platform/Environment.h"

namespace platform {

std::string HardenedLibraryPath(std::string_view searchPath)
{
    std::string kept;
    while (true) {
        const std::size_t end = searchPath.find(':');
        const std::string_view entry = searchPath.substr(0, end);
        // Only entries starting with '/' are kept. For example, "/usr/lib::lib:/opt" becomes
        // "/usr/lib:/opt", because empty and relative entries are dropped.
        if (!entry.empty() && entry.front() == '/') {
            if (!kept.empty())
                kept.push_back(':');
            kept.append(entry);
        }
        if (end == std::string_view::npos)
            break;
        searchPath.remove_prefix(end + 1);
    }
    return kept;
}

} // namespace platform
