/*
 * Keeps unfinished downloads in a private subfolder of the user's cache folder, each named by a
 * hash of its address and paired with a record file. Folder checks the cache folder before making
 * that subfolder, PartPathFor and RecordPathFor derive the names, and RemoveStale prunes old parts
 * and records left without a part.
 */
#include "download/KeptDownloads.h"

#include "download/PackageDigest.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "util/Folders.h"
#include "util/Log.h"
#include "util/TextConversion.h"

namespace kept_downloads {

namespace {

constexpr const wchar_t* kFolderName = L"Pelinora-downloads";
constexpr std::wstring_view kPartSuffix = L".part";
constexpr std::wstring_view kRecordSuffix = L".part.record";

// Compares the tail only when the text is long enough, so a name shorter than the suffix is simply
// no match.
bool EndsWith(const std::wstring& text, std::wstring_view suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::wstring Folder()
{
    const std::wstring cache = platform::UserCacheFolder();
    if (!platform::IsAbsolutePath(cache))
        return {};
    if (!platform::IsDirectory(cache) && !CreateFolderChain(cache))
        return {};
    // A relative cache path is refused before anything is created, and the cache folder must pass
    // IsSafeParentFolder before our subfolder is made inside it.
    if (!platform::IsSafeParentFolder(cache))
        return {};
    const std::wstring folder = cache + platform::kPathSeparator + kFolderName;
    return platform::EnsurePrivateFolder(folder) ? folder : std::wstring();
}

std::wstring PartPathFor(const std::wstring& folder, const std::wstring& url)
{
    package_digest::Sha256 hash;
    const std::string bytes = ToNarrow(url, platform::kCodePageUtf8);
    hash.Update(bytes.data(), bytes.size());
    // The first 32 hex digits (16 of the 32 digest bytes) name the file, so the same address
    // always gives the same name and a later run finds its part again.
    const std::string name = package_digest::Hex(hash.Value()).substr(0, 32);
    return folder + platform::kPathSeparator + std::wstring(name.begin(), name.end()) +
           std::wstring(kPartSuffix);
}

std::wstring RecordPathFor(const std::wstring& partPath)
{
    return partPath + L".record";
}

void RemoveStale(const std::wstring& folder)
{
    if (folder.empty())
        return;
    for (const std::wstring& name : platform::ListFolder(folder)) {
        std::wstring path = folder;
        path += platform::kPathSeparator;
        path += name;
        if (EndsWith(name, kPartSuffix)) {
            const auto age = platform::SecondsSinceModified(path);
            // A part whose age can't be read is kept; one older than seven days goes, together
            // with its record.
            if (age && *age > kMaxAgeSeconds) {
                LogLine(L"an unfinished download of %lld days ago is given up",
                        static_cast<long long>(*age / 86400));
                platform::RemoveFile(path);
                platform::RemoveFile(RecordPathFor(path));
            }
        } else if (EndsWith(name, kRecordSuffix)) {
            // Cuts the 12 - 5 = 7 characters of ".record", so "x.part.record" maps back to
            // "x.part".
            const std::wstring part =
                path.substr(0, path.size() - (kRecordSuffix.size() - kPartSuffix.size()));
            if (!platform::PathExists(part))
                platform::RemoveFile(path);
        }
    }
}

} // namespace kept_downloads
