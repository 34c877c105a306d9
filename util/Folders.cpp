#include "util/Folders.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <vector>

namespace {

// A file in the way is not a folder level: the chain then fails.
bool EnsureFolderLevel(const std::wstring& path)
{
    return platform::IsDirectory(path) || platform::MakeDirectory(path);
}

// The length of the root that always exists: "/" here; "C:\" or "\\server\share\" on Windows.
std::size_t RootLength(const std::wstring& path)
{
#ifdef _WIN32
    if (path.size() >= 3 && path[1] == L':' && platform::IsPathSeparator(path[2]))
        return 3;
    if (path.size() >= 2 && platform::IsPathSeparator(path[0]) &&
        platform::IsPathSeparator(path[1])) {
        // Past the server's and the share's names.
        std::size_t at = 2;
        for (int level = 0; level < 2 && at < path.size(); ++level) {
            while (at < path.size() && !platform::IsPathSeparator(path[at]))
                ++at;
            ++at;
        }
        return std::min(at, path.size());
    }
    return 0;
#else
    return !path.empty() && path.front() == L'/' ? 1 : 0;
#endif
}

std::wstring WithSeparator(std::wstring folder)
{
    if (!folder.empty() && folder.back() != platform::kPathSeparator)
        folder.push_back(platform::kPathSeparator);
    return folder;
}

} // namespace

bool CreateFolderChain(const std::wstring& path)
{
    // Every level, the last included, must fit a buffer of kMaxPath characters with its
    // terminator.
    return path.size() < platform::kMaxPath && CreateFolderLevels(path);
}

bool CreateFolderLevels(const std::wstring& path)
{
    for (std::size_t i = RootLength(path); i < path.size(); ++i) {
        if (!platform::IsPathSeparator(path[i]))
            continue;
        const std::wstring level = path.substr(0, i + 1);
        if (!EnsureFolderLevel(level))
            return false;
    }
    if (!path.empty() && !platform::IsPathSeparator(path.back()) && !EnsureFolderLevel(path))
        return false;
    return true;
}

std::wstring PrivateTempFolder()
{
    // Programs are copied here and run, so the folder must be the user's alone. The places tried,
    // in turn: the user's runtime folder, the user's cache folder, then the temporary folder with
    // the user's number in the name. A place that another user got to first (or that anybody
    // could change) is passed over; when every one is, a new folder with a random name is made.
    const std::wstring userNumber = std::to_wstring(platform::CurrentUserId());
    std::vector<std::wstring> candidates;
#ifdef _WIN32
    // The temporary folder is the user's own there.
    candidates.push_back(platform::TempFolder() + kPrivateTempFolderName);
#else
    if (auto runtime = platform::GetEnvironmentValue(L"XDG_RUNTIME_DIR");
        runtime && platform::IsAbsolutePath(*runtime))
        candidates.push_back(WithSeparator(*runtime) + kPrivateTempFolderName);
    if (const std::wstring cache = platform::UserCacheFolder(); !cache.empty())
        candidates.push_back(WithSeparator(cache) + kPrivateTempFolderName);
    candidates.push_back(platform::TempFolder() + kPrivateTempFolderName + L"-" + userNumber);
#endif

    for (const auto& candidate : candidates) {
        if (candidate.size() + 1 >= platform::kMaxPath ||
            !platform::IsSafeParentFolder(platform::FolderOf(candidate)))
            continue;
        if (platform::EnsurePrivateFolder(candidate))
            return candidate + platform::kPathSeparator;
    }
    const std::wstring prefix = std::wstring(kPrivateTempFolderName) + L"-" + userNumber + L"-";
    constexpr std::size_t kRandomChars = 6;
    if (platform::TempFolder().size() + prefix.size() + kRandomChars + 1 >= platform::kMaxPath)
        return {};
    return WithSeparator(platform::MakeFreshPrivateFolder(platform::TempFolder(), prefix));
}
