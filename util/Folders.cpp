#include "util/Folders.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"

#include <vector>

namespace {

// A file in the way is not a folder level: the chain then fails.
bool EnsureFolderLevel(const std::wstring& path)
{
    return platform::IsDirectory(path) || platform::MakeDirectory(path);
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
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != platform::kPathSeparator)
            continue;
        const std::wstring level = path.substr(0, i + 1);
        if (level.size() > 1 && !EnsureFolderLevel(level)) // the root always exists
            return false;
    }
    if (!path.empty() && path.back() != platform::kPathSeparator && !EnsureFolderLevel(path))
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
    if (auto runtime = platform::GetEnvironmentValue(L"XDG_RUNTIME_DIR");
        runtime && !runtime->empty() && runtime->front() == platform::kPathSeparator)
        candidates.push_back(WithSeparator(*runtime) + kPrivateTempFolderName);
    if (const std::wstring cache = platform::UserCacheFolder(); !cache.empty())
        candidates.push_back(WithSeparator(cache) + kPrivateTempFolderName);
    candidates.push_back(platform::TempFolder() + kPrivateTempFolderName + L"-" + userNumber);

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
