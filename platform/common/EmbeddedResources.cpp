/*
 * Looks up resources by type and either number or name in tables registered while the program
 * runs, comparing the type and name without regard to the case of A-Z. One process-wide registry
 * holds the tables behind a mutex, so registration and lookups may run on any thread. Lookups scan
 * the newest table first, so an entry in a later table shadows an equal one registered earlier. On
 * Windows, a miss falls back to the executable's own resources.
 */
#include "platform/EmbeddedResources.h"

#include "platform/common/NameCompare.h"
#include "platform/common/NativeResources.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

// Holds only spans, which own nothing, so each registered table must stay alive for as long as
// lookups can run.
struct Registry {
    std::mutex lock;
    std::vector<std::span<const EmbeddedResource>> tables;
};

Registry& GetRegistry()
{
    // A function-local static is built once, on first use, and its initialisation is thread-safe.
    static Registry registry;
    return registry;
}

template <typename Match>
std::span<const std::uint8_t> Find(std::wstring_view type, Match match)
{
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    // Walks from the newest table to the oldest; within a table, the first matching entry wins.
    for (auto table = registry.tables.rbegin(); table != registry.tables.rend(); ++table)
        for (const EmbeddedResource& resource : *table)
            if (EqualNamesIgnoringCase(std::wstring_view(resource.type), type) && match(resource))
                return {resource.data, resource.size};
    return {};
}

} // namespace

void RegisterEmbeddedResources(std::span<const EmbeddedResource> table)
{
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    registry.tables.push_back(table);
}

std::span<const std::uint8_t> FindEmbeddedResource(std::wstring_view type, unsigned id)
{
    // An entry with a name never matches by number, even when its id equals `id`.
    const auto found =
        Find(type, [id](const EmbeddedResource& r) { return !r.name && r.id == id; });
#ifdef _WIN32
    if (found.empty())
        return FindNativeResource(type, id, {});
#endif
    return found;
}

std::span<const std::uint8_t> FindEmbeddedResource(std::wstring_view type, std::wstring_view name)
{
    const auto found = Find(type, [name](const EmbeddedResource& r) {
        return r.name && EqualNamesIgnoringCase(std::wstring_view(r.name), name);
    });
#ifdef _WIN32
    // An empty name is not passed on, since FindNativeResource reads an empty name as a lookup by
    // number.
    if (found.empty() && !name.empty())
        return FindNativeResource(type, 0, name);
#endif
    return found;
}

} // namespace platform
