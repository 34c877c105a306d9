#pragma once

#include "uikit/resources/ResourceArchive.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

// The settings of a resource location; a toolkit context (UiContext) holds them.
struct ResourceLocationState {
    std::wstring path;
    std::wstring zip;
    bool cached = false;
    bool preload = false;
    std::unique_ptr<ResourceArchive> archive;
};

// Where the toolkit reads its markup files and images: a folder, or an archive in that folder
// or in memory. One per toolkit context (the current one's); used on the UI thread only.
//
//   resource path  "/opt/app/skin/"     always ends with a separator
//   resource ZIP   ""                   files are read from the folder
//                  "skin.zip"           entries of <path>skin.zip (kept open when cached)
//                  "membuffer"          entries of an archive held in memory (always cached)
class ResourceLocation {
public:
    static void SetResourcePath(const std::wstring& path);
    static const std::wstring& GetResourcePath();

    // Nothing happens when both are unchanged. A cached archive opens at once and stays open
    // until another archive is set; an uncached one is opened for each read.
    static void SetResourceZip(const std::wstring& name, bool cached);
    // An archive held in memory; the bytes are copied (or decoded) when it opens.
    static void SetResourceZip(const std::uint8_t* data, std::size_t size);
    static const std::wstring& GetResourceZip();
    static bool IsCachedResourceZip();
    // The cached archive; null when none is open.
    static const ResourceArchive* GetResourceZipHandle();

    // Which reader opens resource archives: off (the default) ZIP, on 7z. Set once at start-up,
    // before any archive is opened.
    static void SetArchivePreload(bool on);
    static bool IsArchivePreload();
    static std::unique_ptr<ResourceArchive> OpenArchiveFile(const std::wstring& path);
    static std::unique_ptr<ResourceArchive> OpenArchive(const std::uint8_t* data, std::size_t size);

    enum class ReadResult {
        Ok,
        FileOpenFailed,
        Empty,
        TooLarge,
        FileReadFailed,
        ArchiveOpenFailed,
        EntryNotFound,
        EntryExtractFailed,
    };
    // Reads a file of the location: from the folder, or the entry of that name in the archive.
    static ReadResult Read(const std::wstring& name, std::size_t maxBytes,
                           std::vector<std::uint8_t>& bytes);

    // Forgets path, archive and option, as at start-up.
    static void Reset();

    // The settings to use from now on; null for the process's own. The toolkit context calls
    // this when it becomes current and when it goes.
    static void UseState(ResourceLocationState* state);

    static constexpr const wchar_t* kMemoryArchiveName = L"membuffer";
};

} // namespace uikit
