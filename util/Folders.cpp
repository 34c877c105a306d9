#include "util/Folders.h"

#include "platform/FileSystem.h"

namespace {

bool EnsureFolder(const std::wstring& path)
{
    return platform::PathExists(path) || platform::MakeDirectory(path);
}

} // namespace

bool CreateFolderChain(const std::wstring& path)
{
    // Every level, the last included, must fit a buffer of kMaxPath characters with its
    // terminator.
    if (path.size() >= platform::kMaxPath)
        return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != platform::kPathSeparator)
            continue;
        const std::wstring level = path.substr(0, i + 1);
        if (level.size() > 1 && !EnsureFolder(level)) // the root always exists
            return false;
    }
    if (!path.empty() && path.back() != platform::kPathSeparator && !EnsureFolder(path))
        return false;
    return true;
}

std::wstring PrivateTempFolder()
{
    const std::wstring folder =
        platform::TempFolder() + kPrivateTempFolderName + platform::kPathSeparator;
    if (folder.size() >= platform::kMaxPath)
        return {};
    if (!platform::PathExists(folder))
        platform::MakeDirectory(folder);
    return platform::IsDirectory(folder) ? folder : std::wstring();
}
